#include <unistd.h>

#include <cerrno>

#include "platform/log_sink.h"

namespace qh {

void writeLogEntry(int fd, std::string_view entry) {
    // A short write (pipe full, signal) continues with the rest.
    const char* p = entry.data();
    size_t left = entry.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= size_t(n);
    }
}

}  // namespace qh
