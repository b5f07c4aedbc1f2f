#pragma once
// Background removal of delivered workspaces, and the wait that keeps a later
// build of the same workspace from starting before its removal has ended.
#include <string>

namespace qh {

// Records path as under removal, then removes it on a thread of its own;
// a failure is logged. The record is made before this returns.
void startBackgroundRemoval(const std::string& path);

// Returns once no removal of path is in progress.
void waitForRemoval(const std::string& path);

}  // namespace qh
