#include "http/message.h"

#include <ctime>

#include <fmt/format.h>

#include "http/header_text.h"
#include "http/http_date.h"

namespace qh {
namespace {

// A header value as it goes on the wire: CR and LF become blanks, and blanks
// at either end are dropped, so a value can never start another header.
std::string wireValue(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return std::string(trimBlanks(out));
}

}  // namespace

std::optional<std::string_view> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return std::string_view(v);
    return std::nullopt;
}

void setHeader(Response& r, std::string_view name, std::string_view value) {
    delHeader(r, name);
    r.headers.emplace_back(name, value);
}

void delHeader(Response& r, std::string_view name) {
    std::erase_if(r.headers, [&](const auto& h) { return equalsNoCase(h.first, name); });
}

void sendStatus(Response& r, int status) {
    if (r.status == 0) r.status = status;
}

static bool emit(Response& r, std::string_view data) {
    std::vector<std::string_view> pieces;
    std::string head;
    if (!r.headerWritten) {
        if (r.status == 0) r.status = 200;
        if (!findHeader(r.headers, "Content-Length") && r.status >= 200 && r.status != 204 &&
            r.status != 304) {
            setHeader(r, "Content-Length", std::to_string(data.size()));
        }
        head = serializeHead(r);
        r.headerWritten = true;
        pieces.push_back(head);
    }
    if (!r.headOnly && !data.empty()) pieces.push_back(data);
    if (r.writeFailed || pieces.empty()) return !r.writeFailed;
    if (!r.output || !r.output(pieces)) {
        r.writeFailed = true;
        r.closeAfter = true;
    }
    return !r.writeFailed;
}

bool writeBody(Response& r, std::string_view data) {
    if (data.empty() && r.headerWritten) return !r.writeFailed;
    return emit(r, data);
}

void finishResponse(Response& r) {
    if (!r.headerWritten) emit(r, {});
}

void writeTextError(Response& r, int status, std::string_view message) {
    delHeader(r, "Content-Length");
    setHeader(r, "Content-Type", "text/plain; charset=utf-8");
    setHeader(r, "X-Content-Type-Options", "nosniff");
    sendStatus(r, status);
    std::string body;
    body.reserve(message.size() + 1);
    body.append(message).push_back('\n');
    writeBody(r, body);
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Status";
    }
}

std::string serializeHead(const Response& r) {
    std::string out = fmt::format("HTTP/1.{} {} {}\r\n", r.version == 10 ? 0 : 1, r.status,
                                  reasonPhrase(r.status));
    for (const auto& [k, v] : r.headers) {
        out.append(k).append(": ").append(wireValue(v)).append("\r\n");
    }
    if (!findHeader(r.headers, "Date"))
        out.append("Date: ").append(formatHttpDate(std::time(nullptr))).append("\r\n");
    if (r.closeAfter) {
        if (r.version != 10) out.append("Connection: close\r\n");
    } else if (r.version == 10) {
        out.append("Connection: keep-alive\r\n");
    }
    out.append("\r\n");
    return out;
}

}  // namespace qh
