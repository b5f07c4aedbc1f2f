#pragma once
// The test server's console as kept now, one line after another, for the
// tests' messages and checks.
#include <chrono>
#include <string>

#include "test_server/test_server.h"

namespace qh::test {

inline std::string keptConsole(TestServer& server) {
    ConsoleCursor cursor;
    std::string text;
    for (;;) {
        ConsoleUpdate u = waitForConsole(server, cursor, std::chrono::milliseconds(0));
        for (const ConsoleLine& line : u.lines) text += line.text + "\n";
        if (u.lines.empty()) return text;
    }
}

}  // namespace qh::test
