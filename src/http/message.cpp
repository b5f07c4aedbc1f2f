#include "http/message.h"

#include "http/header_text.h"

namespace qh {

std::optional<std::string_view> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return std::string_view(v);
    return std::nullopt;
}

void setHeader(HeaderList& headers, std::string_view name, std::string_view value) {
    delHeader(headers, name);
    headers.emplace_back(name, value);
}

void delHeader(HeaderList& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return equalsNoCase(h.first, name); });
}

Response textError(int status, std::string_view message) {
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                 {"X-Content-Type-Options", "nosniff"}};
    std::string body;
    body.reserve(message.size() + 1);
    body.append(message).push_back('\n');
    r.body = std::move(body);
    return r;
}

std::string statusText(int status) {
    return std::to_string(status) + " " + std::string(reasonPhrase(status));
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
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
        case 409:
            return "Conflict";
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
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        case 507:
            return "Insufficient Storage";
        default:
            return "Status";
    }
}

}  // namespace qh
