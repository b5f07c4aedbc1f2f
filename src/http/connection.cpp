#include "http/connection.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/header_text.h"
#include "http/response_sender.h"
#include "http/url.h"
#include "log.h"

namespace qh {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

// An unread body up to this size is read and dropped to keep the connection;
// a larger one closes it.
constexpr std::uint64_t kDrainLimit = 256 * 1024;

// A request body held as a string that grows as its bytes arrive. Beast's own
// string body reserves the declared Content-Length before the first byte, so
// a small request that merely declares a huge body would take that memory.
struct GrowingBody {
    using value_type = std::string;

    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, beast::error_code& ec) {
            std::size_t n = 0;
            for (auto it = asio::buffer_sequence_begin(buffers);
                 it != asio::buffer_sequence_end(buffers); ++it) {
                asio::const_buffer b = *it;
                body_.append(static_cast<const char*>(b.data()), b.size());
                n += b.size();
            }
            ec = {};
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

using RequestParser = http::request_parser<GrowingBody>;

// The connection's bytes as Beast's synchronous algorithms read and write
// them, each call bounded by the limit in force: a fixed deadline, or a time
// within which every call must move some bytes.
class LimitedStream {
  public:
    explicit LimitedStream(ConnectionIo& io) : io_(io) {}

    void endBy(Deadline until) {
        until_ = until;
        progress_.reset();
    }
    void progressWithin(std::chrono::milliseconds limit) { progress_ = limit; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers); ++it) {
            asio::mutable_buffer b = *it;
            if (b.size() == 0) continue;
            return io_.read(static_cast<char*>(b.data()), b.size(), deadline(), ec);
        }
        ec = {};
        return 0;
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        beast::error_code ec;
        std::size_t n = read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, beast::error_code& ec) {
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers); ++it) {
            asio::const_buffer b = *it;
            if (b.size() == 0) continue;
            return io_.write(static_cast<const char*>(b.data()), b.size(), deadline(), ec);
        }
        ec = {};
        return 0;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        beast::error_code ec;
        std::size_t n = write_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }

    // Writes every piece whole; false when the client is gone or stalled.
    bool writeAll(const std::vector<std::string_view>& pieces) {
        for (std::string_view piece : pieces) {
            while (!piece.empty()) {
                beast::error_code ec;
                std::size_t n = io_.write(piece.data(), piece.size(), deadline(), ec);
                if (ec) return false;
                piece.remove_prefix(n);
            }
        }
        return true;
    }

  private:
    Deadline deadline() const { return progress_ ? Clock::now() + *progress_ : until_; }

    ConnectionIo& io_;
    Deadline until_ = Deadline::max();
    std::optional<std::chrono::milliseconds> progress_;
};

bool isGone(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
           ec == asio::error::broken_pipe;
}

// Answers a request that is not served, then the connection is closed.
void answerAndClose(LimitedStream& stream, const Routes& routes, unsigned version, int status) {
    sendResponse(textError(status, statusText(status)),
                 {version, false, true, &routes.everyResponse},
                 [&](const std::vector<std::string_view>& p) { return stream.writeAll(p); });
}

// Message framing the server cannot serve safely: a body whose length cannot
// be told (a transfer coding other than a single "chunked"), or an HTTP/1.1
// request without exactly one Host. Such a request is answered 400 and the
// connection closed, since what follows it on the wire cannot be trusted.
bool framingAcceptable(const Request& req) {
    int hosts = 0, codingFields = 0;
    std::string_view coding;
    for (const auto& [name, value] : req.headers) {
        if (equalsNoCase(name, "Host")) ++hosts;
        if (equalsNoCase(name, "Transfer-Encoding")) {
            ++codingFields;
            coding = value;
        }
    }
    if (hosts > 1 || (hosts == 0 && req.version == 11)) return false;
    return codingFields == 0 || (codingFields == 1 && equalsNoCase(trimBlanks(coding), "chunked"));
}

