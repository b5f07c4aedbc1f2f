#include <dlfcn.h>

#include "platform/linux/system_library.h"

namespace qh {

SystemLibrary::SystemLibrary(const std::string& soname) : soname_(soname) {
    handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();  // names the file or a library it needs
        error_ = "缺少系统组件 " + soname + ": " + (why ? why : "dlopen failed");
    }
}

void* SystemLibrary::lookUp(const char* name) {
    if (!handle_) return nullptr;
    void* fn = ::dlsym(handle_, name);
    if (!fn && error_.empty()) error_ = "系统组件 " + soname_ + " 不完整：缺少 " + name;
    return fn;
}

}  // namespace qh
