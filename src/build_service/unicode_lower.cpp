#include "build_service/unicode_lower.h"

#include <algorithm>
#include <iterator>

#include "ascii.h"
#include "build_service/utf8.h"

namespace qh {
namespace {

struct LowerPair {
    char32_t from, to;
};

constexpr LowerPair kLower[] = {
#include "build_service/unicode_lower_table.inc"
};

// The Unicode simple lower-case mapping of one code point.
char32_t simpleLower(char32_t cp) {
    if (cp < 0x80) return char32_t(asciiLower(char(cp)));
    auto it = std::lower_bound(std::begin(kLower), std::end(kLower), cp,
                               [](const LowerPair& p, char32_t v) { return p.from < v; });
    return (it != std::end(kLower) && it->from == cp) ? it->to : cp;
}

}  // namespace

std::string toLowerSimple(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const size_t n = utf8::sequenceLength(p, end);
        if (n == 0) {  // not UTF-8: the byte is kept as it is
            out.push_back(char(*p++));
            continue;
        }
        utf8::append(out, simpleLower(utf8::decode(p, n)));
        p += n;
    }
    return out;
}

}  // namespace qh
