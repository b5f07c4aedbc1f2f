#pragma once
// The names the bundled Maven's launcher may have in its bin folder.
#include <string>
#include <vector>

namespace qh {

// In order of preference: a later name is tried only when no earlier one
// can be queried at all.
const std::vector<std::string>& mavenLauncherNames();

}  // namespace qh
