#include "build_service/workspace_stage.h"

#include <algorithm>
#include <string_view>

#include "build_service/removal.h"
#include "build_service/scaffold.h"
#include "layout.h"
#include "log.h"
#include "paths.h"
#include "platform/fs.h"

namespace qh {
namespace {

StageFailure failure(std::string logLine, std::string message) {
    return {StageFailure::Form::Text, 500, std::move(message), std::move(logLine)};
}

}  // namespace

StageResult<Workspace> prepareWorkspace(const BuildRequest& req) {
    Workspace ws;
    ws.projectDir = joinPath({buildsDir, req.PluginName});

    waitForRemoval(ws.projectDir);
    if (MaybeError err = removeAll(ws.projectDir)) {
        return failure(formatLog("无法清除旧构建目录 %s: %v，中止本次构建", {ws.projectDir, err}),
                       "无法清除旧构建目录，请稍后重试");
    }
    if (MaybeError err = makeDirs(ws.projectDir))
        return failure(formatLog("创建项目目录失败: %v", {err}), "无法创建项目目录");

    std::string packagePath = req.PackageName;
    std::replace(packagePath.begin(), packagePath.end(), '.', '/');
    ws.javaSourceDir = joinPath({ws.projectDir, "src/main/java", packagePath});
    ws.projectResourcesDir = joinPath({ws.projectDir, "src/main/resources"});

    if (MaybeError err = makeDirs(ws.javaSourceDir))
        return failure(formatLog("创建源码目录失败: %v", {err}), "无法创建源码目录");
    if (MaybeError err = makeDirs(ws.projectResourcesDir))
        return failure(formatLog("创建资源目录失败: %v", {err}), "无法创建资源目录");

    // A pom.xml or plugin.yml that the request brings is written from the
    // request itself; only a generated one needs a string of its own.
    std::string generatedPom, generatedYml;
    std::string_view pom = req.PomXml;
    if (pom.empty()) pom = generatedPom = getPom(req);
    if (MaybeError err = writeWholeFile(joinPath({ws.projectDir, "pom.xml"}), pom))
        return failure(formatLog("写入 pom.xml 失败: %v", {err}), "无法写入 pom.xml");
    std::string_view pluginYml = req.PluginYaml;
    if (pluginYml.empty()) pluginYml = generatedYml = defaultPluginYml(req);
    if (MaybeError err =
            writeWholeFile(joinPath({ws.projectResourcesDir, "plugin.yml"}), pluginYml))
        return failure(formatLog("写入 plugin.yml 失败: %v", {err}), "无法写入 plugin.yml");
    if (!req.ConfigYaml.empty()) {
        if (MaybeError err =
                writeWholeFile(joinPath({ws.projectResourcesDir, "config.yml"}), req.ConfigYaml))
            return failure(formatLog("写入 config.yml 失败: %v", {err}), "无法写入 config.yml");
    }

    if (MaybeError err =
            writeWholeFile(joinPath({ws.javaSourceDir, req.MainClass + ".java"}), req.JavaCode))
        return failure(formatLog("写入 Java 文件失败: %v", {err}), "无法写入 Java 源文件");
    return ws;
}

}  // namespace qh
