#pragma once
// The build endpoint and its three stages. Each stage either completes
// (returns true) or has already logged its failure and sent the error
// response (returns false).
#include <mutex>
#include <optional>
#include <string>

#include "build/build_request.h"
#include "http/message.h"
#include "platform/process.h"

namespace qh {

// The HTTP entry of the build service, routed for exactly "/api/build".
void buildHandler(Response& r, Request& req);

// Held by a build from its workspace stage to the end of its delivery: one
// build at a time.
extern std::mutex buildMutex;

struct Workspace {
    std::string projectDir;           // buildsDir/PluginName
    std::string javaSourceDir;        // projectDir/src/main/java/<package path>
    std::string projectResourcesDir;  // projectDir/src/main/resources
};

// Clears projectDir (after any background removal of it has ended) and
// writes the Maven project: pom.xml, plugin.yml, config.yml, the Java source.
bool runWorkspaceStage(const BuildRequest& req, Response& r, Workspace& ws);

// The generated pom.xml (45 lines, no final line feed).
std::string getPom(const BuildRequest& req);

// The generated plugin.yml (6 lines, no final line feed).
std::string defaultPluginYml(const BuildRequest& req);

// The command line that runs Maven for projectDir with the given launcher:
// "cmd /c LAUNCHER ..." for a launcher ending in ".cmd", else the launcher itself,
// with the arguments "clean", "package", "-DskipTests", "-q", and MAVEN_HOME set.
ProcessSpec mavenProcessSpec(const std::string& launcher, const std::string& projectDir);

// Runs Maven in projectDir; on failure answers 500 JSON with Maven's output.
bool runMavenStage(const std::string& projectDir, Response& r);

// Picks the jar under projectDir/target and sends it as PluginName.jar; after a
// successful read sets pendingRemoval to projectDir.
void runDeliveryStage(const BuildRequest& req, const std::string& projectDir, Response& r,
                      std::optional<std::string>& pendingRemoval);

}  // namespace qh
