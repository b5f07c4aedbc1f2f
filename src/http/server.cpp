#include "http/server.h"

#include <chrono>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/header_text.h"
#include "http/loopback.h"
#include "http/static_files.h"
#include "http/url.h"
#include "log.h"
#include "platform/listener.h"

namespace qh {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Requests larger than this in their head (request line and headers) are refused.
constexpr std::uint32_t kHeaderLimit = 1 << 20;
// An unread body up to this size is read and dropped to keep the connection;
// a larger one closes it.
constexpr std::uint64_t kDrainLimit = 256 * 1024;

// Only names that lead to this machine's loopback server are accepted, so a
// page on another site cannot reach the server through a rebound DNS name.
bool hostAllowed(const Request& req) {
    auto host = findHeader(req.headers, "Host");
    return !host || isOwnAuthority(*host, req.localPort);
}

bool writeAll(tcp::socket& sock, const std::vector<std::string_view>& pieces) {
    std::vector<asio::const_buffer> bufs;
    bufs.reserve(pieces.size());
    for (auto p : pieces) bufs.emplace_back(p.data(), p.size());
    beast::error_code ec;
    asio::write(sock, bufs, ec);
    return !ec;
}

// Answers a request that could not be parsed, then the connection is closed.
void answerBadRequest(tcp::socket& sock, int status, std::string_view text) {
    Response r;
    r.closeAfter = true;
    r.output = [&](const std::vector<std::string_view>& p) { return writeAll(sock, p); };
    writeTextError(r, status, text);
}

void serveConnection(tcp::socket sock, std::shared_ptr<const Routes> routes) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    const std::uint16_t localPort = sock.local_endpoint(ec).port();
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(kHeaderLimit);
        // No limit on the body. (A maximum, not boost::none: Beast 1.74 compares
        // a Content-Length against an empty limit as if it were exceeded.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        http::read_header(sock, buffer, parser, ec);
        if (ec) {
            if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
                ec == asio::error::broken_pipe)
                break;
            if (ec == http::error::header_limit)
                answerBadRequest(sock, 431, "431 Request Header Fields Too Large");
            else
                answerBadRequest(sock, 400, "400 Bad Request");
            break;
        }
        const auto& head = parser.get();

        Request req;
        req.method = std::string(head.method_string());
        req.version = head.version() == 10 ? 10 : 11;
        req.localPort = localPort;
        for (const auto& field : head)
            req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        auto target = head.target();
        if (!parseTarget(std::string_view(target.data(), target.size()), req.path, req.rawQuery,
                         req.hasQuery)) {
            answerBadRequest(sock, 400, "400 Bad Request");
            break;
        }

        bool expectContinue = false;
        if (auto expect = findHeader(req.headers, "Expect")) {
            if (!equalsNoCase(*expect, "100-continue") || req.version == 10) {
                answerBadRequest(sock, 417, "417 Expectation Failed");
                break;
            }
            expectContinue = true;
        }

        bool bodyRead = false;
        req.readBody = [&](std::string& body) -> MaybeError {
            if (bodyRead) return Error{"body already read"};
            bodyRead = true;
            if (parser.is_done()) {
                body.clear();
                return std::nullopt;
            }
            if (expectContinue) {
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                if (!writeAll(sock, {kContinue})) return Error{"write 100 Continue failed"};
            }
            beast::error_code rec;
            http::read(sock, buffer, parser, rec);
            if (rec) return Error{rec.message()};
            body = std::move(parser.get().body());
            return std::nullopt;
        };

        Response r;
        r.version = req.version;
        r.headOnly = req.method == "HEAD";
        r.closeAfter = !head.keep_alive();
        r.output = [&](const std::vector<std::string_view>& p) { return writeAll(sock, p); };

        routeRequest(*routes, r, req);

        // A body the handler left unread: drop a small one, else close.
        if (!parser.is_done() && !r.closeAfter) {
            auto length = parser.content_length_remaining();
            if (expectContinue || !length || *length > kDrainLimit) {
                r.closeAfter = true;
            } else {
                http::read(sock, buffer, parser, ec);
                if (ec) r.closeAfter = true;
            }
        }
        finishResponse(r);
        if (r.closeAfter || r.writeFailed) break;
    }
    beast::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_send, ignored);
    sock.close(ignored);
}

Error acceptLoop(tcp::acceptor& acceptor, std::shared_ptr<const Routes> routes) {
    auto delay = std::chrono::milliseconds(0);
    for (;;) {
        beast::error_code ec;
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
            std::thread(serveConnection, std::move(sock), routes).detach();
        } catch (const std::system_error& e) {
            // No thread for this connection now; drop it and go on accepting.
            logf("无法为连接创建线程: %s", {e.what()});
        }
    }
}

MaybeError openListener(tcp::acceptor& acceptor, std::uint16_t port) {
    beast::error_code ec;
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(ep.protocol(), ec);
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

void routeRequest(const Routes& routes, Response& r, Request& req) {
    if (!hostAllowed(req)) {
        writeTextError(r, 403, "Forbidden");
        return;
    }
    std::string clean = cleanUrlPath(req.path);
    if (clean != req.path) {
        std::string location = escapeUrlPath(clean);
        if (req.hasQuery) location += "?" + req.rawQuery;
        setHeader(r, "Location", location);
        if (req.method == "GET" || req.method == "HEAD") {
            setHeader(r, "Content-Type", "text/html; charset=utf-8");
            sendStatus(r, 301);
            writeBody(r, "<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n\n");
        } else {
            sendStatus(r, 301);
            finishResponse(r);
        }
        return;
    }
    if (req.path == "/api/build") {
        routes.buildHandler(r, req);
        return;
    }
    serveStatic(r, req, routes.staticRoot);
}

MaybeError startServer(std::uint16_t port, const Routes& routes,
                       std::function<void(const Error&)> onFatal) {
    auto io = std::make_shared<asio::io_context>();
    auto acceptor = std::make_shared<tcp::acceptor>(*io);
    if (MaybeError err = openListener(*acceptor, port)) return err;
    auto shared = std::make_shared<const Routes>(routes);
    std::thread([io, acceptor, shared, onFatal] {
        Error err = acceptLoop(*acceptor, shared);
        if (onFatal) onFatal(err);
    }).detach();
    return std::nullopt;
}

}  // namespace qh
