#pragma once
// Small pieces of header-value text handling shared by the HTTP units.
#include <string_view>

namespace qh {

// Optional white space of a header value: blank or tab.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Equal but for the letter case of ASCII letters: header names and the
// protocol's own words, never the locale's idea of case.
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

inline std::string_view trimBlanks(std::string_view v) {
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
    return v;
}

}  // namespace qh
