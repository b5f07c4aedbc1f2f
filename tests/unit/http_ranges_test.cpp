#include "http/http_ranges.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

struct Case {
    const char* header;
    std::uint64_t size;
    RangeOutcome outcome;
    std::vector<ByteRange> ranges;
};

std::string show(RangeOutcome o) {
    switch (o) {
        case RangeOutcome::Whole:
            return "Whole";
        case RangeOutcome::Partial:
            return "Partial";
        case RangeOutcome::Unsatisfiable:
            return "Unsatisfiable";
    }
    return "?";
}

TEST(Ranges, PlanAnswers) {
    using enum RangeOutcome;
    const Case cases[] = {
        // single ranges
        {"bytes=0-9", 100, Partial, {{0, 10}}},
        {"bytes=10-", 100, Partial, {{10, 90}}},
        {"bytes=-10", 100, Partial, {{90, 10}}},
        {"bytes=-500", 100, Partial, {{0, 100}}},
        {"bytes=90-200", 100, Partial, {{90, 10}}},
        {"bytes=99-99", 100, Partial, {{99, 1}}},
        {"bytes=0-99999999999999999999999", 100, Partial, {{0, 100}}},
        {" bytes = 5-6 ", 100, Partial, {{5, 2}}},
        {"BYTES=1-1", 100, Partial, {{1, 1}}},
        // several ranges, in the order asked for
        {"bytes=0-0,-1", 100, Partial, {{0, 1}, {99, 1}}},
        {"bytes=50-59, 10-19", 100, Partial, {{50, 10}, {10, 10}}},
        {"bytes=0-9,10-19", 100, Partial, {{0, 10}, {10, 10}}},
        {"bytes=0-9,,20-29,", 100, Partial, {{0, 10}, {20, 10}}},
        // a range past the end is dropped, the rest served
        {"bytes=0-4,200-300", 100, Partial, {{0, 5}}},
        // unsatisfiable
        {"bytes=100-", 100, Unsatisfiable, {}},
        {"bytes=100-200,300-", 100, Unsatisfiable, {}},
        {"bytes=-0", 100, Unsatisfiable, {}},
        {"bytes=99999999999999999999999-", 100, Unsatisfiable, {}},
        // overlapping ranges get the whole file
        {"bytes=0-50,40-60", 100, Whole, {}},
        {"bytes=40-60,0-50", 100, Whole, {}},
        {"bytes=0-,-1", 100, Whole, {}},
        {"bytes=5-5,5-5", 100, Whole, {}},
        // syntax errors and other units are ignored
        {"bytes=", 100, Whole, {}},
        {"bytes=,", 100, Whole, {}},
        {"bytes=5", 100, Whole, {}},
        {"bytes=a-b", 100, Whole, {}},
        {"bytes=9-5", 100, Whole, {}},
        {"bytes=-", 100, Whole, {}},
        {"bytes=+1-2", 100, Whole, {}},
        {"bytes=1 -2", 100, Whole, {}},
        {"bytes=0-1,x", 100, Whole, {}},
        {"bytes 0-1", 100, Whole, {}},
        {"items=0-1", 100, Whole, {}},
        {"", 100, Whole, {}},
        // an empty file is always sent whole
        {"bytes=0-", 0, Whole, {}},
        {"bytes=-5", 0, Whole, {}},
    };
    for (const Case& c : cases) {
        RangePlan plan = planRanges(c.header, c.size);
        EXPECT_EQ(show(plan.outcome), show(c.outcome)) << c.header;
        if (c.outcome == Partial) {
            EXPECT_EQ(plan.ranges, c.ranges) << c.header;
        }
    }
}

TEST(Ranges, TooManyRangesGetTheWholeFile) {
    auto header = [](size_t count) {
        std::string h = "bytes=";
        for (size_t i = 0; i < count; ++i)
            h += (i ? "," : "") + std::to_string(i * 2) + "-" + std::to_string(i * 2);
        return h;
    };
    RangePlan atLimit = planRanges(header(kMaxRanges), 1000);
    EXPECT_EQ(show(atLimit.outcome), "Partial");
    EXPECT_EQ(atLimit.ranges.size(), kMaxRanges);
    EXPECT_EQ(show(planRanges(header(kMaxRanges + 1), 1000).outcome), "Whole");
}

TEST(Ranges, ContentRangeNamesFirstAndLastByte) {
    EXPECT_EQ(contentRange({0, 10}, 100), "bytes 0-9/100");
    EXPECT_EQ(contentRange({99, 1}, 100), "bytes 99-99/100");
}

}  // namespace
}  // namespace qh
