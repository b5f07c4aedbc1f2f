#include "ui_webview.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "webview_library.h"
#include "window_close.h"

namespace qh {
namespace {

// How long the page may take to save when the window is closed, before the
// window closes anyway.
constexpr auto kCloseWait = std::chrono::seconds(5);

// Lets the page save (see the studio's quillhavenBeforeClose), then has it
// close the window through the bound quillhavenClose.
constexpr const char* kAskPage =
    "Promise.resolve()"
    ".then(() => window.quillhavenBeforeClose && window.quillhavenBeforeClose())"
    ".catch(() => {})"
    ".then(() => window.quillhavenClose())";

// Closing the window through the page, with a deadline.
struct Closing {
    const WebviewApi& api;
    webview_t w;
    bool asked = false;  // touched on the window's thread only
    std::mutex m;
    std::condition_variable cv;
    bool over = false;
    std::thread deadline;

    Closing(const WebviewApi& api, webview_t w) : api(api), w(w) {}
    ~Closing() {
        {
            std::lock_guard lock(m);
            over = true;
        }
        cv.notify_all();
        if (deadline.joinable()) deadline.join();
    }
};

void closeWindow(webview_t, void* arg) {
    auto* c = static_cast<Closing*>(arg);
    c->api.terminate(c->w);
}

void pageDone(const char*, const char*, void* arg) {
    closeWindow(nullptr, arg);
}

void closeRequested(void* arg) {
    auto* c = static_cast<Closing*>(arg);
    // Asked a second time while the page saves: the user wants out now.
    if (c->asked) return closeWindow(nullptr, c);
    c->asked = true;
    c->api.eval(c->w, kAskPage);
    c->deadline = std::thread([c] {
        std::unique_lock lock(c->m);
        if (!c->cv.wait_for(lock, kCloseWait, [c] { return c->over; }))
            c->api.dispatch(c->w, &closeWindow, c);
    });
}

bool canCloseThroughPage(const WebviewApi& api) {
    return api.get_window && api.terminate && api.dispatch && api.eval && api.bind;
}

}  // namespace

MaybeError openUI(const std::string& url, const std::string& appDir) {
    if (MaybeError missing = displayMissing()) return missing;
    WebviewApi api;
    if (MaybeError unloaded = loadWebviewLibrary(appDir, api)) return unloaded;

    webview_t w = api.create(1, nullptr);
    // The library says no more than that: on Windows it is most often a
    // missing WebView2 runtime, on Linux a GTK that cannot start.
    if (!w) return Error{"窗口组件没能创建窗口（系统的网页引擎可能没有安装，或无法启动）"};
    // The window is destroyed exactly once, however this scope is left, and
    // after the deadline of a close has ended.
    struct Destroy {
        WebviewApi& api;
        webview_t w;
        ~Destroy() { api.destroy(w); }
    } destroy{api, w};
    Closing closing(api, w);

    api.set_title(w, "Quillhaven");
    setWindowIcon(api, w, appDir);
    api.set_size(w, 1280, 800, 0);
    if (canCloseThroughPage(api)) {
        api.bind(w, "quillhavenClose", &pageDone, &closing);
        interceptClose(api, w, &closeRequested, &closing);
    }
    api.navigate(w, url.c_str());
    api.run(w);
    return std::nullopt;
}

}  // namespace qh
