#include "http/http_date.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

// 784111777 is Sun, 06 Nov 1994 08:49:37 GMT, the example date of HTTP.
constexpr std::time_t kExample = 784111777;

TEST(HttpDate, FormatsImfFixdate) {
    EXPECT_EQ(formatHttpDate(kExample), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(formatHttpDate(1709164800), "Thu, 29 Feb 2024 00:00:00 GMT");
}

TEST(HttpDate, ParsesTheThreeForms) {
    struct Case {
        const char* text;
        std::time_t want;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kExample},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kExample},
        {"Sun Nov  6 08:49:37 1994", kExample},
        {"  Sun, 06 Nov 1994 08:49:37 GMT\t", kExample},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
        {"Friday, 01-Jan-21 00:00:00 GMT", 1609459200},
        {"Sat Jan 30 12:00:00 2021", 1612008000},
    };
    for (const auto& c : cases) {
        auto got = parseHttpDate(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(HttpDate, RejectsMalformedDates) {
    for (const char* text : {
             "",
             "yesterday",
             "Sun, 06 Nov 1994 08:49:37 UTC",
             "Sun, 06 Nov 1994 08:49:37",
             "Sun, 6 Nov 1994 08:49:37 GMT",
             "Sun, 06 nov 1994 08:49:37 GMT",
             "Xyz, 06 Nov 1994 08:49:37 GMT",
             "Sun, 31 Nov 1994 08:49:37 GMT",
             "Thu, 29 Feb 2023 00:00:00 GMT",
             "Sun, 06 Nov 1994 24:00:00 GMT",
             "Sun, 06 Nov 1994 08:60:00 GMT",
             "Sun, 06 Nov 19a4 08:49:37 GMT",
             "Sunday, 06-Nov-1994 08:49:37 GMT",
             "Sun Nov 6 08:49:37 1994",
             "1994-11-06T08:49:37Z",
         }) {
        EXPECT_FALSE(parseHttpDate(text).has_value()) << text;
    }
}

TEST(HttpDate, ParsingWhatWasFormattedGivesTheSameTime) {
    for (std::time_t t :
         {std::time_t(0), kExample, std::time_t(1700000000), std::time_t(4102444799)}) {
        EXPECT_EQ(parseHttpDate(formatHttpDate(t)), t);
    }
}

}  // namespace
}  // namespace qh
