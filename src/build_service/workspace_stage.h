#pragma once
// The first build stage: a fresh Maven project for the request under buildsDir.
#include <string>

#include "build_service/build_request.h"
#include "build_service/stage_result.h"

namespace qh {

struct Workspace {
    std::string projectDir;           // buildsDir/PluginName
    std::string javaSourceDir;        // projectDir/src/main/java/<package path>
    std::string projectResourcesDir;  // projectDir/src/main/resources
};

// Clears projectDir (after any background removal of it has ended) and
// writes the Maven project: pom.xml, plugin.yml, config.yml, the Java source.
StageResult<Workspace> prepareWorkspace(const BuildRequest& req);

}  // namespace qh
