#pragma once
// The job every child of the program runs in (Windows units only).
#include <windows.h>

namespace qh::win {

// Ends its processes when endChildProcesses terminates it, or when the
// program ends in any way and the system closes its last handle. Null when
// the system would not make one.
HANDLE childJob();

}  // namespace qh::win
