#pragma once
// Small pieces of header-value text handling shared by the HTTP units.
#include <string_view>

#include "ascii.h"

namespace qh {

// Optional white space of a header value: blank or tab.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view trimBlanks(std::string_view v) {
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
    return v;
}

}  // namespace qh
