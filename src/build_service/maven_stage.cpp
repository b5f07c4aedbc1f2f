// The Maven stage: runs "clean package" in the workspace and turns a failed
// run into the failure that carries Maven's output.
#include "build_service/maven_stage.h"

#include <string_view>

#include "build_service/gbk.h"

namespace qh {
namespace {

// Maven writes in the console's encoding: the locale's UTF-8 on Linux, mostly
// GBK on a Chinese Windows, UTF-8 again where Java is told so. Valid UTF-8 is
// kept as it is and anything else is read as GBK, on every platform.
std::string decodeMavenOutput(std::string_view output) {
    if (isValidUtf8(output)) return std::string(output);
    return decodeGBK(output);
}

}  // namespace

ProcessSpec mavenProcessSpec(const MavenLauncher& maven, const std::string& projectDir) {
    const std::string& launcher = maven.command;
    ProcessSpec run;
    // A ".cmd" launcher is a batch script that only the command interpreter runs; the
    // test is byte-exact, so ".CMD" and ".bat" launchers are started directly.
    if (launcher.ends_with(".cmd")) {
        run.program = "cmd";
        run.args = {"/c", launcher};
    } else {
        run.program = launcher;
    }
    for (const char* arg : {"clean", "package", "-DskipTests", "-q"}) run.args.emplace_back(arg);
    run.workDir = projectDir;
    run.env = withVariable(currentEnvironment(), "MAVEN_HOME", maven.home);
    return run;
}

std::optional<MavenFailure> runMaven(const std::string& projectDir, const MavenLauncher& maven,
                                     const ProcessRunner& run) {
    ProcessResult result = run(mavenProcessSpec(maven, projectDir));
    if (!result.error) return std::nullopt;  // the output of a good build is not looked at
    return MavenFailure{*result.error, decodeMavenOutput(result.output)};
}

}  // namespace qh
