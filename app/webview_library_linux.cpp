#include <dlfcn.h>

#include <cstdlib>

#include "paths.h"
#include "platform/file_info.h"
#include "webview_library.h"

namespace qh {

MaybeError loadWebviewLibrary(const std::string& appDir, WebviewApi& api) {
    std::string path = joinPath({appDir, "libwebview.so"});
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();  // names the file, or the library it needs
        return Error{"无法加载窗口组件: " + std::string(why ? why : path)};
    }
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        return fn != nullptr;
    };
    if (!(sym(api.create, "webview_create") && sym(api.set_title, "webview_set_title") &&
          sym(api.set_size, "webview_set_size") && sym(api.navigate, "webview_navigate") &&
          sym(api.run, "webview_run") && sym(api.destroy, "webview_destroy")))
        return Error{"窗口组件 " + path + " 不完整：缺少创建窗口所需的函数"};
    sym(api.get_window, "webview_get_window");
    sym(api.terminate, "webview_terminate");
    sym(api.dispatch, "webview_dispatch");
    sym(api.eval, "webview_eval");
    sym(api.bind, "webview_bind");
    api.library = lib;
    // The library stays loaded for the life of the process.
    return std::nullopt;
}

std::string windowIconPath(const std::string& appDir) {
    // Laid out as a part of the hicolor icon theme, the fallback of every
    // GTK theme, which GTK 4 needs to find a window icon by name.
    return joinPath({appDir, "icons", "hicolor", "256x256", "apps", "quillhaven.png"});
}

void setWindowIcon(const WebviewApi& api, webview_t w, const std::string& appDir) {
    const std::string icon = windowIconPath(appDir);
    if (!api.get_window || !api.library || statPath(icon) != FileKind::Other) return;
    void* window = api.get_window(w);
    if (!window) return;
    // GTK is reached through the window library, which brought it in: its
    // functions are looked up among the library's dependencies, so the
    // program itself links no GTK.
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(api.library, name));
        return fn != nullptr;
    };
    // GTK 3 takes the file itself.
    int (*setFromFile)(void* window, const char* file, void** error) = nullptr;
    if (sym(setFromFile, "gtk_window_set_icon_from_file")) {
        setFromFile(window, icon.c_str(), nullptr);
        return;
    }
    // GTK 4 names icons of its theme only: the folder that holds the icon's
    // hicolor tree joins the theme's search path.
    void* (*defaultDisplay)() = nullptr;
    void* (*themeForDisplay)(void* display) = nullptr;
    void (*addSearchPath)(void* theme, const char* path) = nullptr;
    void (*setIconName)(void* window, const char* name) = nullptr;
    if (!(sym(defaultDisplay, "gdk_display_get_default") &&
          sym(themeForDisplay, "gtk_icon_theme_get_for_display") &&
          sym(addSearchPath, "gtk_icon_theme_add_search_path") &&
          sym(setIconName, "gtk_window_set_icon_name")))
        return;
    void* display = defaultDisplay();
    if (!display) return;
    addSearchPath(themeForDisplay(display), joinPath({appDir, "icons"}).c_str());
    setIconName(window, "quillhaven");
}

MaybeError displayMissing() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
    return Error{"没有图形桌面（环境变量 DISPLAY 和 WAYLAND_DISPLAY 都没有设置）"};
}

}  // namespace qh
