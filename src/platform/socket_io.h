#pragma once
// Reading and writing a connected socket with a deadline: the socket is put in
// non-blocking mode, and each call waits for it no longer than until.
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>

namespace qh {

using NativeSocket = boost::asio::ip::tcp::socket::native_handle_type;

// Receives at least one byte. Errors: boost::asio::error::eof when the peer
// has closed, boost::asio::error::timed_out at the deadline, else the system's.
std::size_t receiveWithin(NativeSocket s, char* data, std::size_t size,
                          std::chrono::steady_clock::time_point until,
                          boost::system::error_code& ec);

// Keeps s out of the programs this process starts (Maven, the browser), so
// that no other process holds the server's port or its connections open.
void keepFromChildren(NativeSocket s);

// Sends at least one byte, with the same errors (never a SIGPIPE).
std::size_t sendWithin(NativeSocket s, const char* data, std::size_t size,
                       std::chrono::steady_clock::time_point until, boost::system::error_code& ec);

}  // namespace qh
