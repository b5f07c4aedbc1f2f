#include "layout.h"

#include "log.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/file_info.h"
#include "platform/launcher.h"

namespace qh {

std::string appDir;
std::string resourcesDir;
std::string mavenHome;
std::string buildsDir;
std::string projectsDir;
std::string mavenCommand;

void setAppDir(const std::string& dir) {
    appDir = dir;
    resourcesDir = joinPath({appDir, "resources"});
    mavenHome = joinPath({appDir, "resources", "maven"});
    buildsDir = joinPath({appDir, "builds"});
    projectsDir = joinPath({appDir, "projects"});
}

void findInstallLayout() {
    std::string exe;
    if (MaybeError err = executablePath(exe)) {
        logFatal(formatLog("无法获取程序路径: %v", {err}));
    }
    setAppDir(dirPart(exe));
    logf("程序所在目录: %s", {appDir});
    mavenCommand = getMavenCommand();
    logf("使用 Maven 命令: %s", {mavenCommand});
}

std::string getMavenCommand() {
    std::string launcherDir = joinPath({mavenHome, "bin"});
    // The first name that can be queried at all is the candidate; the last
    // name when none can.
    std::string candidate;
    for (const std::string& name : mavenLauncherNames()) {
        candidate = joinPath({launcherDir, name});
        if (statPath(candidate) != FileKind::Missing) break;
    }
    if (statPath(candidate) == FileKind::Other) return candidate;
    logLine("内置 Maven 不存在，将使用系统 PATH 中的 mvn");
    return "mvn";
}

}  // namespace qh
