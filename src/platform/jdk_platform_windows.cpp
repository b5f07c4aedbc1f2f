#include "paths.h"
#include "platform/jdk_platform.h"

namespace qh {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The value of a variable (names compare without regard to case), or "".
std::string variable(const std::vector<std::string>& env, std::string_view name) {
    std::string value;
    for (const std::string& entry : env) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos || eq != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < eq && same; ++i) same = upper(entry[i]) == upper(name[i]);
        if (same) value = entry.substr(eq + 1);
    }
    return value;
}

}  // namespace

std::string_view adoptiumOs() {
    return "windows";
}

std::string_view adoptiumArch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x64";
#endif
}

std::string_view javaProgramName() {
    return "java.exe";
}
std::string_view javacProgramName() {
    return "javac.exe";
}

std::vector<std::string> usualJdkParents(const std::vector<std::string>& env) {
    // The installers' default folders: Temurin and AdoptOpenJDK, Oracle,
    // Microsoft, Azul Zulu, Amazon Corretto, BellSoft Liberica, IBM Semeru.
    static constexpr std::string_view kVendors[] = {
        "Eclipse Adoptium", "AdoptOpenJDK", "Java",   "Microsoft",         "Zulu",
        "Amazon Corretto",  "BellSoft",     "Semeru", "Eclipse Foundation"};
    std::vector<std::string> out;
    for (std::string_view var : {"ProgramFiles", "ProgramW6432"}) {
        std::string base = variable(env, var);
        if (base.empty()) continue;
        for (std::string_view vendor : kVendors) {
            std::string folder = joinPath({base, vendor});
            bool seen = false;
            for (const std::string& f : out) seen = seen || f == folder;
            if (!seen) out.push_back(folder);
        }
    }
    std::string local = variable(env, "LOCALAPPDATA");
    if (!local.empty()) out.push_back(joinPath({local, "Programs", "Eclipse Adoptium"}));
    return out;
}

}  // namespace qh
