#pragma once
// The build service as the server sees it: one handler for "/api/build", and
// the answers it gives for each way a build can end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "build_service/build_progress.h"
#include "build_service/maven_stage.h"
#include "build_service/workspace_stage.h"
#include "http/message.h"

namespace qh {

// A JDK a build runs Maven on.
struct BuildJdk {
    int major = 0;
    std::string version;  // "21.0.13"
    std::string home;
};

// What every build needs: where workspaces go, the Maven to run, and how
// programs are run and files written.
struct BuildSetup {
    std::string buildsDir;
    MavenLauncher maven;
    ProcessRunner run;     // runProcess in the program
    WorkspaceFiles files;  // diskWorkspaceFiles() in the program
    // The JDK for a Java release (at least that major version), or nothing:
    // Maven then runs on whatever Java the environment gives it. Unset: the
    // environment's always.
    std::function<std::optional<BuildJdk>(int release)> chooseJdk;
    // Where the growth of Maven's local repository is shown while Maven runs,
    // and the home folder its settings are found in; none when unset.
    std::shared_ptr<BuildProgress> progress;
    std::string userHome;
};

// Answers one request to "/api/build": refuses what cannot be built, then runs
// the build (workspace, Maven, delivery) while no other build runs, and
// answers with the jar or the first failure.
Response handleBuild(Request& req, const BuildSetup& setup);

// "/api/build/progress": {"building":true|false,"downloaded":N}, the bytes
// the local repository grew by during the build under way or the last one.
Response handleBuildProgress(Request& req, const BuildProgress& progress);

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
