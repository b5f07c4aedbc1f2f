#pragma once
// The six functions of the webview library that the window uses, loaded at
// run time so the server works where no window can be made.
#include <string>

namespace qh {

using webview_t = void*;

struct WebviewApi {
    webview_t (*create)(int debug, void* window) = nullptr;
    int (*set_title)(webview_t w, const char* title) = nullptr;
    int (*set_size)(webview_t w, int width, int height, int hints) = nullptr;
    int (*navigate)(webview_t w, const char* url) = nullptr;
    int (*run)(webview_t w) = nullptr;
    int (*destroy)(webview_t w) = nullptr;
};

// Loads the library that sits in appDir; false when it is missing, cannot be
// loaded or lacks one of the six functions.
bool loadWebviewLibrary(const std::string& appDir, WebviewApi& api);

// False when the platform has no display to open a window on.
bool displayAvailable();

}  // namespace qh
