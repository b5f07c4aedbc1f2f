// The build endpoint: from a request to a jar, one build at a time. The
// stages return their results; only this file logs and answers.
#include <mutex>
#include <optional>

#include "build_service/build_request.h"
#include "build_service/build_service.h"
#include "build_service/delivery_stage.h"
#include "build_service/maven_stage.h"
#include "build_service/removal.h"
#include "build_service/workspace_stage.h"
#include "http/loopback.h"
#include "log.h"

namespace qh {
namespace {

// Held by a build from its workspace stage until its jar is in memory.
std::mutex buildMutex;

struct Refusal {
    int status;
    std::string message;
};

// Everything checked before a build may start: the sender, the method, the
// body and the names. Fills build from the body.
std::optional<Refusal> refusalOf(Request& req, BuildRequest& build) {
    // A build runs the code it is given: a page of another site must not start one.
    if (!senderAllowed(req)) return Refusal{403, "Forbidden"};
    if (req.method != "POST") return Refusal{405, "Method not allowed"};
    std::string body;
    if (!req.readBody) return Refusal{400, "Invalid JSON"};
    if (req.readBody(body)) {
        // A body refused for its size or its slowness says so; anything else
        // that breaks it off is as good as bad JSON.
        if (int status = req.bodyRefusal)
            return Refusal{status,
                           std::to_string(status) + " " + std::string(reasonPhrase(status))};
        return Refusal{400, "Invalid JSON"};
    }
    if (decodeBuildRequest(body, build)) return Refusal{400, "Invalid JSON"};
    if (std::optional<std::string> refusal = nameRefusal(build)) return Refusal{400, *refusal};
    return std::nullopt;
}

// What a build ends with: the jar to send, or the failure to answer.
struct BuildOutcome {
    std::optional<StageFailure> failure;
    std::string jarPath;
    std::string jar;
};

// Runs the stages while no other build runs. Failures and the found jar are
// logged here, in the order the stages meet them; nothing is written to the
// client while the lock is held, so a client that is slow to read its answer
// never holds up the builds of others.
BuildOutcome runBuild(const BuildRequest& build) {
    std::lock_guard lock(buildMutex);
    auto fail = [](const StageFailure& failure) {
        logLine(failure.logLine);
        return BuildOutcome{failure, {}, {}};
    };

    StageResult<Workspace> prepared = prepareWorkspace(build);
    if (const StageFailure* failed = failureOf(prepared)) return fail(*failed);
    const std::string& projectDir = std::get<Workspace>(prepared).projectDir;

    if (std::optional<StageFailure> failed = runMaven(projectDir, runProcess)) return fail(*failed);

    StageResult<std::string> found = findJar(projectDir);
    if (const StageFailure* failed = failureOf(found)) return fail(*failed);
    std::string& jarPath = std::get<std::string>(found);
    logf("找到 JAR 文件: %s", {jarPath});

    StageResult<std::string> read = readJar(jarPath);
    if (const StageFailure* failed = failureOf(read)) return fail(*failed);

    // The jar is in memory, so its workspace can go now, off the request's
    // path. The removal is recorded before the lock is released: a later
    // build of the same name waits for it before it clears the folder.
    startBackgroundRemoval(projectDir);
    return BuildOutcome{std::nullopt, std::move(jarPath), std::move(std::get<std::string>(read))};
}

}  // namespace

void buildHandler(Response& r, Request& req) {
    logf("收到编译请求，方法: %s, URL: %s", {req.method, req.path});
    BuildRequest build;
    if (std::optional<Refusal> refusal = refusalOf(req, build)) {
        writeTextError(r, refusal->status, refusal->message);
        return;
    }

    BuildOutcome outcome = runBuild(build);
    if (outcome.failure) {
        writeFailure(r, *outcome.failure);
        return;
    }
    sendJar(r, build.PluginName, outcome.jar);
    logf("JAR 文件已发送: %s (%d bytes)", {outcome.jarPath, outcome.jar.size()});
}

}  // namespace qh
