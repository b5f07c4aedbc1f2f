#pragma once
// One client connection: its requests are read, routed and answered one after
// another, within the connection's size and time limits.
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "http/router.h"

namespace qh {

// A request head (request line and header fields) larger than this is
// answered 431. It stays well below the 64 KiB that the parser can hold in
// one field, so no field is ever too large for it.
constexpr std::size_t kRequestHeadLimit = 48 * 1024;

// A request body larger than this is answered 413 before it is read: far
// above any plugin's source, well below what would exhaust a desktop's memory.
constexpr std::uint64_t kRequestBodyLimit = std::uint64_t(512) << 20;

// The time limits of a connection. None of them runs while a handler works
// (a build in progress, or waiting for its turn): they bound only the waits
// for the client.
struct ConnectionLimits {
    // A connection with no request under way (new, or kept alive after a
    // response) is closed after this long without a byte from the client.
    std::chrono::milliseconds idle = std::chrono::seconds(60);
    // A request's head must be complete this long after its first byte; a
    // late one is answered 408.
    std::chrono::milliseconds head = std::chrono::seconds(30);
    // Reading a body or writing a response fails after this long without a
    // byte moving either way.
    std::chrono::milliseconds progress = std::chrono::seconds(30);
};

using Deadline = std::chrono::steady_clock::time_point;

// The bytes of one connection. Each call moves at least one byte, or fails
// with an error code: end of stream, timed_out once the deadline has passed,
// or whatever the transport reports.
struct ConnectionIo {
    std::function<std::size_t(char* data, std::size_t size, Deadline until,
                              boost::system::error_code& ec)>
        read;
    std::function<std::size_t(const char* data, std::size_t size, Deadline until,
                              boost::system::error_code& ec)>
        write;
};

// Serves requests from io until the client closes, a limit ends the
// connection, or a response asks to close it. Whatever is thrown while one
// request is served ends only this connection: it is logged, answered 500
// when the response has not begun, and the connection closes.
void serveConnection(ConnectionIo& io, const Routes& routes, std::uint16_t localPort,
                     const ConnectionLimits& limits);

}  // namespace qh
