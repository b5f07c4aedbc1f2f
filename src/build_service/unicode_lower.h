#pragma once
// Lower-casing by the Unicode simple lower-case mapping: one code point to one
// code point, no locale rules.
#include <string>
#include <string_view>

namespace qh {

// Lower-cases well-formed UTF-8 text; bytes outside valid UTF-8 pass unchanged.
std::string toLowerSimple(std::string_view utf8);

}  // namespace qh
