#pragma once
// The build service as the server sees it: one handler for "/api/build".
#include "http/message.h"

namespace qh {

// Answers one request to "/api/build": refuses what cannot be built, then runs
// the build (workspace, Maven, delivery) while no other build runs, and sends
// the jar or the first failure.
void buildHandler(Response& r, Request& req);

}  // namespace qh
