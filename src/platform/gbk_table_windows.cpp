#include "platform/gbk_table.h"
#include "platform/windows/wide.h"

namespace qh {

std::optional<char32_t> gbkPairToCodePoint(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F)
        return std::nullopt;
    // The system's code page 936 converter; a code it does not map fails
    // the conversion (MB_ERR_INVALID_CHARS) instead of giving a default.
    const char in[2] = {char(lead), char(trail)};
    wchar_t out[2];
    int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 2);
    if (n != 1) return std::nullopt;
    const char32_t cp = out[0];
    // The user-defined areas map to the Private Use Area: left unmapped, as
    // on every platform.
    if (cp >= 0xE000 && cp <= 0xF8FF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
    return cp;
}

}  // namespace qh
