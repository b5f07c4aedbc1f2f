#pragma once
// The test server's console as Quillhaven keeps it: the server's output cut
// into lines, the last few thousand kept, each with a number that only grows
// (so a client that comes back can ask for what it missed), and what a line
// says about the server's state.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

// Longer lines are cut here (at a character's end) and marked.
inline constexpr size_t kMaxConsoleLine = 4096;
// What a cut line ends with.
inline constexpr char kCutMark[] = " …[已截断]";

// Cuts a stream of output bytes into lines: "\n" ends a line, "\r" is
// dropped, invalid UTF-8 becomes U+FFFD, and a line longer than
// kMaxConsoleLine is cut and its rest dropped up to its end. Bytes of an
// unfinished line wait for the next feed.
struct LineSplitter {
    std::string pending;
    bool cutting = false;  // the current line was cut; its rest is dropped
};
void feedLines(LineSplitter& s, std::string_view bytes, std::vector<std::string>& lines);
// The unfinished last line, once the stream has ended ("" when there is none).
std::string finishLines(LineSplitter& s);

struct ConsoleLine {
    std::uint64_t number = 0;
    std::string text;
};

struct ConsoleLog {
    std::deque<ConsoleLine> lines;
    std::uint64_t nextNumber = 1;
    size_t capacity = 5000;
};

void appendConsoleLine(ConsoleLog& log, std::string text);
// The lines kept whose number is above after, oldest first.
std::vector<ConsoleLine> consoleLinesAfter(const ConsoleLog& log, std::uint64_t after);

// The text without ANSI escape sequences (colours, cursor moves).
std::string withoutAnsi(std::string_view line);

enum class ConsoleSign {
    None,
    Ready,        // Done (1.234s)! For help, type "help"
    CrashReport,  // ---- Minecraft Crash Report ----
    BindFailed,   // **** FAILED TO BIND TO PORT!
    EulaRefused,  // You need to agree to the EULA in order to run the server.
};

// What a line (ANSI escapes removed first) tells about the server.
ConsoleSign consoleSign(std::string_view line);

}  // namespace qh
