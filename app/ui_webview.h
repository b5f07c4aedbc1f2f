#pragma once
#include <string>

namespace qh {

// Shows url in the application window and returns when the user has closed
// it. Returns false at once, without a window, when none can be made.
bool openUI(const std::string& url);

}  // namespace qh
