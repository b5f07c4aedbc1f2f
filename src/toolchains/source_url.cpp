#include "toolchains/source_url.h"

#include <charconv>

namespace qh {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool hostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

}  // namespace

bool parseSourceUrl(std::string_view url, SourceUrl& out) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    }
    size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    out.scheme = lowered(url.substr(0, colon));
    if (out.scheme != "http" && out.scheme != "https") return false;
    std::string_view rest = url.substr(colon + 3);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (!tail.empty() && tail[0] == '#') return false;
    if (tail.find('#') != std::string_view::npos) return false;
    if (authority.find('@') != std::string_view::npos) return false;

    std::string_view host, port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
        }
        if (host.empty()) return false;
        for (char c : host) {
            if (!((c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' ||
                  c == '.'))
                return false;
        }
    } else {
        size_t p = authority.find(':');
        host = authority.substr(0, p);
        if (p != std::string_view::npos) port = authority.substr(p + 1);
        if (host.empty()) return false;
        for (char c : host) {
            if (!hostChar(c)) return false;
        }
    }
    out.host = lowered(host);
    out.port = out.scheme == "https" ? 443 : 80;
    if (!port.empty() || authority.ends_with(':')) {
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value == 0 ||
            value > 65535)
            return false;
        out.port = std::uint16_t(value);
    }
    out.target = tail.empty() ? "/" : std::string(tail);
    if (out.target[0] == '?') out.target.insert(out.target.begin(), '/');
    return true;
}

bool isLoopbackHost(std::string_view host) {
    std::string h = lowered(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return h == "127.0.0.1" || h == "::1" || h == "localhost";
}

MaybeError checkSourceUrl(std::string_view url) {
    SourceUrl u;
    if (!parseSourceUrl(url, u)) return Error{"not an http(s) address: " + std::string(url)};
    if (u.scheme == "https") return std::nullopt;
    if (isLoopbackHost(u.host)) return std::nullopt;
    return Error{"plain http is accepted only on the loopback interface: " + std::string(url)};
}

MaybeError checkRedirect(std::string_view from, std::string_view to) {
    if (MaybeError err = checkSourceUrl(to)) return Error{"redirect refused: " + err->message};
    SourceUrl a, b;
    if (parseSourceUrl(from, a) && parseSourceUrl(to, b) && a.scheme == "https" &&
        b.scheme == "http")
        return Error{"redirect from https to http refused: " + std::string(to)};
    return std::nullopt;
}

std::string resolveLocation(std::string_view base, std::string_view location) {
    if (location.empty()) return "";
    SourceUrl b;
    // An absolute address: a scheme, then "://" before any other "/" or "?".
    size_t sep = location.find("://");
    if (sep != std::string_view::npos && location.find_first_of("/?") == sep + 1)
        return std::string(location);
    if (!parseSourceUrl(base, b)) return "";
    std::string hostPart = b.host.find(':') != std::string::npos ? "[" + b.host + "]" : b.host;
    const bool defaultPort =
        (b.scheme == "https" && b.port == 443) || (b.scheme == "http" && b.port == 80);
    std::string origin =
        b.scheme + "://" + hostPart + (defaultPort ? "" : ":" + std::to_string(b.port));
    if (location.starts_with("//")) return b.scheme + ":" + std::string(location);
    if (location[0] == '/') return origin + std::string(location);
    std::string path = b.target.substr(0, b.target.find('?'));
    if (location[0] == '?') return origin + path + std::string(location);
    path = path.substr(0, path.rfind('/') + 1);
    return origin + path + std::string(location);
}

std::string hostOf(std::string_view url) {
    SourceUrl u;
    return parseSourceUrl(url, u) ? u.host : std::string();
}

}  // namespace qh
