#include "build_service/error_response.h"

#include "build_service/utf8.h"

namespace qh {

Response jsonError(int status, std::string_view message) {
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    std::string body = "{\"error\":";
    body += jsonQuote(message);
    body += "}\n";
    r.body = std::move(body);
    return r;
}

namespace {

// Bytes that jsonQuote copies as they are: printable ASCII other than the
// quote, the backslash and the three HTML-sensitive characters.
bool isPlain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

std::string jsonQuote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const unsigned char* run = p;  // start of bytes copied unchanged
    auto flush = [&] { out.append(reinterpret_cast<const char*>(run), size_t(p - run)); };
    while (p < end) {
        while (end - p >= 8) {
            const uint64_t w = utf8::load8(p);
            if (utf8::anyHighBit(w) | utf8::anyLess(w, 0x20) | utf8::anyEqual(w, '"') |
                utf8::anyEqual(w, '\\') | utf8::anyEqual(w, '<') | utf8::anyEqual(w, '>') |
                utf8::anyEqual(w, '&'))
                break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (isPlain(c)) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = utf8::sequenceLength(p, end);
            // U+2028 and U+2029 end a line in JavaScript source.
            const bool lineSeparator =
                n == 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
            if (n && !lineSeparator) {
                p += n;
                continue;
            }
            flush();
            if (lineSeparator) {
                out.append(p[2] == 0xA8 ? "\\u2028" : "\\u2029");
                p += 3;
            } else {
                out.append("\\ufffd");  // one per byte outside well-formed UTF-8
                ++p;
            }
            run = p;
            continue;
        }
        flush();
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default: {
                const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, sizeof esc);
            }
        }
        run = ++p;
    }
    flush();
    out.push_back('"');
    return out;
}

}  // namespace qh
