#include "http/router.h"

#include "http/loopback.h"
#include "http/static_files.h"
#include "http/url.h"
#include "project_store/projects_service.h"

namespace qh {
namespace {

// Only names that lead to this machine's loopback server are accepted, so a
// page on another site cannot reach the server through a rebound DNS name.
bool hostAllowed(const Request& req) {
    auto host = findHeader(req.headers, "Host");
    return !host || isOwnAuthority(*host, req.localPort);
}

}  // namespace

void routeRequest(const Routes& routes, Response& r, Request& req) {
    if (!hostAllowed(req)) {
        writeTextError(r, 403, "Forbidden");
        return;
    }
    std::string clean = cleanUrlPath(req.path);
    if (clean != req.path) {
        std::string location = escapeUrlPath(clean);
        if (req.hasQuery) location += "?" + req.rawQuery;
        setHeader(r, "Location", location);
        if (req.method == "GET" || req.method == "HEAD") {
            setHeader(r, "Content-Type", "text/html; charset=utf-8");
            sendStatus(r, 301);
            writeBody(r, "<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n\n");
        } else {
            sendStatus(r, 301);
            finishResponse(r);
        }
        return;
    }
    if (req.path == "/api/build") {
        routes.buildHandler(r, req);
        return;
    }
    if (routes.projectsHandler && isProjectsPath(req.path)) {
        routes.projectsHandler(r, req);
        return;
    }
    serveStatic(r, req, routes.staticRoot);
}

}  // namespace qh
