#pragma once
// The platform's GBK (code page 936) table for two-byte codes.
#include <optional>

namespace qh {

// The Unicode character of one two-byte GBK code (lead 0x81 to 0xFE, trail
// 0x40 to 0x7E or 0x80 to 0xFE), or nothing when the table leaves the code
// unmapped. Never a Private Use Area character. Safe to call from any thread.
std::optional<char32_t> gbkPairToCodePoint(unsigned char lead, unsigned char trail);

}  // namespace qh
