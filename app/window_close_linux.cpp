#include <dlfcn.h>

#include "window_close.h"

namespace qh {
namespace {

struct Watch {
    void (*onClose)(void*) = nullptr;
    void* arg = nullptr;
};
Watch watch;  // one window per process

// GTK 4's "close-request" and GTK 3's "delete-event": returning true keeps
// the window open.
int onCloseRequest(void*, void*) {
    watch.onClose(watch.arg);
    return 1;
}
int onDeleteEvent(void*, void*, void*) {
    watch.onClose(watch.arg);
    return 1;
}

}  // namespace

bool interceptClose(const WebviewApi& api, webview_t w, void (*onClose)(void*), void* arg) {
    // GTK (4, or 3 in older builds of the library) comes with the webview
    // library; its functions are looked up through it, so the program itself
    // does not link GTK.
    using Lookup = unsigned (*)(const char* name, unsigned long type);
    using Connect = unsigned long (*)(void* instance, const char* signal, void (*handler)(),
                                      void* data, void* destroyData, int flags);
    auto lookup = reinterpret_cast<Lookup>(::dlsym(api.library, "g_signal_lookup"));
    auto connect = reinterpret_cast<Connect>(::dlsym(api.library, "g_signal_connect_data"));
    void* window = api.get_window ? api.get_window(w) : nullptr;
    if (!lookup || !connect || !window) return false;
    // An object's type is the first member of its class, which is the first
    // member of the object (GTypeInstance and GTypeClass).
    unsigned long type = **static_cast<unsigned long**>(window);
    watch = {onClose, arg};
    if (lookup("close-request", type) != 0)
        return connect(window, "close-request", reinterpret_cast<void (*)()>(&onCloseRequest),
                       nullptr, nullptr, 0) != 0;
    if (lookup("delete-event", type) != 0)
        return connect(window, "delete-event", reinterpret_cast<void (*)()>(&onDeleteEvent),
                       nullptr, nullptr, 0) != 0;
    return false;
}

}  // namespace qh
