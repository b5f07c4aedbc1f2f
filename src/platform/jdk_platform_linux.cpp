#include "platform/jdk_platform.h"

namespace qh {

std::string_view adoptiumOs() {
    return "linux";
}

std::string_view adoptiumArch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x64";
#endif
}

std::string_view javaProgramName() {
    return "java";
}
std::string_view javacProgramName() {
    return "javac";
}

std::vector<std::string> usualJdkParents(const std::vector<std::string>&) {
    // Where Debian, Ubuntu, Fedora and most packaged JDKs go.
    return {"/usr/lib/jvm"};
}

}  // namespace qh
