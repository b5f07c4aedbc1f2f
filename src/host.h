#pragma once
// The application host's readiness probe.
#include <cstdint>
#include <string>

namespace qh {

// GETs url up to 20 times (500 ms limit each, 100 ms pause after a failure)
// and returns at the first HTTP response of any status.
void waitForServer(const std::string& url);

}  // namespace qh
