#include "http/http_ranges.h"
#include "http/header_text.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qh {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A run of decimal digits; values past 2^64-1 saturate, which only ever makes
// a position lie further beyond the end.
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = unsigned(c - '0');
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    return v;
}

struct RangeItem {
    bool suffix = false;
    std::uint64_t first = 0, last = kMax;  // last = kMax for "first-"
};

std::optional<RangeItem> parseItem(std::string_view s) {
    size_t dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view a = s.substr(0, dash), b = s.substr(dash + 1);
    RangeItem item;
    if (a.empty()) {
        auto n = number(b);
        if (!n) return std::nullopt;
        item.suffix = true;
        item.first = *n;  // the suffix length
        return item;
    }
    auto first = number(a);
    if (!first) return std::nullopt;
    item.first = *first;
    if (!b.empty()) {
        auto last = number(b);
        if (!last || *last < *first) return std::nullopt;
        item.last = *last;
    }
    return item;
}

}  // namespace

RangePlan planRanges(std::string_view header, std::uint64_t size) {
    RangePlan whole;
    header = trimBlanks(header);
    size_t eq = header.find('=');
    if (eq == std::string_view::npos || !equalsNoCase(trimBlanks(header.substr(0, eq)), "bytes"))
        return whole;

    std::vector<RangeItem> items;
    std::string_view list = header.substr(eq + 1);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view text = trimBlanks(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (text.empty()) continue;  // empty list elements are allowed
        auto item = parseItem(text);
        if (!item) return whole;
        items.push_back(*item);
    }
    if (items.empty() || size == 0) return whole;

    RangePlan plan;
    plan.outcome = RangeOutcome::Partial;
    for (const RangeItem& item : items) {
        if (item.suffix) {
            if (item.first == 0) continue;
            std::uint64_t n = std::min(item.first, size);
            plan.ranges.push_back({size - n, n});
        } else {
            if (item.first >= size) continue;
            std::uint64_t last = std::min(item.last, size - 1);
            plan.ranges.push_back({item.first, last - item.first + 1});
        }
        if (plan.ranges.size() > kMaxRanges) return whole;
    }
    if (plan.ranges.empty()) {
        plan.outcome = RangeOutcome::Unsatisfiable;
        return plan;
    }
    if (plan.ranges.size() > 1) {
        std::vector<ByteRange> sorted = plan.ranges;
        std::sort(sorted.begin(), sorted.end(),
                  [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
        // Ranges that overlap would send some bytes twice; disjoint ones inside
        // the file never add up to more than the file.
        for (size_t i = 1; i < sorted.size(); ++i) {
            if (sorted[i].start < sorted[i - 1].start + sorted[i - 1].length) return whole;
        }
    }
    return plan;
}

std::string contentRange(const ByteRange& range, std::uint64_t size) {
    return "bytes " + std::to_string(range.start) + "-" +
           std::to_string(range.start + range.length - 1) + "/" + std::to_string(size);
}

}  // namespace qh
