#pragma once
// The program's endpoints, put together for the server.
#include <memory>

#include "build_service/resident_maven.h"
#include "http/router.h"
#include "layout.h"

// The resident Maven JVMs the program's builds run in.
std::shared_ptr<qh::ResidentMaven> applicationMaven(const qh::Layout& layout);

// The build service at "/api/build", the project API below "/api/projects"
// and "/api/trash", and the studio's files from resourcesDir for every other
// path. Builds run Maven in warm's resident JVMs, or as processes without it.
qh::Routes applicationRoutes(const qh::Layout& layout,
                             std::shared_ptr<qh::ResidentMaven> warm = nullptr);
