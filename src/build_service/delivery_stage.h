#pragma once
// The last build stage: the jar Maven left in the workspace, read whole.
#include <optional>
#include <string>

#include "error.h"

namespace qh {

// The full path of the jar to send from projectDir/target: the first name in
// byte order that ends in ".jar" and holds neither "sources" nor "original",
// else the first that ends in ".jar". Nothing when there is none.
std::optional<std::string> findJar(const std::string& projectDir);

// The whole content of the chosen jar.
Result<std::string> readJar(const std::string& path);

}  // namespace qh
