#pragma once
// Exact-path routing: "/api/build" to the build service, the project API's
// paths to the project store, everything else to the static files.
#include <functional>
#include <string>

#include "http/message.h"

namespace qh {

using Handler = std::function<void(Response&, Request&)>;

struct Routes {
    Handler buildHandler;               // exactly "/api/build"
    std::string staticRoot;             // everything else
    Handler projectsHandler = nullptr;  // the project API's paths, when set
};

// Answers one request: host check, clean-path redirect, then the route.
void routeRequest(const Routes& routes, Response& r, Request& req);

}  // namespace qh
