// The console as kept: output cut into lines, the scrollback, ANSI escapes,
// and what a line tells about the server.
#include <gtest/gtest.h>

#include "test_server/console_lines.h"

namespace qh {
namespace {

std::vector<std::string> split(const std::vector<std::string>& feeds, std::string* rest = nullptr) {
    LineSplitter s;
    std::vector<std::string> lines;
    for (const std::string& f : feeds) feedLines(s, f, lines);
    std::string last = finishLines(s);
    if (rest)
        *rest = last;
    else if (!last.empty())
        lines.push_back(last);
    return lines;
}

TEST(ConsoleLines, OutputIsCutIntoLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split({"a\nb\n"}), (Lines{"a", "b"}));
    EXPECT_EQ(split({"a", "b\nc", "d\n"}), (Lines{"ab", "cd"})) << "across reads";
    EXPECT_EQ(split({"win\r\ndows\r\n"}), (Lines{"win", "dows"}));
    EXPECT_EQ(split({"\n\n"}), (Lines{"", ""}));
    std::string rest;
    EXPECT_EQ(split({"done\nunfinished"}, &rest), (Lines{"done"}));
    EXPECT_EQ(rest, "unfinished");
    // A character split between two reads stays whole.
    EXPECT_EQ(split({"\xE4\xBD", "\xA0\xE5\xA5\xBD\n"}), (Lines{"你好"}));
    EXPECT_EQ(split({"bad \xFF\xC0 bytes\n"}), (Lines{"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"}));
}

TEST(ConsoleLines, LongLinesAreCutAtACharactersEnd) {
    const std::string mark = kCutMark;
    // Exactly the limit: kept whole.
    std::string exact(kMaxConsoleLine, 'x');
    EXPECT_EQ(split({exact + "\nnext\n"}), (std::vector<std::string>{exact, "next"}));
    // A megabyte in one line, fed in pieces: cut, the rest dropped, the next line whole.
    std::vector<std::string> feeds(64, std::string(16384, 'y'));
    feeds.push_back("\nafter\n");
    std::vector<std::string> lines = split(feeds);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kMaxConsoleLine, 'y') + mark);
    EXPECT_EQ(lines[1], "after");
    // Three-byte characters across the limit: no half character.
    std::string wide;
    while (wide.size() < kMaxConsoleLine + 10) wide += "字";
    lines = split({wide + "\n"});
    ASSERT_EQ(lines.size(), 1u);
    const std::string kept = lines[0].substr(0, lines[0].size() - mark.size());
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_LE(kept.size(), kMaxConsoleLine);
    EXPECT_GT(kept.size(), kMaxConsoleLine - 3);
    EXPECT_TRUE(lines[0].ends_with(mark));
}

TEST(ConsoleLines, TheScrollbackKeepsTheLastLinesWithGrowingNumbers) {
    ConsoleLog log;
    log.capacity = 3;
    for (int i = 1; i <= 5; ++i) appendConsoleLine(log, "line " + std::to_string(i));
    std::vector<ConsoleLine> all = consoleLinesAfter(log, 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].number, 3u);
    EXPECT_EQ(all[0].text, "line 3");
    EXPECT_EQ(all[2].number, 5u);
    EXPECT_EQ(consoleLinesAfter(log, 4).size(), 1u);
    EXPECT_EQ(consoleLinesAfter(log, 5).size(), 0u);
    EXPECT_EQ(consoleLinesAfter(log, 99).size(), 0u);
    EXPECT_EQ(consoleLinesAfter(log, 1).size(), 3u) << "lines dropped meanwhile are gone";
    log.lines.clear();  // a new run: numbers go on
    appendConsoleLine(log, "new");
    ASSERT_EQ(consoleLinesAfter(log, 0).size(), 1u);
    EXPECT_EQ(consoleLinesAfter(log, 0)[0].number, 6u);
}

TEST(ConsoleLines, WhatALineTellsAboutTheServer) {
    struct Case {
        const char* line;
        ConsoleSign sign;
    };
    const Case cases[] = {
        {"[12:00:00 INFO]: Done (3.210s)! For help, type \"help\"", ConsoleSign::Ready},
        {"[12:00:00 INFO]: Done (12.5s)! For help, type \"help\" or \"?\"", ConsoleSign::Ready},
        {"\x1b[0;37m[12:00:00 INFO]: \x1b[mDone (1.0s)! For help, type \"help\"\x1b[m",
         ConsoleSign::Ready},
        {"[12:00:00 INFO]: [Plugin] Done (with it)! For help, type help", ConsoleSign::None},
        {"[12:00:00 INFO]: <Steve> Done", ConsoleSign::None},
        {"---- Minecraft Crash Report ----", ConsoleSign::CrashReport},
        {"[12:00:00 WARN]: **** FAILED TO BIND TO PORT!", ConsoleSign::BindFailed},
        {"[12:00:00 INFO]: You need to agree to the EULA in order to run the server. Go to "
         "eula.txt for more info.",
         ConsoleSign::EulaRefused},
        {"", ConsoleSign::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(consoleSign(c.line), c.sign);
    }
    EXPECT_EQ(withoutAnsi("\x1b[0;32;1mgreen\x1b[m and \x1b(Bplain"), "green and plain");
    EXPECT_EQ(withoutAnsi("cut \x1b[31"), "cut ");
}

}  // namespace
}  // namespace qh
