#pragma once
// The local HTTP server: a thread per connection, exact-path routing.
#include <cstdint>
#include <functional>

#include "error.h"
#include "http/connection.h"
#include "http/router.h"

namespace qh {

// Listens on 127.0.0.1:port now, then serves on a background thread; for
// tests and main. On a listen failure, the error is returned and no thread
// starts. A later failure to accept is passed to onFatal.
MaybeError startServer(std::uint16_t port, const Routes& routes,
                       std::function<void(const Error&)> onFatal,
                       const ConnectionLimits& limits = {});

}  // namespace qh
