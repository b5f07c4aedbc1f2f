#include "http/http_date.h"

#include <array>
#include <cstdio>

#include "http/header_text.h"
#include "platform/clock.h"

namespace qh {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads exactly n digits at pos; -1 when any of them is not a digit.
int digits(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return -1;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

int monthIndex(std::string_view s, size_t pos) {
    if (pos + 3 > s.size()) return -1;
    for (size_t m = 0; m < kMonths.size(); ++m)
        if (s.substr(pos, 3) == kMonths[m]) return int(m);
    return -1;
}

bool isOneOf(std::string_view word, const auto& names) {
    for (std::string_view n : names)
        if (word == n) return true;
    return false;
}

// "HH:MM:SS" at pos.
bool readTime(std::string_view s, size_t pos, std::tm& tm) {
    tm.tm_hour = digits(s, pos, 2);
    tm.tm_min = digits(s, pos + 3, 2);
    tm.tm_sec = digits(s, pos + 6, 2);
    return pos + 8 <= s.size() && s[pos + 2] == ':' && s[pos + 5] == ':' && tm.tm_hour >= 0 &&
           tm.tm_hour <= 23 && tm.tm_min >= 0 && tm.tm_min <= 59 && tm.tm_sec >= 0 &&
           tm.tm_sec <= 60;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool validDay(const std::tm& tm) {
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = tm.tm_year + 1900;
    int max = kDaysIn[tm.tm_mon] + (tm.tm_mon == 1 && isLeap(year) ? 1 : 0);
    return tm.tm_mday >= 1 && tm.tm_mday <= max;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool parseImfFixdate(std::string_view s, std::tm& tm) {
    if (s.size() != 29 || !isOneOf(s.substr(0, 3), kDays) || s.substr(3, 2) != ", " ||
        s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s.substr(25) != " GMT")
        return false;
    tm.tm_mday = digits(s, 5, 2);
    tm.tm_mon = monthIndex(s, 8);
    int year = digits(s, 12, 4);
    if (tm.tm_mon < 0 || year < 0 || !readTime(s, 17, tm)) return false;
    tm.tm_year = year - 1900;
    return true;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool parseRfc850(std::string_view s, std::tm& tm) {
    size_t comma = s.find(',');
    if (comma == std::string_view::npos || !isOneOf(s.substr(0, comma), kLongDays)) return false;
    std::string_view rest = s.substr(comma);
    if (rest.size() != 24 || rest[1] != ' ' || rest[4] != '-' || rest[8] != '-' ||
        rest[11] != ' ' || rest.substr(20) != " GMT")
        return false;
    tm.tm_mday = digits(rest, 2, 2);
    tm.tm_mon = monthIndex(rest, 5);
    int year = digits(rest, 9, 2);
    if (tm.tm_mon < 0 || year < 0 || !readTime(rest, 12, tm)) return false;
    // Two-digit years: 70 to 99 are the last century, the rest this one.
    tm.tm_year = year >= 70 ? year : year + 100;
    return true;
}

// "Sun Nov  6 08:49:37 1994"
bool parseAsctime(std::string_view s, std::tm& tm) {
    if (s.size() != 24 || !isOneOf(s.substr(0, 3), kDays) || s[3] != ' ' || s[7] != ' ' ||
        s[10] != ' ' || s[19] != ' ')
        return false;
    tm.tm_mon = monthIndex(s, 4);
    tm.tm_mday = s[8] == ' ' ? digits(s, 9, 1) : digits(s, 8, 2);
    int year = digits(s, 20, 4);
    if (tm.tm_mon < 0 || year < 0 || !readTime(s, 11, tm)) return false;
    tm.tm_year = year - 1900;
    return true;
}

}  // namespace

std::string formatHttpDate(std::time_t t) {
    const std::tm gmt = utcCalendar(t);
    char buf[40];
    // Written by hand so that the process's locale cannot change the names.
    int n = std::snprintf(buf, sizeof buf, "%.3s, %02d %.3s %04d %02d:%02d:%02d GMT",
                          kDays[gmt.tm_wday].data(), gmt.tm_mday, kMonths[gmt.tm_mon].data(),
                          gmt.tm_year + 1900, gmt.tm_hour, gmt.tm_min, gmt.tm_sec);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
    text = trimBlanks(text);
    std::tm tm{};
    if (!parseImfFixdate(text, tm) && !parseRfc850(text, tm) && !parseAsctime(text, tm))
        return std::nullopt;
    if (!validDay(tm)) return std::nullopt;
    if (tm.tm_sec == 60) tm.tm_sec = 59;  // a leap second compares as the second before
    return utcSeconds(tm);
}

}  // namespace qh
