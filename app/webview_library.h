#pragma once
// The functions of the webview library that the window uses, loaded at run
// time so the server works where no window can be made, and the native
// window behind a webview for the platform's own touches (the icon, closing).
#include <string>

#include "error.h"

namespace qh {

using webview_t = void*;

struct WebviewApi {
    webview_t (*create)(int debug, void* window) = nullptr;
    int (*set_title)(webview_t w, const char* title) = nullptr;
    int (*set_size)(webview_t w, int width, int height, int hints) = nullptr;
    int (*navigate)(webview_t w, const char* url) = nullptr;
    int (*run)(webview_t w) = nullptr;
    int (*destroy)(webview_t w) = nullptr;
    // Optional, null where the library lacks them. The native window (a
    // GtkWindow* with GTK, an HWND on Windows); and for closing through the
    // page (without them the window closes at once).
    void* (*get_window)(webview_t w) = nullptr;
    int (*terminate)(webview_t w) = nullptr;
    int (*dispatch)(webview_t w, void (*fn)(webview_t w, void* arg), void* arg) = nullptr;
    int (*eval)(webview_t w, const char* js) = nullptr;
    int (*bind)(webview_t w, const char* name,
                void (*fn)(const char* id, const char* req, void* arg), void* arg) = nullptr;
    void* library = nullptr;  // the loaded library's handle
};

// Loads the library that sits in appDir; the error says why not when it is
// missing, cannot be loaded or lacks one of the six functions that make a
// window.
MaybeError loadWebviewLibrary(const std::string& appDir, WebviewApi& api);

// Gives the window of w the application icon where the platform needs it
// set at run time (on Windows the executable's own icon is the window's).
// Does nothing when the icon or what sets it is missing.
void setWindowIcon(const WebviewApi& api, webview_t w, const std::string& appDir);

// The icon file that setWindowIcon gives the window, under appDir; "" where
// the platform takes the icon from elsewhere.
std::string windowIconPath(const std::string& appDir);

// Why the platform has no display to open a window on; nothing when it has one.
MaybeError displayMissing();

}  // namespace qh
