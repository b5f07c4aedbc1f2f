#pragma once
// Closing the application window through the page: when the user closes
// the window, the page gets the chance to save first.
#include "webview_library.h"

namespace qh {

// From now on, closing the window w (its close button, Alt+F4, the window
// manager) calls onClose(arg) on the window's thread instead of closing it.
// False when the window cannot be watched; then closing closes at once.
bool interceptClose(const WebviewApi& api, webview_t w, void (*onClose)(void*), void* arg);

}  // namespace qh
