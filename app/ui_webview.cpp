#include "ui_webview.h"

#include "layout.h"
#include "webview_library.h"

namespace qh {

bool openUI(const std::string& url) {
    if (!displayAvailable()) return false;
    WebviewApi api;
    if (!loadWebviewLibrary(appDir, api)) return false;

    webview_t w = api.create(1, nullptr);
    if (!w) return false;
    // The window is destroyed exactly once, however this scope is left.
    struct Destroy {
        WebviewApi& api;
        webview_t w;
        ~Destroy() { api.destroy(w); }
    } destroy{api, w};

    api.set_title(w, "Quillhaven");
    setWindowIcon(api, w, appDir);
    api.set_size(w, 1280, 800, 0);
    api.navigate(w, url.c_str());
    api.run(w);
    return true;
}

}  // namespace qh
