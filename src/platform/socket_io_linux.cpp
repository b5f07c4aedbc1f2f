#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/error.hpp>
#include <cerrno>
#include <climits>

#include "platform/socket_io.h"

namespace qh {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until s is ready for events or until passes; false with ec set when
// it is not ready in time.
bool waitFor(NativeSocket s, short events, Clock::time_point until, boost::system::error_code& ec) {
    for (;;) {
        int timeoutMs = -1;
        if (until != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                ec = boost::asio::error::timed_out;
                return false;
            }
            timeoutMs = left > INT_MAX ? INT_MAX : int(left);
        }
        pollfd p{s, events, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            return false;
        }
    }
}

}  // namespace

std::size_t receiveWithin(NativeSocket s, char* data, std::size_t size, Clock::time_point until,
                          boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        ssize_t n = ::recv(s, data, size, 0);
        if (n > 0) return std::size_t(n);
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            return 0;
        }
        if (!waitFor(s, POLLIN, until, ec)) return 0;
    }
}

std::size_t sendWithin(NativeSocket s, const char* data, std::size_t size, Clock::time_point until,
                       boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        ssize_t n = ::send(s, data, size, MSG_NOSIGNAL);
        if (n >= 0) return std::size_t(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            return 0;
        }
        if (!waitFor(s, POLLOUT, until, ec)) return 0;
    }
}

void keepFromChildren(NativeSocket s) {
    int flags = ::fcntl(s, F_GETFD);
    if (flags >= 0) ::fcntl(s, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace qh
