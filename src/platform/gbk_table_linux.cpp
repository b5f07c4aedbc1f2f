#include "platform/gbk_table.h"

#include <iconv.h>

#include <array>

namespace qh {
namespace {

constexpr unsigned kTrails = 0xFF - 0x40;  // trail bytes 0x40..0xFE, 0x7F left unused

// All two-byte codes, converted once with glibc's "GBK" converter (which maps
// 0x80 to the euro sign and produces no Private Use Area characters). An
// entry of 0 means unmapped; no GBK code stands for U+0000.
using Table = std::array<char16_t, 0x7E * kTrails>;

char32_t convertPair(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {char(lead), char(trail)};
    unsigned char out[16];
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == size_t(-1) || inLeft != 0) return 0;
    if (sizeof out - outLeft != 4) return 0;  // exactly one character expected
    const char32_t cp =
        char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
    const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (privateUse || surrogate || cp > 0xFFFF) return 0;
    return cp;
}

Table buildTable() {
    Table table{};
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == iconv_t(-1)) return table;  // no converter: every code decodes to U+FFFD
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            table[(lead - 0x81) * kTrails + (trail - 0x40)] =
                char16_t(convertPair(cd, (unsigned char)lead, (unsigned char)trail));
        }
    }
    iconv_close(cd);
    return table;
}

}  // namespace

std::optional<char32_t> gbkPairToCodePoint(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F)
        return std::nullopt;
    // Built on first use; the iconv handle lives only while the table is built.
    static const Table table = buildTable();
    const char16_t cp = table[(lead - 0x81) * kTrails + (trail - 0x40)];
    if (cp == 0) return std::nullopt;
    return char32_t(cp);
}

}  // namespace qh
