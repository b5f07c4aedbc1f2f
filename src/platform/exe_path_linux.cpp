#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exe_path.h"

namespace qh {

MaybeError executablePath(std::string& path) {
    // /proc/self/exe names the executable file itself; the result is used as
    // the system gives it, without resolving links in the folders above it.
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return Error{std::string("readlink /proc/self/exe: ") + std::strerror(errno)};
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            path = std::move(buf);
            return std::nullopt;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace qh
