#include "test_server/console_lines.h"

#include "build_service/utf8.h"

namespace qh {
namespace {

// The line with invalid UTF-8 replaced, cut at kMaxConsoleLine bytes.
std::string cleanLine(std::string_view raw, bool& cut) {
    std::string out;
    cut = false;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = p + raw.size();
    while (p < end) {
        size_t n = utf8::sequenceLength(p, end);
        std::string_view piece =
            n ? std::string_view(reinterpret_cast<const char*>(p), n) : utf8::kReplacement;
        if (out.size() + piece.size() > kMaxConsoleLine) {
            cut = true;
            break;
        }
        out += piece;
        p += n ? n : 1;
    }
    return out;
}

void emit(LineSplitter& s, std::vector<std::string>& lines) {
    bool cut = false;
    std::string line = cleanLine(s.pending, cut);
    s.pending.clear();
    if (cut) line += kCutMark;
    lines.push_back(std::move(line));
}

}  // namespace

void feedLines(LineSplitter& s, std::string_view bytes, std::vector<std::string>& lines) {
    // Room for one whole character past the limit, so that the cut falls at a
    // character's end.
    constexpr size_t kHold = kMaxConsoleLine + 4;
    for (char c : bytes) {
        if (c == '\n') {
            if (s.cutting) {
                s.cutting = false;
                s.pending.clear();
            } else {
                emit(s, lines);
            }
            continue;
        }
        if (s.cutting || c == '\r') continue;
        s.pending += c;
        if (s.pending.size() >= kHold) {
            // Too long: shown now, cut, and the rest of the line dropped.
            emit(s, lines);
            s.cutting = true;
        }
    }
}

std::string finishLines(LineSplitter& s) {
    if (s.pending.empty()) return "";
    std::vector<std::string> lines;
    emit(s, lines);
    return lines.front();
}

void appendConsoleLine(ConsoleLog& log, std::string text) {
    log.lines.push_back({log.nextNumber++, std::move(text)});
    while (log.lines.size() > log.capacity) log.lines.pop_front();
}

std::vector<ConsoleLine> consoleLinesAfter(const ConsoleLog& log, std::uint64_t after) {
    std::vector<ConsoleLine> out;
    if (log.lines.empty() || log.lines.back().number <= after) return out;
    // Numbers are consecutive: the first wanted line's place follows from them.
    const std::uint64_t first = log.lines.front().number;
    size_t from = after < first ? 0 : size_t(after - first + 1);
    out.assign(log.lines.begin() + long(from), log.lines.end());
    return out;
}

std::string withoutAnsi(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\x1b') {
            out += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '[') {
            // CSI: parameters and intermediates up to a final byte @ to ~.
            size_t j = i + 2;
            while (j < line.size() && !(line[j] >= '@' && line[j] <= '~')) ++j;
            i = j;
        } else {
            // Intermediate bytes, then one final byte ("ESC ( B", "ESC 7").
            size_t j = i + 1;
            while (j < line.size() && line[j] >= ' ' && line[j] <= '/') ++j;
            i = j;
        }
    }
    return out;
}

ConsoleSign consoleSign(std::string_view raw) {
    const std::string line = withoutAnsi(raw);
    if (line.find("---- Minecraft Crash Report ----") != std::string::npos)
        return ConsoleSign::CrashReport;
    // "[12:00:00 INFO]: Done (3.210s)! For help, type "help"" (older servers add
    // " or "?"").
    size_t done = line.find("Done (");
    if (done != std::string::npos &&
        line.find(")! For help, type \"help\"", done) != std::string::npos)
        return ConsoleSign::Ready;
    if (line.find("**** FAILED TO BIND TO PORT!") != std::string::npos)
        return ConsoleSign::BindFailed;
    if (line.find("You need to agree to the EULA in order to run the server") != std::string::npos)
        return ConsoleSign::EulaRefused;
    return ConsoleSign::None;
}

}  // namespace qh
