#pragma once
// The program's endpoints, put together for the server.
#include "http/router.h"
#include "layout.h"
#include "toolchains/toolchains.h"

// The build service at "/api/build", the project API below "/api/projects"
// and "/api/trash", the toolchain API below "/api/toolchains", and the
// studio's files from resourcesDir for every other path. Builds run Maven on
// the JDK that toolchains has for their Java release.
qh::Routes applicationRoutes(const qh::Layout& layout, qh::Toolchains& toolchains);

// Opens the toolchain store in layout.toolchainsDir with the download sources
// of resourcesDir/download-sources.json; what fails is logged, and the store
// then serves only the system's JDKs.
void openApplicationToolchains(const qh::Layout& layout, qh::Toolchains& toolchains);
