#include "http/url.h"

#include "paths.h"

namespace qh {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

}  // namespace

bool parseTarget(std::string_view target, std::string& path, std::string& rawQuery,
                 bool& hasQuery) {
    if (target.empty()) return false;
    if (target[0] != '/') {
        // absolute-form: scheme "://" authority path
        size_t scheme = target.find("://");
        if (scheme == std::string_view::npos) return false;
        size_t slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    size_t q = target.find('?');
    hasQuery = q != std::string_view::npos;
    rawQuery = hasQuery ? std::string(target.substr(q + 1)) : std::string();
    std::string_view rawPath = target.substr(0, q);
    size_t hash = rawPath.find('#');
    if (hash != std::string_view::npos) rawPath = rawPath.substr(0, hash);
    return percentDecode(rawPath, path);
}

std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view name) {
    while (!rawQuery.empty()) {
        size_t amp = rawQuery.find('&');
        std::string_view field = rawQuery.substr(0, amp);
        rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
        size_t eq = field.find('=');
        if (field.substr(0, eq) != name) continue;
        std::string raw(eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1));
        for (char& c : raw)
            if (c == '+') c = ' ';
        std::string value;
        if (!percentDecode(raw, value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::string cleanUrlPath(std::string_view path) {
    if (path.empty()) return "/";
    std::string p(path);
    if (p[0] != '/') p.insert(p.begin(), '/');
    std::string clean = cleanPath(p, PathStyle::Posix);
    // Keep a trailing slash, but not a doubled one on the root.
    if (p.back() == '/' && clean != "/") clean.push_back('/');
    return clean;
}

std::string escapeUrlPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&#34;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace qh
