#pragma once
#include <string>

namespace qh {

// Shows url in the application window and returns when the user has closed
// it. Returns false at once, without a window, when none can be made. The
// window library and the icon are found in appDir.
bool openUI(const std::string& url, const std::string& appDir);

}  // namespace qh
