#pragma once
// The toolchain API as the server sees it: the JDKs at hand and their
// downloads, for the studio.
#include <string_view>

#include "http/message.h"
#include "toolchains/toolchains.h"

namespace qh {

// "/api/toolchains" and the paths below it.
bool isToolchainsPath(std::string_view path);

// Answers one request to those paths:
//   GET    /api/toolchains                  the JDKs, the downloads and the sources
//   GET    /api/toolchains/jdk/{major}      what a download of that JDK would fetch
//   POST   /api/toolchains/jdk/{major}      starts it: 202 with its id (the running
//                                           one's when under way), 200 when installed
//   DELETE /api/toolchains/downloads/{id}   cancels a download
// The two JDK paths take the download source as ?source=<id> (the default
// source without it).
Response handleToolchains(Request& req, Toolchains& toolchains);

}  // namespace qh
