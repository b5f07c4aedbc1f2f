#pragma once
// The application host's start-up pieces: port choice and readiness probe.
#include <cstdint>
#include <string>

namespace qh {

// A port the system reports free on 127.0.0.1, or 8080 when none can be probed.
std::uint16_t getFreePort();

// GETs url up to 20 times (500 ms limit each, 100 ms pause after a failure)
// and returns at the first HTTP response of any status.
void waitForServer(const std::string& url);

}  // namespace qh
