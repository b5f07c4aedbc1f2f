#pragma once
// GBK (code page 936) to UTF-8, never failing: bytes that do not form a
// mapped code become U+FFFD, one per byte; 0x80 is the euro sign.
#include <string>
#include <string_view>

namespace qh {

std::string decodeGBK(std::string_view bytes);

// True when bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace qh
