#pragma once
// ASCII letter case, for the protocol's own words, names and system texts:
// never the locale's idea of case.
#include <string>
#include <string_view>

namespace qh {

inline bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

inline char asciiLower(char c) {
    return isAsciiUpper(c) ? char(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Equal but for the letter case of ASCII letters.
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// A system message with its first letter in lower case ("permission
// denied"), unless that letter starts an acronym ("TLS ...").
inline std::string lowerFirst(std::string text) {
    if (text.size() >= 2 && isAsciiUpper(text[0]) && !isAsciiUpper(text[1]))
        text[0] = asciiLower(text[0]);
    return text;
}

}  // namespace qh
