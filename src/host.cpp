#include "host.h"

#include <chrono>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace qh {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// One GET of url within the time limit; true when any HTTP response came back.
bool probeOnce(const std::string& url, int timeoutMs) {
    // url is "http://HOST:PORT" with an optional path.
    std::string_view rest(url);
    if (rest.substr(0, 7) != "http://") return false;
    rest.remove_prefix(7);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    size_t colon = authority.rfind(':');
    std::string host(authority.substr(0, colon));
    std::string port =
        colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));

    asio::io_context io;
    beast::tcp_stream stream(io);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;

    // Every address of the name is tried in turn (IPv6 and IPv4 loopback), all
    // within the one time limit; no proxy is consulted.
    tcp::resolver resolver(io);
    resolver.async_resolve(
        host, port, [&](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec) return;
            stream.expires_at(deadline);
            stream.async_connect(results, [&](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return;
                auto req =
                    std::make_shared<http::request<http::empty_body>>(http::verb::get, target, 11);
                req->set(http::field::host, std::string(authority));
                req->set(http::field::connection, "close");
                stream.expires_at(deadline);
                http::async_write(stream, *req, [&, req](beast::error_code ec, std::size_t) {
                    if (ec) return;
                    auto buf = std::make_shared<beast::flat_buffer>();
                    auto parser = std::make_shared<http::response_parser<http::empty_body>>();
                    parser->skip(true);  // the body is not read
                    stream.expires_at(deadline);
                    http::async_read_header(
                        stream, *buf, *parser,
                        [&, buf, parser](beast::error_code ec, std::size_t) { answered = !ec; });
                });
            });
        });
    io.run_until(deadline);
    return answered;
}

}  // namespace

void waitForServer(const std::string& url) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (probeOnce(url, 500)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace qh
