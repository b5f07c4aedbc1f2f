#pragma once
// The project files generated for a request that brings none of its own.
#include <string>

#include "build_service/build_request.h"

namespace qh {

// The Java release the generated pom.xml compiles for.
constexpr int kDefaultJavaRelease = 17;

// The generated pom.xml (45 lines, no final line feed).
std::string getPom(const BuildRequest& req);

// The generated plugin.yml (6 lines, no final line feed).
std::string defaultPluginYml(const BuildRequest& req);

}  // namespace qh
