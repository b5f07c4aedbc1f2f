#include <mutex>

#include "build/error_response.h"
#include "build/removal.h"
#include "build/stages.h"
#include "log.h"

namespace qh {

std::mutex buildMutex;

namespace {

// A name is used as a single folder or file name below buildsDir: it must be
// one plain path element. A NUL byte would cut the name short on the way to
// the file system and reach another workspace, so it is refused as well.
bool nameAllowed(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A page from another site open in the user's browser must not start builds:
// a build runs the code it is given. Requests without Origin are not from a page.
bool senderAllowed(const Request& req) {
    auto origin = findHeader(req.headers, "Origin");
    if (!origin) return true;
    std::string port = std::to_string(req.localPort);
    return *origin == "http://localhost:" + port || *origin == "http://127.0.0.1:" + port;
}

}  // namespace

void buildHandler(Response& r, Request& req) {
    logf("收到编译请求，方法: %s, URL: %s", {req.method, req.path});
    if (!senderAllowed(req)) {
        writeTextError(r, 403, "Forbidden");
        return;
    }
    if (req.method != "POST") {
        writeTextError(r, 405, "Method not allowed");
        return;
    }

    BuildRequest build;
    std::string body;
    if (!req.readBody || req.readBody(body) || decodeBuildRequest(body, build)) {
        writeTextError(r, 400, "Invalid JSON");
        return;
    }
    body.clear();
    body.shrink_to_fit();
    if (!nameAllowed(build.PluginName) || !nameAllowed(build.MainClass)) {
        writeTextError(r, 400,
                       "插件名称或主类名无效：不能为空，不能是 . 或 ..，也不能包含 / 或 \\");
        return;
    }

    // Leaving the handler starts the removal of a delivered workspace, then
    // releases the lock, in that order: the lock is declared first so that it
    // is released last.
    std::unique_lock lock(buildMutex);
    std::optional<std::string> pendingRemoval;
    struct StartRemoval {
        std::optional<std::string>& path;
        ~StartRemoval() {
            if (path) startBackgroundRemoval(*path);
        }
    } startRemoval{pendingRemoval};

    Workspace ws;
    if (!runWorkspaceStage(build, r, ws)) return;
    if (!runMavenStage(ws.projectDir, r)) return;
    runDeliveryStage(build, ws.projectDir, r, pendingRemoval);
}

}  // namespace qh
