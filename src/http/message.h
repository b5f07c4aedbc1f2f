#pragma once
// A request as a handler reads it, and the response it returns as a value.
// Neither knows the socket: the connection reads the one and sends the other
// (http/response_sender.h), tests build and read both directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qh {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Why a request body could not be read: 413 when it is too large, 431 for a
// trailer field too large, 408 when the client stopped sending it, 400 when
// it broke off in any other way.
struct BodyError {
    int status = 400;
    std::string message;
};

// The whole body, or why it could not be read.
using BodyResult = std::variant<std::string, BodyError>;

struct Request {
    std::string method;
    std::string path;      // percent-decoded path of the target
    std::string rawQuery;  // text after "?", undecoded; empty if none
    bool hasQuery = false;
    unsigned version = 11;  // 10 or 11
    HeaderList headers;
    std::uint16_t localPort = 0;  // the server port the request came in on
    // Reads the whole body, once; the server sends "100 Continue" first when
    // the client asked for it. Unset for a request that has no connection.
    std::function<BodyResult()> readBody;
};

// First value of a header, compared without regard to letter case.
std::optional<std::string_view> findHeader(const HeaderList& headers, std::string_view name);

// Sends one piece of a streamed body; false once the client has gone.
using PieceWriter = std::function<bool(std::string_view piece)>;

// A body written piece by piece while it is sent: a file, a live stream.
struct StreamBody {
    // Known before the first byte: sent as Content-Length. Without it the
    // body is sent chunked (HTTP/1.1) or ends with the connection (HTTP/1.0).
    std::optional<std::uint64_t> length;
    // Writes the body through write. Returns false when the body could not be
    // completed as announced; the connection is then closed after it, so the
    // client sees the cut. Never called for a HEAD request.
    std::function<bool(const PieceWriter& write)> produce;
};

struct Response {
    int status = 200;
    HeaderList headers;
    // The whole body in memory, or a body produced as it is sent. A HEAD
    // request gets the head that the body's GET would get, without the body.
    std::variant<std::string, StreamBody> body;
    bool close = false;  // "Connection: close": the connection ends after it
};

// Header helpers; names compare without regard to letter case. setHeader
// replaces every field of that name by one field at the end of the list.
void setHeader(HeaderList& headers, std::string_view name, std::string_view value);
void delHeader(HeaderList& headers, std::string_view name);

// The plain-text error form: "text/plain; charset=utf-8",
// "X-Content-Type-Options: nosniff" and message + "\n" as the body.
Response textError(int status, std::string_view message);

// "404 Not Found": the status and its reason phrase, the text the server
// itself answers with.
std::string statusText(int status);

// The status line's reason phrase ("OK", "Not Found", ...).
std::string_view reasonPhrase(int status);

}  // namespace qh
