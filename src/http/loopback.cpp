#include "http/loopback.h"

#include <string>

#include "http/header_text.h"

namespace qh {
namespace {

constexpr std::string_view kLoopbackNames[] = {"localhost", "127.0.0.1"};

}  // namespace

bool isOwnAuthority(std::string_view authority, std::uint16_t port) {
    std::string suffix = ":" + std::to_string(port);
    if (!authority.ends_with(suffix)) return false;
    authority.remove_suffix(suffix.size());
    for (std::string_view name : kLoopbackNames)
        if (equalsNoCase(authority, name)) return true;
    return false;
}

bool senderAllowed(const Request& req) {
    auto origin = findHeader(req.headers, "Origin");
    return !origin || isOwnOrigin(*origin, req.localPort);
}

bool isOwnOrigin(std::string_view origin, std::uint16_t port) {
    constexpr std::string_view kScheme = "http://";
    if (origin.size() < kScheme.size() || !equalsNoCase(origin.substr(0, kScheme.size()), kScheme))
        return false;
    return isOwnAuthority(origin.substr(kScheme.size()), port);
}

}  // namespace qh
