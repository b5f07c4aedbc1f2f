#include "http/server.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <boost/asio.hpp>

#include "log.h"
#include "platform/listener.h"
#include "platform/socket_io.h"

namespace qh {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void serveSocket(tcp::socket sock, std::shared_ptr<const Routes> routes, ConnectionLimits limits) {
    boost::system::error_code ec;
    keepFromChildren(sock.native_handle());
    const std::uint16_t localPort = sock.local_endpoint(ec).port();
    sock.non_blocking(true, ec);
    const NativeSocket native = sock.native_handle();
    ConnectionIo io{
        [native](char* data, std::size_t size, Deadline until, boost::system::error_code& e) {
            return receiveWithin(native, data, size, until, e);
        },
        [native](const char* data, std::size_t size, Deadline until, boost::system::error_code& e) {
            return sendWithin(native, data, size, until, e);
        },
    };
    serveConnection(io, *routes, localPort, limits);
    sock.shutdown(tcp::socket::shutdown_send, ec);
    sock.close(ec);
}

Error acceptLoop(tcp::acceptor& acceptor, std::shared_ptr<const Routes> routes,
                 const ConnectionLimits& limits) {
    auto delay = std::chrono::milliseconds(0);
    for (;;) {
        boost::system::error_code ec;
        tcp::socket sock(acceptor.get_executor());
        acceptor.accept(sock, ec);
        if (ec) {
            if (!isTransientAcceptError(ec)) return Error{"accept: " + ec.message()};
            delay = delay.count() == 0 ? std::chrono::milliseconds(5)
                                       : std::min(delay * 2, std::chrono::milliseconds(1000));
            logf("接受连接失败: %v；%d 毫秒后重试", {Error{ec.message()}, delay.count()});
            std::this_thread::sleep_for(delay);
            continue;
        }
        delay = std::chrono::milliseconds(0);
        sock.set_option(tcp::no_delay(true), ec);
        try {
            std::thread(serveSocket, std::move(sock), routes, limits).detach();
        } catch (const std::system_error& e) {
            // No thread for this connection now; drop it and go on accepting.
            logf("无法为连接创建线程: %s", {e.what()});
        }
    }
}

MaybeError openListener(tcp::acceptor& acceptor, std::uint16_t port) {
    boost::system::error_code ec;
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(ep.protocol(), ec);
    if (!ec) keepFromChildren(acceptor.native_handle());
    if (!ec) setListenerAddressOption(acceptor, ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return Error{fmt::format("listen tcp {}: {}",
                                 ep.address().to_string() + ":" + std::to_string(port),
                                 ec.message())};
    return std::nullopt;
}

}  // namespace

Result<std::uint16_t> startServer(std::uint16_t port, const Routes& routes,
                                  std::function<void(const Error&)> onFatal,
                                  const ConnectionLimits& limits) {
    auto io = std::make_shared<asio::io_context>();
    auto acceptor = std::make_shared<tcp::acceptor>(*io);
    if (MaybeError err = openListener(*acceptor, port)) return *err;
    boost::system::error_code ec;
    const std::uint16_t listening = acceptor->local_endpoint(ec).port();
    if (ec) return Error{"listen tcp 127.0.0.1:" + std::to_string(port) + ": " + ec.message()};
    auto shared = std::make_shared<const Routes>(routes);
    std::thread([io, acceptor, shared, onFatal, limits] {
        Error err = acceptLoop(*acceptor, shared, limits);
        if (onFatal) onFatal(err);
    }).detach();
    return listening;
}

}  // namespace qh
