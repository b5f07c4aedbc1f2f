#include "log.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/log_sink.h"

namespace qh {
namespace {

std::mutex logMutex;
int logFd = 2;

void appendArg(std::string& out, const LogArg& arg) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                out.append(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.append(fmt::format("{}", v));
            } else if constexpr (std::is_same_v<T, MaybeError>) {
                out.append(v ? std::string_view(v->message) : std::string_view("<nil>"));
            } else {
                out.push_back('[');
                for (size_t i = 0; i < v->size(); ++i) {
                    if (i) out.push_back(' ');
                    out.append((*v)[i]);
                }
                out.push_back(']');
            }
        },
        arg.value);
}

}  // namespace

std::string formatLog(std::string_view format, std::initializer_list<LogArg> args) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out.push_back(c);
            continue;
        }
        char verb = format[i + 1];
        if (verb == '%') {
            out.push_back('%');
            ++i;
        } else if (verb == 's' || verb == 'd' || verb == 'v') {
            if (next != args.end()) {
                appendArg(out, *next++);
            } else {
                out.append("%!").push_back(verb);
                out.append("(MISSING)");
            }
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string logEntry(std::string_view message) {
    std::time_t now = std::time(nullptr);
    const std::tm local = localCalendar(now);
    std::string entry =
        fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    entry.append(message);
    if (entry.back() != '\n') entry.push_back('\n');
    return entry;
}

void logLine(std::string_view message) {
    std::string entry = logEntry(message);
    // The lock keeps other entries out while this one is written.
    std::lock_guard lock(logMutex);
    writeLogEntry(logFd, entry);
}

void logf(std::string_view format, std::initializer_list<LogArg> args) {
    logLine(formatLog(format, args));
}

void logFatal(std::string_view message) {
    logLine(message);
    std::_Exit(1);
}

int setLogFd(int fd) {
    std::lock_guard lock(logMutex);
    int old = logFd;
    logFd = fd;
    return old;
}

}  // namespace qh
