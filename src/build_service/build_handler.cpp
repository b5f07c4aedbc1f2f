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

// Held by a build from its workspace stage to the end of its delivery.
std::mutex buildMutex;

struct Refusal {
    int status;
    std::string_view message;
};

// A page from another site open in the user's browser must not start builds:
// a build runs the code it is given. Requests without Origin are not from a page.
bool senderAllowed(const Request& req) {
    auto origin = findHeader(req.headers, "Origin");
    return !origin || isOwnOrigin(*origin, req.localPort);
}

// Everything checked before a build may start: the sender, the method, the
// body and the names. Fills build from the body.
std::optional<Refusal> refusalOf(Request& req, BuildRequest& build) {
    if (!senderAllowed(req)) return Refusal{403, "Forbidden"};
    if (req.method != "POST") return Refusal{405, "Method not allowed"};
    std::string body;
    if (!req.readBody || req.readBody(body) || decodeBuildRequest(body, build))
        return Refusal{400, "Invalid JSON"};
    if (!nameAllowed(build.PluginName) || !nameAllowed(build.MainClass))
        return Refusal{400, "插件名称或主类名无效：不能为空，不能是 . 或 ..，也不能包含 / 或 \\"};
    return std::nullopt;
}

}  // namespace

void buildHandler(Response& r, Request& req) {
    logf("收到编译请求，方法: %s, URL: %s", {req.method, req.path});
    BuildRequest build;
    if (std::optional<Refusal> refusal = refusalOf(req, build)) {
        writeTextError(r, refusal->status, refusal->message);
        return;
    }

    // Released as the handler returns, after everything it writes.
    std::lock_guard lock(buildMutex);

    StageResult<Workspace> prepared = prepareWorkspace(build);
    if (const StageFailure* failed = failureOf(prepared)) return answerFailure(r, *failed);
    const std::string& projectDir = std::get<Workspace>(prepared).projectDir;

    if (std::optional<StageFailure> failed = runMaven(projectDir, runProcess))
        return answerFailure(r, *failed);

    StageResult<std::string> found = findJar(projectDir);
    if (const StageFailure* failed = failureOf(found)) return answerFailure(r, *failed);
    const std::string& jarPath = std::get<std::string>(found);
    logf("找到 JAR 文件: %s", {jarPath});

    StageResult<std::string> read = readJar(jarPath);
    if (const StageFailure* failed = failureOf(read)) return answerFailure(r, *failed);
    const std::string& jar = std::get<std::string>(read);
    sendJar(r, build.PluginName, jar);
    logf("JAR 文件已发送: %s (%d bytes)", {jarPath, jar.size()});

    // The workspace goes once its jar is out, off the request's path; a later
    // build of the same name waits for this removal before it clears the folder.
    startBackgroundRemoval(projectDir);
}

}  // namespace qh
