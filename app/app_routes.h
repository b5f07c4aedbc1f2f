#pragma once
// The program's endpoints, put together for the server.
#include <memory>

#include "build_service/resident_maven.h"
#include "http/router.h"
#include "layout.h"
#include "test_server/test_server.h"
#include "toolchains/toolchains.h"

// The resident Maven JVMs the program's builds run in.
std::shared_ptr<qh::ResidentMaven> applicationMaven(const qh::Layout& layout);

// The build service at "/api/build", the project API below "/api/projects"
// and "/api/trash", the toolchain API below "/api/toolchains", and the
// studio's files from resourcesDir for every other path. Builds run Maven on
// the JDK that toolchains has for their Java release, in warm's resident
// JVMs, or as processes without it.
qh::Routes applicationRoutes(const qh::Layout& layout, qh::Toolchains& toolchains,
                             std::shared_ptr<qh::ResidentMaven> warm = nullptr);

// Opens the toolchain store in layout.toolchainsDir with the download sources
// of resourcesDir/download-sources.json; what fails is logged, and the store
// then serves only the system's JDKs.
void openApplicationToolchains(const qh::Layout& layout, qh::Toolchains& toolchains);

// Starts in the background the resident Maven of the JDK that a build of the
// default target runs on, so that the first build finds it warm.
void startApplicationMaven(const qh::Layout& layout, qh::Toolchains& toolchains,
                           std::shared_ptr<qh::ResidentMaven> warm);

// Opens the test server on layout.serversDir, its jars fetched from the
// "server" download sources and run on the JDKs of toolchains; what fails is
// logged, and the test server then answers that it is unavailable.
std::shared_ptr<qh::TestServer> openApplicationTestServer(const qh::Layout& layout,
                                                          qh::Toolchains& toolchains);
