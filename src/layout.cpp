#include "layout.h"

#include "log.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/file_info.h"
#include "platform/launcher.h"

namespace qh {

Layout layoutIn(const std::string& appDir) {
    Layout layout;
    layout.appDir = appDir;
    layout.resourcesDir = joinPath({appDir, "resources"});
    layout.mavenHome = joinPath({appDir, "resources", "maven"});
    layout.buildsDir = joinPath({appDir, "builds"});
    layout.projectsDir = joinPath({appDir, "projects"});
    layout.toolchainsDir = joinPath({appDir, "toolchains"});
    layout.serversDir = joinPath({appDir, "servers"});
    return layout;
}

Layout findInstallLayout() {
    std::string exe;
    if (MaybeError err = executablePath(exe)) {
        logFatal(formatLog("无法获取程序路径: %v", {err}));
    }
    Layout layout = layoutIn(dirPart(exe));
    logf("程序所在目录: %s", {layout.appDir});
    layout.mavenCommand = getMavenCommand(layout.mavenHome);
    logf("使用 Maven 命令: %s", {layout.mavenCommand});
    return layout;
}

std::string getMavenCommand(const std::string& mavenHome) {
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
