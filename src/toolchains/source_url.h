#pragma once
// Addresses of download sources: what may be fetched from where. Every source
// is HTTPS; plain HTTP is accepted only on the loopback interface (a local
// stand-in of a service, for tests). Redirects are held to the same rule and
// may never go from HTTPS down to HTTP.
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

struct SourceUrl {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // without the brackets of an IPv6 literal, lower case
    std::uint16_t port = 0;
    std::string target;  // path and query, "/" at least
};

// Parses an absolute http or https URL: scheme "://" host [":" port] [path][?query].
// User information, fragments, blanks and control characters are refused.
bool parseSourceUrl(std::string_view url, SourceUrl& out);

// 127.0.0.1, ::1 and localhost.
bool isLoopbackHost(std::string_view host);

// Refuses an address that is not https, unless it is http on a loopback host.
// The error's text names the reason (English, for the log).
MaybeError checkSourceUrl(std::string_view url);

// A redirect from `from` to `to` is followed only when `to` passes
// checkSourceUrl and does not leave HTTPS for HTTP.
MaybeError checkRedirect(std::string_view from, std::string_view to);

// The absolute address a Location value names, resolved against the address
// that answered with it; "" when it cannot be resolved.
std::string resolveLocation(std::string_view base, std::string_view location);

// The host of an address, for messages ("" when it does not parse).
std::string hostOf(std::string_view url);

}  // namespace qh
