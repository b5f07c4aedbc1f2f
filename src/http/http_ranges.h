#pragma once
// Byte-range requests: reading a Range header against a file size and
// deciding between the whole file, a partial answer and 416.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

enum class RangeOutcome {
    Whole,          // ignore the header: answer 200 with the whole file
    Partial,        // answer 206 with the ranges, in the order asked for
    Unsatisfiable,  // answer 416
};

struct RangePlan {
    RangeOutcome outcome = RangeOutcome::Whole;
    std::vector<ByteRange> ranges;
};

// At most this many ranges are served in one answer; more get the whole file.
inline constexpr size_t kMaxRanges = 64;

// Plans the answer to "Range: header" for a file of size bytes. A header in
// another unit or with a syntax error is ignored, and so is one on an empty
// file. Ranges past the end are dropped; when none is left the answer is
// 416. Overlapping ranges, more than kMaxRanges, or ranges that together ask
// for more than the file holds get the whole file.
RangePlan planRanges(std::string_view header, std::uint64_t size);

// "bytes FIRST-LAST/SIZE"
std::string contentRange(const ByteRange& range, std::uint64_t size);

}  // namespace qh
