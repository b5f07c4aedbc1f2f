#pragma once
// The process-wide logger: one entry per call, "YYYY/MM/DD HH:MM:SS message",
// local time, written to standard error in a single write under a lock.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"

namespace qh {

// One argument of a log format. %s takes a text, %d a whole number, %v an
// error (a missing one prints "<nil>"), a list of texts ("[a b]") or a text.
struct LogArg {
    std::variant<std::string_view, std::int64_t, MaybeError, const std::vector<std::string>*> value;

    LogArg(std::string_view s) : value(s) {}
    LogArg(const std::string& s) : value(std::string_view(s)) {}
    LogArg(const char* s) : value(std::string_view(s)) {}
    LogArg(int n) : value(std::int64_t(n)) {}
    LogArg(long n) : value(std::int64_t(n)) {}
    LogArg(long long n) : value(std::int64_t(n)) {}
    LogArg(unsigned n) : value(std::int64_t(n)) {}
    LogArg(unsigned long n) : value(std::int64_t(n)) {}
    LogArg(unsigned long long n) : value(std::int64_t(n)) {}
    LogArg(const MaybeError& e) : value(e) {}
    LogArg(const Error& e) : value(MaybeError(e)) {}
    LogArg(const std::vector<std::string>& list) : value(&list) {}
};

// Fills the placeholders %s, %d and %v of a log format; "%%" is a percent sign.
std::string formatLog(std::string_view format, std::initializer_list<LogArg> args);

// Prepends the local date and time and appends a line feed unless present.
std::string logEntry(std::string_view message);

// Writes one entry.
void logLine(std::string_view message);
void logf(std::string_view format, std::initializer_list<LogArg> args);

// Writes one entry, then ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view message);

// Redirects the logger to another file descriptor (tests); returns the previous one.
int setLogFd(int fd);

}  // namespace qh
