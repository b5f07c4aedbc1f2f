#include "build_service/workspace_stage.h"

#include <algorithm>
#include <string_view>

#include "build_service/removal.h"
#include "build_service/scaffold.h"
#include "paths.h"
#include "platform/fs.h"

namespace qh {

WorkspaceFiles diskWorkspaceFiles() {
    return {
        [](const std::string& path) { return removeAll(path); },
        [](const std::string& path) { return makeDirs(path); },
        [](const std::string& path, std::string_view content) {
            return writeWholeFile(path, content);
        },
    };
}

std::variant<Workspace, WorkspaceFailure> prepareWorkspace(const std::string& buildsDir,
                                                           const BuildRequest& req,
                                                           const WorkspaceFiles& files) {
    Workspace ws;
    ws.projectDir = joinPath({buildsDir, req.PluginName});

    waitForRemoval(ws.projectDir);
    if (MaybeError err = files.removeAll(ws.projectDir))
        return WorkspaceFailure{WorkspaceStep::ClearOld, ws.projectDir, *err};
    if (MaybeError err = files.makeDirs(ws.projectDir))
        return WorkspaceFailure{WorkspaceStep::ProjectDir, ws.projectDir, *err};

    std::string packagePath = req.PackageName;
    std::replace(packagePath.begin(), packagePath.end(), '.', '/');
    ws.javaSourceDir = joinPath({ws.projectDir, "src/main/java", packagePath});
    ws.projectResourcesDir = joinPath({ws.projectDir, "src/main/resources"});

    if (MaybeError err = files.makeDirs(ws.javaSourceDir))
        return WorkspaceFailure{WorkspaceStep::SourceDir, ws.javaSourceDir, *err};
    if (MaybeError err = files.makeDirs(ws.projectResourcesDir))
        return WorkspaceFailure{WorkspaceStep::ResourcesDir, ws.projectResourcesDir, *err};

    // A pom.xml or plugin.yml that the request brings is written from the
    // request itself; only a generated one needs a string of its own.
    std::string generatedPom, generatedYml;
    std::string_view pom = req.PomXml;
    if (pom.empty()) pom = generatedPom = getPom(req);
    const std::string pomPath = joinPath({ws.projectDir, "pom.xml"});
    if (MaybeError err = files.writeWholeFile(pomPath, pom))
        return WorkspaceFailure{WorkspaceStep::PomXml, pomPath, *err};

    std::string_view pluginYml = req.PluginYaml;
    if (pluginYml.empty()) pluginYml = generatedYml = defaultPluginYml(req);
    const std::string ymlPath = joinPath({ws.projectResourcesDir, "plugin.yml"});
    if (MaybeError err = files.writeWholeFile(ymlPath, pluginYml))
        return WorkspaceFailure{WorkspaceStep::PluginYml, ymlPath, *err};

    if (!req.ConfigYaml.empty()) {
        const std::string configPath = joinPath({ws.projectResourcesDir, "config.yml"});
        if (MaybeError err = files.writeWholeFile(configPath, req.ConfigYaml))
            return WorkspaceFailure{WorkspaceStep::ConfigYml, configPath, *err};
    }

    const std::string javaPath = joinPath({ws.javaSourceDir, req.MainClass + ".java"});
    if (MaybeError err = files.writeWholeFile(javaPath, req.JavaCode))
        return WorkspaceFailure{WorkspaceStep::JavaSource, javaPath, *err};
    return ws;
}

}  // namespace qh
