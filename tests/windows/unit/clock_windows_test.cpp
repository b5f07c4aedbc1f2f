// The calendar conversions of the Windows clock unit and the dates built on them.
#include <gtest/gtest.h>

#include <regex>

#include "http/http_date.h"
#include "log.h"
#include "platform/clock.h"

namespace qh {
namespace {

TEST(WindowsClock, KnownUtcDates) {
    // Dates whose seconds are known independently, including the ones the C
    // runtime's own conversions refuse (before 1970, after 3000).
    struct Case {
        std::time_t t;
        int year, month, day, hour, minute, second, weekday;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4},           {784111777, 1994, 11, 6, 8, 49, 37, 0},
        {951782400, 2000, 2, 29, 0, 0, 0, 2},  {951868800, 2000, 3, 1, 0, 0, 0, 3},
        {1709164800, 2024, 2, 29, 0, 0, 0, 4}, {4102444799, 2099, 12, 31, 23, 59, 59, 4},
        {-1, 1969, 12, 31, 23, 59, 59, 3},     {-2208988800, 1900, 1, 1, 0, 0, 0, 1},
        {32503680000, 3000, 1, 1, 0, 0, 0, 3}, {-62135596800, 1, 1, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        std::tm tm = utcCalendar(c.t);
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.t;
        EXPECT_EQ(tm.tm_mon + 1, c.month) << c.t;
        EXPECT_EQ(tm.tm_mday, c.day) << c.t;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.t;
        EXPECT_EQ(tm.tm_min, c.minute) << c.t;
        EXPECT_EQ(tm.tm_sec, c.second) << c.t;
        EXPECT_EQ(tm.tm_wday, c.weekday) << c.t;
        EXPECT_EQ(utcSeconds(tm), c.t) << c.t;
    }
}

TEST(WindowsClock, EveryDayOfFiveCenturiesRoundTrips) {
    // Day after day: the calendar moves on by exactly one day each time and
    // converts back to the same seconds.
    std::tm prev = utcCalendar(-2208988800 - 86400);                  // 1899-12-31
    for (std::time_t t = -2208988800; t < 13569465600; t += 86400) {  // 1900 to 2400
        std::tm tm = utcCalendar(t + 3661);
        ASSERT_EQ(utcSeconds(tm), t + 3661);
        ASSERT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 3661);
        ASSERT_EQ(tm.tm_wday, (prev.tm_wday + 1) % 7) << t;
        bool nextDay = tm.tm_mday == prev.tm_mday + 1 && tm.tm_mon == prev.tm_mon;
        bool nextMonth = tm.tm_mday == 1 &&
                         (tm.tm_mon == prev.tm_mon + 1 ||
                          (tm.tm_mon == 0 && prev.tm_mon == 11 && tm.tm_year == prev.tm_year + 1));
        ASSERT_TRUE(nextDay || nextMonth) << t;
        prev = tm;
    }
}

TEST(WindowsClock, OutOfRangeFieldsCarry) {
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 13;   // February of the next year
    tm.tm_mday = 29;  // which has 29 days in 2024
    EXPECT_EQ(utcSeconds(tm), 1709164800);
    tm.tm_mon = 1;
    tm.tm_year = 2024 - 1900;
    tm.tm_mday = 30;  // 2024-03-01
    EXPECT_EQ(utcSeconds(tm), 1709164800 + 86400);
}

TEST(WindowsClock, HttpDatesAndLogEntries) {
    EXPECT_EQ(formatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(formatHttpDate(-1), "Wed, 31 Dec 1969 23:59:59 GMT");
    EXPECT_EQ(parseHttpDate("Mon, 01 Jan 1900 00:00:00 GMT"), std::time_t(-2208988800));

    // The log's stamp is the local time of the moment it was made.
    std::time_t before = std::time(nullptr);
    std::string entry = logEntry("消息");
    std::time_t after = std::time(nullptr);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        entry, m, std::regex(R"((\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) 消息\n)")))
        << entry;
    bool matches = false;
    for (std::time_t t = before; t <= after && !matches; ++t) {
        std::tm local = localCalendar(t);
        matches = std::stoi(m[1]) == local.tm_year + 1900 && std::stoi(m[2]) == local.tm_mon + 1 &&
                  std::stoi(m[3]) == local.tm_mday && std::stoi(m[4]) == local.tm_hour &&
                  std::stoi(m[5]) == local.tm_min && std::stoi(m[6]) == local.tm_sec;
    }
    EXPECT_TRUE(matches) << entry;
}

}  // namespace
}  // namespace qh
