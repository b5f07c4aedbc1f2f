#pragma once
// What the program does when no window can be shown.
#include <string>

namespace qh {

// Logs that the studio must be opened in a browser at serverURL and keeps
// the server running until the program is to end; then returns.
void runWithoutWindow(const std::string& serverURL);

}  // namespace qh
