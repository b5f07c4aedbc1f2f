#include "toolchains/system_jdks.h"

#include <algorithm>

#include "paths.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/jdk_platform.h"
#include "platform/process.h"
#include "toolchains/java_probe.h"

namespace qh {
namespace {

// The last value of JAVA_HOME, its name compared as the platform compares
// names ("Java_Home" counts on Windows): withVariable replaces an entry of
// that name, so a one-entry list keeps its size exactly when it is one.
std::string javaHome(const std::vector<std::string>& env) {
    std::string value;
    for (const std::string& entry : env) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (withVariable({entry}, "JAVA_HOME", "").size() == 1) value = entry.substr(eq + 1);
    }
    return value;
}

}  // namespace

std::vector<std::string> systemJavaCandidates(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    std::string home = javaHome(env);
    if (!home.empty()) out.push_back(joinPath({home, "bin", javaProgramName()}));
    out.emplace_back("java");
    for (const std::string& parent : usualJdkParents(env)) {
        std::vector<std::string> names;
        if (listFolder(parent, names)) continue;
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string java = joinPath({parent, n, "bin", javaProgramName()});
            if (statPath(java) == FileKind::Other) out.push_back(java);
        }
    }
    return out;
}

std::vector<JdkInfo> findSystemJdks(const std::vector<std::string>& env) {
    std::vector<JdkInfo> out;
    for (const std::string& candidate : systemJavaCandidates(env)) {
        JavaProbe probe;
        if (probeJava(candidate, env, probe) || !probe.compiler) continue;
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const JdkInfo& j) { return j.home == probe.home; });
        if (seen) continue;
        out.push_back({probe.major, probe.version, probe.home, JdkOrigin::System});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const JdkInfo& a, const JdkInfo& b) { return a.major < b.major; });
    return out;
}

}  // namespace qh
