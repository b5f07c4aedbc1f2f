#pragma once
// Choosing the port a test server listens on.
#include <cstdint>
#include <functional>

namespace qh {

// Whether a server could listen on 127.0.0.1:port now: a listener is bound
// there (with the options the program's own listener uses) and closed again.
bool loopbackPortFree(std::uint16_t port);

// preferred when free, else the next free one of the twenty that follow it,
// else one the system picks; 0 when none can be had.
std::uint16_t chooseServerPort(std::uint16_t preferred,
                               const std::function<bool(std::uint16_t)>& isFree);

}  // namespace qh
