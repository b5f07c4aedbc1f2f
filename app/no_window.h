#pragma once
// What the program does when no window can be shown.
#include <string>

namespace qh {

// Logs why there is no window and that the studio must be opened in a
// browser at serverURL, and keeps the server running until the program is
// to end; then returns.
void runWithoutWindow(const std::string& serverURL, const std::string& reason);

}  // namespace qh
