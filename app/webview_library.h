#pragma once
// The functions of the webview library that the window uses, loaded at run
// time so the server works where no window can be made.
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
    // For closing through the page; null where the library lacks them, and
    // then the window closes at once.
    void* (*get_window)(webview_t w) = nullptr;
    int (*terminate)(webview_t w) = nullptr;
    int (*dispatch)(webview_t w, void (*fn)(webview_t w, void* arg), void* arg) = nullptr;
    int (*eval)(webview_t w, const char* js) = nullptr;
    int (*bind)(webview_t w, const char* name,
                void (*fn)(const char* id, const char* req, void* arg), void* arg) = nullptr;
    void* library = nullptr;  // the loaded library's handle
};

// Loads the library that sits in appDir; false when it is missing, cannot be
// loaded or lacks one of the six functions that make a window.
bool loadWebviewLibrary(const std::string& appDir, WebviewApi& api);

// False when the platform has no display to open a window on.
bool displayAvailable();

}  // namespace qh
