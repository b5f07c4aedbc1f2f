#include "toolchains/java_probe.h"

#include "build_service/gbk.h"
#include "paths.h"
#include "platform/file_info.h"
#include "platform/jdk_platform.h"
#include "platform/process.h"

namespace qh {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool hasLauncher(const std::string& home, std::string_view name) {
    return statPath(joinPath({home, "bin", name})) == FileKind::Other;
}

}  // namespace

void parseJavaProperties(std::string_view output, std::string& version, std::string& home) {
    version.clear();
    home.clear();
    while (!output.empty()) {
        size_t end = output.find('\n');
        std::string_view line = trimmed(output.substr(0, end));
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        size_t eq = line.find(" = ");
        if (eq == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 3));
        if (key == "java.version" && version.empty()) version = value;
        if (key == "java.home" && home.empty()) home = value;
    }
}

int javaMajor(std::string_view version) {
    auto leading = [](std::string_view s, size_t& used) {
        int n = 0;
        used = 0;
        while (used < s.size() && s[used] >= '0' && s[used] <= '9' && n < 10000)
            n = n * 10 + (s[used++] - '0');
        return n;
    };
    size_t used = 0;
    int first = leading(version, used);
    if (used == 0) return 0;
    if (first == 1 && used < version.size() && version[used] == '.') {
        size_t more = 0;
        int second = leading(version.substr(used + 1), more);
        return more ? second : 0;
    }
    return first;
}

MaybeError probeJava(const std::string& program, const std::vector<std::string>& env,
                     JavaProbe& out) {
    // The properties are printed in the encoding these name (JDK 17 reads the
    // first, 18 and later the second); a JDK that ignores both prints in the
    // system's code page, GBK on a Chinese Windows.
    ProcessResult run = runProcess({program,
                                    {"-Dsun.stderr.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                                     "-XshowSettings:properties", "-version"},
                                    "",
                                    env});
    if (run.error) return Error{program + ": " + run.error->message};
    std::string output = isValidUtf8(run.output) ? run.output : decodeGBK(run.output);
    JavaProbe p;
    parseJavaProperties(output, p.version, p.home);
    p.major = javaMajor(p.version);
    if (p.major == 0) return Error{program + ": no java.version in its output"};
    if (p.home.empty()) return Error{program + ": no java.home in its output"};
    p.home = cleanPath(p.home);
    // JDK 8 runs from its jre folder; the JDK is the folder above.
    if (baseName(p.home) == "jre" && hasLauncher(dirPart(p.home), javacProgramName()))
        p.home = dirPart(p.home);
    if (!hasLauncher(p.home, javaProgramName()))
        return Error{program + ": java.home " + p.home + " holds no bin/" +
                     std::string(javaProgramName())};
    p.compiler = hasLauncher(p.home, javacProgramName());
    out = p;
    return std::nullopt;
}

}  // namespace qh
