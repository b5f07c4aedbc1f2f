#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include "window_close.h"

namespace qh {
namespace {

struct Watch {
    void (*onClose)(void*) = nullptr;
    void* arg = nullptr;
};
Watch watch;  // one window per process

LRESULT CALLBACK closeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_CLOSE) {
        watch.onClose(watch.arg);
        return 0;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

bool interceptClose(const WebviewApi& api, webview_t w, void (*onClose)(void*), void* arg) {
    HWND hwnd = static_cast<HWND>(api.get_window ? api.get_window(w) : nullptr);
    if (!hwnd) return false;
    watch = {onClose, arg};
    return ::SetWindowSubclass(hwnd, &closeProc, 1, 0) != FALSE;
}

}  // namespace qh
