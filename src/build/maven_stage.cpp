// The Maven stage: runs "clean package" in the workspace and answers a failed
// run with Maven's output.
#include <string>
#include <string_view>

#include "build/error_response.h"
#include "build/gbk.h"
#include "build/stages.h"
#include "layout.h"
#include "log.h"
#include "platform/process.h"

namespace qh {
namespace {

// Maven writes in the console's encoding. On Windows that is GBK. On Linux it is
// the locale's, UTF-8: valid UTF-8 is kept as it is and anything else is read as GBK.
std::string decodeMavenOutput(std::string_view output) {
#ifdef _WIN32
    return decodeGBK(output);
#else
    if (isValidUtf8(output)) return std::string(output);
    return decodeGBK(output);
#endif
}

}  // namespace

ProcessSpec mavenProcessSpec(const std::string& launcher, const std::string& projectDir) {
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
    run.env = withVariable(currentEnvironment(), "MAVEN_HOME", mavenHome);
    return run;
}

bool runMavenStage(const std::string& projectDir, Response& r) {
    ProcessResult run = runProcess(mavenProcessSpec(mavenCommand, projectDir));
    if (!run.error) return true;  // the output of a good build is not looked at

    std::string output = decodeMavenOutput(run.output);
    run.output = std::string();  // the raw bytes are no longer needed
    logf("Maven 编译失败: %v, 输出: %s", {*run.error, output});
    std::string message = "Maven 编译失败: " + run.error->message + "\n" + output;
    writeJsonError(r, 500, message);
    return false;
}

}  // namespace qh
