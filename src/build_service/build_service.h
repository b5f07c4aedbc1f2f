#pragma once
// The build service as the server sees it: one handler for "/api/build", and
// the answers it gives for each way a build can end.
#include <string>
#include <string_view>

#include "build_service/maven_stage.h"
#include "build_service/workspace_stage.h"
#include "http/message.h"

namespace qh {

// What every build needs: where workspaces go, the Maven to run, and how
// programs are run and files written.
struct BuildSetup {
    std::string buildsDir;
    MavenLauncher maven;
    ProcessRunner run;     // runProcess in the program
    WorkspaceFiles files;  // diskWorkspaceFiles() in the program
};

// Answers one request to "/api/build": refuses what cannot be built, then runs
// the build (workspace, Maven, delivery) while no other build runs, and
// answers with the jar or the first failure.
Response handleBuild(Request& req, const BuildSetup& setup);

// A failed stage as the endpoint answers it, and the line it logs.
struct FailureAnswer {
    Response response;
    std::string logLine;
};
FailureAnswer answerFor(const WorkspaceFailure& failure);
FailureAnswer answerFor(const MavenFailure& failure);
FailureAnswer answerNoJar();
FailureAnswer answerUnreadableJar(const Error& error);

// 200 with the jar as the attachment PluginName.jar.
Response jarResponse(std::string_view pluginName, std::string jar);

// The Content-Disposition that offers the jar for saving as PluginName.jar,
// whatever characters the name holds.
std::string contentDisposition(std::string_view pluginName);

}  // namespace qh