// Reads, routes and answers one request whose first bytes are in buffer.
// Returns true when the connection stays open for another request.
bool serveOneRequest(LimitedStream& stream, beast::flat_buffer& buffer, const Routes& routes,
                     std::uint16_t localPort, const ConnectionLimits& limits) {
    RequestParser parser;
    parser.header_limit(kRequestHeadLimit);
    parser.body_limit(kRequestBodyLimit);
    beast::error_code ec;
    stream.endBy(Clock::now() + limits.head);
    http::read_header(stream, buffer, parser, ec);
    stream.progressWithin(limits.progress);
    if (ec) {
        if (isGone(ec)) return false;
        if (ec == asio::error::timed_out)
            answerAndClose(stream, routes, 11, 408);
        else if (ec == http::error::header_limit)
            answerAndClose(stream, routes, 11, 431);
        else if (ec == http::error::body_limit)
            answerAndClose(stream, routes, 11, 413);
        else
            answerAndClose(stream, routes, 11, 400);
        return false;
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
                     req.hasQuery) ||
        !framingAcceptable(req)) {
        answerAndClose(stream, routes, req.version, 400);
        return false;
    }

    bool expectContinue = false;
    if (auto expect = findHeader(req.headers, "Expect")) {
        if (!equalsNoCase(*expect, "100-continue") || req.version == 10) {
            answerAndClose(stream, routes, req.version, 417);
            return false;
        }
        expectContinue = true;
    }

    bool bodyRead = false, bodyFailed = false;
    req.readBody = [&]() -> BodyResult {
        if (bodyRead) return BodyError{400, "body already read"};
        bodyRead = true;
        if (parser.is_done()) return std::string();
        bodyFailed = true;
        if (expectContinue) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!stream.writeAll({kContinue})) return BodyError{400, "write 100 Continue failed"};
        }
        beast::error_code rec;
        try {
            http::read(stream, buffer, parser, rec);
        } catch (const std::length_error& e) {
            // A trailer field too large for the parser.
            return BodyError{431, e.what()};
        } catch (const std::bad_alloc&) {
            return BodyError{413, "out of memory for the request body"};
        }
        if (rec == http::error::body_limit || rec == http::error::buffer_overflow)
            return BodyError{413, rec.message()};
        if (rec == asio::error::timed_out) return BodyError{408, rec.message()};
        if (rec == http::error::header_limit) return BodyError{431, rec.message()};
        if (rec) return BodyError{400, rec.message()};
        bodyFailed = false;
        return std::move(parser.get().body());
    };

    const Output output = [&](const std::vector<std::string_view>& p) {
        return stream.writeAll(p);
    };
    SendContext context{req.version, req.method == "HEAD", !head.keep_alive(),
                        &routes.everyResponse};

    Response r;
    try {
        r = routeRequest(routes, req);
    } catch (const std::exception& e) {
        logf("处理请求时出错，已关闭该连接: %s", {e.what()});
        context.close = true;
        sendResponse(textError(500, statusText(500)), context, output);
        return false;
    }

    // A body the handler left unread: a small one is dropped after the
    // answer to keep the connection, a larger one closes it.
    bool drain = false;
    if (bodyFailed) context.close = true;
    if (!parser.is_done() && !context.close && !r.close) {
        auto length = parser.content_length_remaining();
        if (expectContinue || !length || *length > kDrainLimit)
            context.close = true;
        else
            drain = true;
    }
    try {
        if (!sendResponse(std::move(r), context, output)) return false;
    } catch (const std::exception& e) {
        // Thrown by a body's producer: the head may be out, so the only
        // way left to tell the client is to end the connection.
        logf("处理请求时出错，已关闭该连接: %s", {e.what()});
        return false;
    }
    if (drain) {
        http::read(stream, buffer, parser, ec);
        if (ec) return false;
    }
    return true;
}

void serveRequests(LimitedStream& stream, const Routes& routes, std::uint16_t localPort,
                   const ConnectionLimits& limits) {
    beast::flat_buffer buffer;
    for (;;) {
        // Between requests the client has the idle limit to begin the next one.
        if (buffer.size() == 0) {
            stream.endBy(Clock::now() + limits.idle);
            beast::error_code ec;
            std::size_t n = stream.read_some(buffer.prepare(4096), ec);
            if (ec) return;
            buffer.commit(n);
        }
        if (!serveOneRequest(stream, buffer, routes, localPort, limits)) return;
    }
}

}  // namespace

void serveConnection(ConnectionIo& io, const Routes& routes, std::uint16_t localPort,
                     const ConnectionLimits& limits) {
    LimitedStream stream(io);
    try {
        serveRequests(stream, routes, localPort, limits);
    } catch (const std::exception& e) {
        // Thrown while a request was read, before any response began.
        try {
            logf("处理连接时出错，已关闭该连接: %s", {e.what()});
            bool tooLarge = dynamic_cast<const std::length_error*>(&e) != nullptr;
            answerAndClose(stream, routes, 11, tooLarge ? 431 : 500);
        } catch (...) {
        }
    } catch (...) {
        try {
            logLine("处理连接时出错，已关闭该连接");
        } catch (...) {
        }
    }
}

}  // namespace qh
