#include "http/local_names.h"

namespace qh {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool equalsUpper(std::string_view s, std::string_view upperWord) {
    if (s.size() != upperWord.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (upper(s[i]) != upperWord[i]) return false;
    return true;
}

// Windows opens a device for these names, whatever the extension, and
// ignores blanks before the extension.
bool isReservedDeviceName(std::string_view element) {
    std::string_view base = element.substr(0, element.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view word : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsUpper(base, word)) return true;
    if (base.size() < 4) return false;
    std::string_view stem = base.substr(0, 3);
    if (!equalsUpper(stem, "COM") && !equalsUpper(stem, "LPT")) return false;
    std::string_view digit = base.substr(3);
    // COM0 to COM9, and the superscript digits one to three (in UTF-8).
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool isPlainLocalName(std::string_view element) {
    if (element.empty() || element == "." || element == "..") return false;
    if (element.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return false;
    return !isReservedDeviceName(element);
}

bool isPlainLocalPath(std::string_view path) {
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view element = path.substr(0, slash);
        if (!element.empty() && !isPlainLocalName(element)) return false;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return true;
}

}  // namespace qh
