#include "test_server/free_port.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/listener.h"

namespace qh {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Binds a listener to 127.0.0.1:port; the port it got, or 0.
std::uint16_t bindLoopback(std::uint16_t port) {
    asio::io_context io;
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(tcp::v4(), ec);
    if (ec) return 0;
    setListenerAddressOption(acceptor, ec);
    if (ec) return 0;
    acceptor.bind({asio::ip::address_v4::loopback(), port}, ec);
    if (ec) return 0;
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return 0;
    std::uint16_t got = acceptor.local_endpoint(ec).port();
    return ec ? 0 : got;
}

}  // namespace

bool loopbackPortFree(std::uint16_t port) {
    return port != 0 && bindLoopback(port) == port;
}

std::uint16_t chooseServerPort(std::uint16_t preferred,
                               const std::function<bool(std::uint16_t)>& isFree) {
    auto free = isFree ? isFree : loopbackPortFree;
    for (unsigned p = preferred; p <= unsigned(preferred) + 20 && p <= 65535; ++p) {
        if (p != 0 && free(std::uint16_t(p))) return std::uint16_t(p);
    }
    return bindLoopback(0);
}

}  // namespace qh
