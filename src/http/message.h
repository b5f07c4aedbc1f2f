#pragma once
// The request record a handler reads and the response it writes. Both are
// independent of the socket: the server supplies a body reader and an output
// function, tests supply their own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"

namespace qh {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string path;      // percent-decoded path of the target
    std::string rawQuery;  // text after "?", undecoded; empty if none
    bool hasQuery = false;
    unsigned version = 11;  // 10 or 11
    HeaderList headers;
    std::uint16_t localPort = 0;  // the server port the request came in on
    // Reads the whole body; the server sends "100 Continue" first when asked for.
    std::function<MaybeError(std::string& body)> readBody;
    // Set by a failed readBody when the server refused the body: 413 when it
    // is too large, 431 for a trailer field too large, 408 when the client
    // stopped sending it. 0 otherwise.
    int bodyRefusal = 0;
};

// First value of a header, compared without regard to letter case.
std::optional<std::string_view> findHeader(const HeaderList& headers, std::string_view name);

struct Response {
    HeaderList headers;
    int status = 0;  // 0 until sendStatus
    bool headerWritten = false;
    bool writeFailed = false;  // the client went away; later writes are dropped
    bool headOnly = false;     // HEAD request: headers only, no body bytes
    bool closeAfter = false;   // "Connection: close" after this response
    unsigned version = 11;
    // Writes the given pieces to the connection in one go; false when it fails.
    std::function<bool(const std::vector<std::string_view>& pieces)> output;
};

// Header helpers; names compare without regard to letter case.
void setHeader(Response& r, std::string_view name, std::string_view value);
void delHeader(Response& r, std::string_view name);

// Fixes the status; the head goes out with the first body write, or at finish.
void sendStatus(Response& r, int status);

// Writes body bytes. When no Content-Length is set before the first write, the
// data of that write is taken as the whole body. Returns false when the client
// has gone away.
bool writeBody(Response& r, std::string_view data);

// Completes a response the handler left without a body (status 200 if none).
void finishResponse(Response& r);

// The plain-text error form: drops Content-Length, sets
// "text/plain; charset=utf-8" and "X-Content-Type-Options: nosniff", sends the
// status and writes message + "\n".
void writeTextError(Response& r, int status, std::string_view message);

// The status line's reason phrase ("OK", "Not Found", ...).
std::string_view reasonPhrase(int status);

// Serialises the head: status line, headers (CR and LF in values written as
// blanks, blanks at either end dropped) and the blank line.
std::string serializeHead(const Response& r);

}  // namespace qh
