#pragma once
// The local HTTP server: thread per connection, exact-path routing.
#include <cstdint>
#include <functional>
#include <string>

#include "error.h"
#include "http/message.h"

namespace qh {

using Handler = std::function<void(Response&, Request&)>;

struct Routes {
    Handler buildHandler;    // exactly "/api/build"
    std::string staticRoot;  // everything else
};

// Answers one request: host check, clean-path redirect, then the route.
void routeRequest(const Routes& routes, Response& r, Request& req);

// Listens now, then serves on a background thread; for tests and main.
// On a listen failure, the error is returned and no thread starts.
MaybeError startServer(std::uint16_t port, const Routes& routes,
                       std::function<void(const Error&)> onFatal);

}  // namespace qh
