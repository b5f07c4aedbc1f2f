#include "build_service/gbk.h"

#include "build_service/utf8.h"
#include "platform/gbk_table.h"

namespace qh {

std::string decodeGBK(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    std::string out;
    // A two-byte code becomes at most three bytes, so this is enough for any
    // text without invalid bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    while (p < end) {
        const unsigned char* ascii = utf8::skipAscii(p, end);
        out.append(reinterpret_cast<const char*>(p), size_t(ascii - p));
        p = ascii;
        if (p == end) break;
        const unsigned char c = *p;
        if (c == 0x80) {
            out.append("\xE2\x82\xAC");  // the euro sign
            ++p;
            continue;
        }
        if (c == 0xFF || end - p < 2) {
            out.append(utf8::kReplacement);
            ++p;
            continue;
        }
        const unsigned char t = p[1];
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
            // A well-formed code uses both bytes, mapped or not.
            if (auto cp = gbkPairToCodePoint(c, t))
                utf8::append(out, *cp);
            else
                out.append(utf8::kReplacement);
            p += 2;
        } else {
            // The lead byte alone is bad; the next byte is decoded on its own.
            out.append(utf8::kReplacement);
            ++p;
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    for (;;) {
        p = utf8::skipAscii(p, end);
        if (p == end) return true;
        const size_t n = utf8::sequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
}

}  // namespace qh
