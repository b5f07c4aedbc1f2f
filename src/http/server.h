#pragma once
// The local HTTP server: a thread per connection, exact-path routing.
#include <cstdint>
#include <functional>

#include "error.h"
#include "http/connection.h"
#include "http/router.h"

namespace qh {

// Listens on 127.0.0.1 now, then serves on a background thread. Port 0 lets
// the system choose a free port. Returns the port listened on; on a listen
// failure, the error, and no thread starts. A later failure to accept is
// passed to onFatal.
Result<std::uint16_t> startServer(std::uint16_t port, const Routes& routes,
                                  std::function<void(const Error&)> onFatal,
                                  const ConnectionLimits& limits = {});

}  // namespace qh
