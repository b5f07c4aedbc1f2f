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

// The longest single wait. Wine's socket layer can miss the readiness of a
// socket when the machine is busy (a request then sat unread until its
// deadline), so the caller tries the socket again after each slice; on
// Windows this costs a few idle wake-ups a second per open connection.
constexpr INT kPollSliceMs = 200;

// Waits until s may be ready for events, for one slice at most, or until
// passes; false with ec set when the deadline has passed. The caller tries
// the operation again after a true.
bool waitFor(NativeSocket s, SHORT events, Clock::time_point until, boost::system::error_code& ec) {
    INT timeoutMs = kPollSliceMs;
    if (until != Clock::time_point::max()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            ec = boost::asio::error::timed_out;
            return false;
        }
        timeoutMs = INT(std::min<long long>(left, kPollSliceMs));
    }
    WSAPOLLFD p{s, events, 0};
    if (::WSAPoll(&p, 1, timeoutMs) == SOCKET_ERROR) {
        ec = lastSocketError();
        return false;
    }
    return true;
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
