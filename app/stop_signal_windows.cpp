// Stop requests on Windows come from the console, when the program has one:
// Ctrl+C, Ctrl+Break, closing the console window, logging off or shutting
// down. A write to a closed socket is an error value there, never a signal.
#include <windows.h>

#include <atomic>

#include "stop_signal.h"

namespace qh {
namespace {

std::atomic<bool> held{false};
HANDLE stopEvent = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (!held.load()) return FALSE;  // the default: the process ends
    ::SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

void holdStopRequests() {
    if (!stopEvent) {
        stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    held = true;
}

void releaseStopRequests() {
    held = false;
}

void waitForStopRequest() {
    held = true;
    ::WaitForSingleObject(stopEvent, INFINITE);
}

}  // namespace qh
