// Writes the GBK table of the platform it is built for, one line per
// two-byte code: "LLTT XXXX" (lead and trail byte, then the code point in
// hex, or "-" when unmapped). Built for Linux, it gives the reference the
// Windows table is compared with.
#include <cstdio>

#include "platform/gbk_table.h"

int main() {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            auto cp = qh::gbkPairToCodePoint((unsigned char)lead, (unsigned char)trail);
            if (cp)
                std::printf("%02X%02X %04X\n", lead, trail, unsigned(*cp));
            else
                std::printf("%02X%02X -\n", lead, trail);
        }
    }
    return 0;
}
