#pragma once
// The program's endpoints, put together for the server.
#include "http/router.h"
#include "layout.h"

// The build service at "/api/build", the project API below "/api/projects"
// and "/api/trash", and the studio's files from resourcesDir for every other path.
qh::Routes applicationRoutes(const qh::Layout& layout);
