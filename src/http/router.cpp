#include "http/router.h"

#include <utility>

#include "http/loopback.h"
#include "http/url.h"

namespace qh {
namespace {

// Only names that lead to this machine's loopback server are accepted, so a
// page on another site cannot reach the server through a rebound DNS name.
bool hostAllowed(const Request& req) {
    auto host = findHeader(req.headers, "Host");
    return !host || isOwnAuthority(*host, req.localPort);
}

// A permanent redirect to the clean form of the path, keeping the query.
Response cleanPathRedirect(const Request& req, const std::string& clean) {
    std::string location = escapeUrlPath(clean);
    if (req.hasQuery) location += "?" + req.rawQuery;
    Response r;
    r.status = 301;
    r.headers = {{"Location", location}};
    if (req.method == "GET" || req.method == "HEAD") {
        r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        r.body = "<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n\n";
    }
    return r;
}

}  // namespace

Route exactRoute(std::string path, Handler handler) {
    return Route{[path = std::move(path)](std::string_view p) { return p == path; },
                 std::move(handler)};
}

Response routeRequest(const Routes& routes, Request& req) {
    if (!hostAllowed(req)) return textError(403, "Forbidden");
    std::string clean = cleanUrlPath(req.path);
    if (clean != req.path) return cleanPathRedirect(req, clean);
    for (const Route& route : routes.routes)
        if (route.matches(req.path)) return route.handler(req);
    if (routes.fallback) return routes.fallback(req);
    return textError(404, "404 page not found");
}

}  // namespace qh
