#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "log.h"
#include "test_support.h"

namespace qh {
namespace {

TEST(FormatLog, Placeholders) {
    std::vector<std::string> none, two{"a.jar", "b.jar"};
    struct Case {
        std::string got, want;
    } cases[] = {
        {formatLog("目录: %s", {"/opt/qh"}), "目录: /opt/qh"},
        {formatLog("%s (%d bytes)", {"x.jar", 1234}), "x.jar (1234 bytes)"},
        {formatLog("错误: %v", {MaybeError{}}), "错误: <nil>"},
        {formatLog("错误: %v", {Error{"exit status 1"}}), "错误: exit status 1"},
        {formatLog("列表: %v", {none}), "列表: []"},
        {formatLog("列表: %v", {two}), "列表: [a.jar b.jar]"},
        {formatLog("100%% %s", {"done"}), "100% done"},
        {formatLog("a %s\nb", {"line1\nline2"}), "a line1\nline2\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LogEntry, DateTimePrefixAndSingleLineFeed) {
    std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} hello\n)");
    EXPECT_TRUE(std::regex_match(logEntry("hello"), shape)) << logEntry("hello");
    EXPECT_TRUE(std::regex_match(logEntry("hello\n"), shape)) << "no doubled line feed";
    std::string multi = logEntry("out:\nline2");
    EXPECT_EQ(multi.substr(20), "out:\nline2\n");
}

// Many threads log at once into one pipe, with entries larger than the pipe
// holds, so that each write is taken in parts; every entry must arrive whole.
TEST(Logger, ConcurrentEntriesNeverMix) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::string all;
    std::thread reader([&] {
        char buf[65536];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;)
            if (n > 0) all.append(buf, size_t(n));
    });
    int old = setLogFd(fds[1]);
    constexpr int kThreads = 8, kEntries = 20;
    const std::string payload(100000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) logf("t%d %s end", {t, payload});
        });
    for (auto& th : threads) th.join();
    setLogFd(old);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} t\d )");
    const std::string tail = payload + " end";
    size_t count = 0, pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        std::string_view entry(all.data() + pos, nl - pos);
        constexpr size_t kHead = 23;  // "YYYY/MM/DD HH:MM:SS tN "
        ASSERT_GE(entry.size(), kHead) << "entry " << count;
        EXPECT_TRUE(std::regex_match(std::string(entry.substr(0, kHead)), stamp))
            << "entry " << count;
        EXPECT_TRUE(entry.substr(kHead) == tail) << "entry " << count << " is cut or mixed";
        pos = nl + 1;
        ++count;
    }
    EXPECT_EQ(count, size_t(kThreads * kEntries));
}

}  // namespace
}  // namespace qh
