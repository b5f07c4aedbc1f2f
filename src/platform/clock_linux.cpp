#include "platform/clock.h"

namespace qh {

std::tm localCalendar(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::tm utcCalendar(std::time_t t) {
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

std::time_t utcSeconds(const std::tm& utc) {
    std::tm copy = utc;
    return timegm(&copy);
}

}  // namespace qh
