#pragma once
// HTTP dates: the preferred IMF-fixdate form for writing; the two obsolete
// forms (RFC 850 and asctime) are accepted too when reading.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// "Sun, 06 Nov 1994 08:49:37 GMT" for the given seconds since the epoch.
std::string formatHttpDate(std::time_t t);

// Seconds since the epoch, or nothing when text is not a valid HTTP date.
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace qh
