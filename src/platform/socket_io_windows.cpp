#include <winsock2.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <climits>

#include "platform/socket_io.h"

namespace qh {
namespace {

using Clock = std::chrono::steady_clock;

boost::system::error_code lastSocketError() {
    return boost::system::error_code(::WSAGetLastError(),
                                     boost::asio::error::get_system_category());
}

// Waits until s is ready for events or until passes; false with ec set when
// it is not ready in time.
bool waitFor(NativeSocket s, SHORT events, Clock::time_point until, boost::system::error_code& ec) {
    for (;;) {
        INT timeoutMs = -1;
        if (until != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                ec = boost::asio::error::timed_out;
                return false;
            }
            timeoutMs = left > INT_MAX ? INT_MAX : INT(left);
        }
        WSAPOLLFD p{s, events, 0};
        int n = ::WSAPoll(&p, 1, timeoutMs);
        if (n > 0) return true;
        if (n == SOCKET_ERROR) {
            ec = lastSocketError();
            return false;
        }
    }
}

int chunk(std::size_t size) {
    return int(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

std::size_t receiveWithin(NativeSocket s, char* data, std::size_t size, Clock::time_point until,
                          boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        int n = ::recv(s, data, chunk(size), 0);
        if (n > 0) return std::size_t(n);
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            ec = lastSocketError();
            return 0;
        }
        if (!waitFor(s, POLLRDNORM, until, ec)) return 0;
    }
}

std::size_t sendWithin(NativeSocket s, const char* data, std::size_t size, Clock::time_point until,
                       boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        int n = ::send(s, data, chunk(size), 0);
        if (n >= 0) return std::size_t(n);
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            ec = lastSocketError();
            return 0;
        }
        if (!waitFor(s, POLLWRNORM, until, ec)) return 0;
    }
}

void keepFromChildren(NativeSocket s) {
    // Winsock makes sockets inheritable, and Wine passes every inheritable
    // handle to a child whatever handle list the child is given.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(s)), HANDLE_FLAG_INHERIT,
                           0);
}

}  // namespace qh
