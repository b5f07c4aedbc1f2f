#include <windows.h>

#include "paths.h"
#include "platform/windows/wide.h"
#include "webview_library.h"

namespace qh {

MaybeError loadWebviewLibrary(const std::string& appDir, WebviewApi& api) {
    // By absolute path (the DLL-folder search below requires one); the DLLs
    // it needs are looked for in its own folder and the system's, never in
    // the working folder.
    const std::string file = joinPath({appDir, "libwebview.dll"});
    HMODULE lib =
        ::LoadLibraryExW(win::filePath(file).c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!lib) {
        const DWORD code = ::GetLastError();
        return Error{"无法加载窗口组件 " + file + ": " + win::errorText(code)};
    }
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            reinterpret_cast<void*>(::GetProcAddress(lib, name)));
        return fn != nullptr;
    };
    if (!(sym(api.create, "webview_create") && sym(api.set_title, "webview_set_title") &&
          sym(api.set_size, "webview_set_size") && sym(api.navigate, "webview_navigate") &&
          sym(api.run, "webview_run") && sym(api.destroy, "webview_destroy")))
        return Error{"窗口组件 " + file + " 不完整：缺少创建窗口所需的函数"};
    sym(api.get_window, "webview_get_window");
    sym(api.terminate, "webview_terminate");
    sym(api.dispatch, "webview_dispatch");
    sym(api.eval, "webview_eval");
    sym(api.bind, "webview_bind");
    api.library = reinterpret_cast<void*>(lib);
    // The library stays loaded for the life of the process.
    return std::nullopt;
}

std::string windowIconPath(const std::string&) {
    return {};
}

void setWindowIcon(const WebviewApi&, webview_t, const std::string&) {
    // The window takes the icon of the executable's resources.
}

MaybeError displayMissing() {
    // Every Windows session that runs a windowed program has a desktop.
    return std::nullopt;
}

}  // namespace qh
