#pragma once
// Routing: the checks every request passes (its Host, a clean path), then the
// first route whose path matches, else the fallback. The router knows no
// endpoint of the application: the routes are put together by the program.
#include <functional>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace qh {

// A handler answers one request with a response value.
using Handler = std::function<Response(Request&)>;

struct Route {
    std::function<bool(std::string_view path)> matches;
    Handler handler;
};

struct Routes {
    std::vector<Route> routes;  // tried in order
    Handler fallback;           // every other path (404 when unset)
    // Fields that every response carries, the server's own answers included,
    // unless the response sets them itself.
    HeaderList everyResponse;
};

// A route for exactly path, and nothing below it.
Route exactRoute(std::string path, Handler handler);

// Answers one request: host check, clean-path redirect, then the route.
Response routeRequest(const Routes& routes, Request& req);

}  // namespace qh
