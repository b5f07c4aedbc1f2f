#pragma once
#include <string>

#include "error.h"

namespace qh {

// Shows url in the application window and returns when the user has closed
// it. Returns at once, without a window, when none can be made, with the
// reason in words for the user. The window library and the icon are found
// in appDir.
MaybeError openUI(const std::string& url, const std::string& appDir);

}  // namespace qh
