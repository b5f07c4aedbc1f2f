#include <dlfcn.h>

#include <cstdlib>

#include "paths.h"
#include "webview_library.h"

namespace qh {

bool loadWebviewLibrary(const std::string& appDir, WebviewApi& api) {
    std::string path = joinPath({appDir, "libwebview.so"});
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        return fn != nullptr;
    };
    if (!(sym(api.create, "webview_create") && sym(api.set_title, "webview_set_title") &&
          sym(api.set_size, "webview_set_size") && sym(api.navigate, "webview_navigate") &&
          sym(api.run, "webview_run") && sym(api.destroy, "webview_destroy")))
        return false;
    sym(api.get_window, "webview_get_window");
    sym(api.terminate, "webview_terminate");
    sym(api.dispatch, "webview_dispatch");
    sym(api.eval, "webview_eval");
    sym(api.bind, "webview_bind");
    api.library = lib;
    // The library stays loaded for the life of the process.
    return true;
}

bool displayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace qh
