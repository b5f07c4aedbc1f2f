#pragma once
// Calendar conversions of the system clock's seconds.
#include <ctime>

namespace qh {

// The broken-down local time of t in the system's time zone.
std::tm localCalendar(std::time_t t);

// The broken-down UTC time of t.
std::tm utcCalendar(std::time_t t);

// The seconds of a broken-down UTC time (fields out of range are carried).
std::time_t utcSeconds(const std::tm& utc);

}  // namespace qh
