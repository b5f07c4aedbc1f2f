#pragma once
// The first build stage: a fresh Maven project for the request under the
// builds folder.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "build_service/build_request.h"
#include "error.h"

namespace qh {

// The file operations a workspace is made with: the disk's, or a test's that
// fails where the test wants.
struct WorkspaceFiles {
    std::function<MaybeError(const std::string& path)> removeAll;
    std::function<MaybeError(const std::string& path)> makeDirs;
    std::function<MaybeError(const std::string& path, std::string_view content)> writeWholeFile;
};

// The operations of platform/fs.h.
WorkspaceFiles diskWorkspaceFiles();

struct Workspace {
    std::string projectDir;           // buildsDir/PluginName
    std::string javaSourceDir;        // projectDir/src/main/java/<package path>
    std::string projectResourcesDir;  // projectDir/src/main/resources
};

// The step at which laying out a workspace failed.
enum class WorkspaceStep {
    ClearOld,      // the previous workspace of the name could not be removed
    ProjectDir,    // projectDir
    SourceDir,     // javaSourceDir
    ResourcesDir,  // projectResourcesDir
    PomXml,
    PluginYml,
    ConfigYml,
    JavaSource,
};

struct WorkspaceFailure {
    WorkspaceStep step;
    std::string path;  // the folder or file of that step
    Error error;
};

// Clears buildsDir/PluginName (after any background removal of it has ended)
// and writes the Maven project: pom.xml, plugin.yml, config.yml, the Java source.
std::variant<Workspace, WorkspaceFailure> prepareWorkspace(const std::string& buildsDir,
                                                           const BuildRequest& req,
                                                           const WorkspaceFiles& files);

}  // namespace qh
