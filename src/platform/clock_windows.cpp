#include "platform/clock.h"

#include <cstdint>

namespace qh {
namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1 to 12). The C runtime's own conversions refuse times before 1970
// and after 3000; this one has no such limits.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

}  // namespace

std::tm localCalendar(std::time_t t) {
    std::tm out{};
    if (localtime_s(&out, &t) != 0) out = utcCalendar(t);
    return out;
}

std::tm utcCalendar(std::time_t t) {
    std::int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::tm out{};
    out.tm_hour = int(secs / 3600);
    out.tm_min = int(secs / 60 % 60);
    out.tm_sec = int(secs % 60);
    out.tm_wday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // The inverse of daysFromCivil.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = std::int64_t(yoe) + era * 400 + (m <= 2);
    out.tm_year = int(y - 1900);
    out.tm_mon = int(m - 1);
    out.tm_mday = int(d);
    out.tm_yday = int(days - daysFromCivil(y, 1, 1));
    return out;
}

std::time_t utcSeconds(const std::tm& utc) {
    // Months outside 0..11 carry into the year; the other fields carry by
    // plain arithmetic.
    std::int64_t year = std::int64_t(utc.tm_year) + 1900 + utc.tm_mon / 12;
    int mon = utc.tm_mon % 12;
    if (mon < 0) {
        mon += 12;
        --year;
    }
    const std::int64_t days = daysFromCivil(year, unsigned(mon + 1), 1) + utc.tm_mday - 1;
    return std::time_t(days * 86400 + std::int64_t(utc.tm_hour) * 3600 +
                       std::int64_t(utc.tm_min) * 60 + utc.tm_sec);
}

}  // namespace qh
