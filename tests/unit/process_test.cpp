#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ScopedEnv;

std::string errorText(const ProcessResult& r) {
    return r.error ? r.error->message : "<nil>";
}

void writeScript(const std::string& path, const std::string& text, mode_t mode = 0755) {
    test::writeFile(path, text);
    ::chmod(path.c_str(), mode);
}

ProcessSpec shell(const std::string& script) {
    return ProcessSpec{"/bin/sh", {"-c", script}, "", currentEnvironment()};
}

int openFdCount() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d && ::readdir(d)) ++n;
    if (d) ::closedir(d);
    return n;
}

// ---- run-error texts ---------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    ProcessSpec run;
    std::string error;   // expected text
    std::string output;  // expected capture
};

TEST(RunProcess, ErrorTexts) {
    test::TempDir tmp;
    writeScript(tmp / "not-executable", "#!/bin/sh\necho no\n", 0644);
    writeScript(tmp / "garbage", "\x01\x02 not a program\n", 0755);
    writeScript(tmp / "tool", "#!/bin/sh\necho tool ran\n");
    test::makeDirs(tmp / "folder");
    const std::string odd = tmp / "we\"ird\\name";
    std::vector<std::string> pathOnlyTmp = {"PATH=" + tmp.path};

    const ErrorCase cases[] = {
        {"success", shell("echo fine"), "<nil>", "fine\n"},
        {"exit status", shell("echo partial; exit 3"), "exit status 3", "partial\n"},
        {"exit status 255", shell("exit 255"), "exit status 255", ""},
        {"bare name not on PATH",
         {"qh-no-such-program", {}, "", pathOnlyTmp},
         "exec: \"qh-no-such-program\": executable file not found in $PATH",
         ""},
        {"bare name with quote and backslash",
         {"a\"b\\c", {}, "", pathOnlyTmp},
         "exec: \"a\\\"b\\\\c\": executable file not found in $PATH",
         ""},
        {"bare name found on the given PATH", {"tool", {}, "", pathOnlyTmp}, "<nil>", "tool ran\n"},
        {"a folder on PATH is no program",
         {"folder", {}, "", pathOnlyTmp},
         "exec: \"folder\": executable file not found in $PATH",
         ""},
        {"a file without execute bits on PATH is no program",
         {"not-executable", {}, "", pathOnlyTmp},
         "exec: \"not-executable\": executable file not found in $PATH",
         ""},
        {"relative PATH element is not searched",
         {"tool", {}, tmp.path, {"PATH=.:bin"}},
         "exec: \"tool\": executable file not found in $PATH",
         ""},
        {"empty program name",
         {"", {}, "", pathOnlyTmp},
         "exec: \"\": executable file not found in $PATH",
         ""},
        {"missing full path",
         {"/nonexistent/qh/bin/mvn", {}, "", {}},
         "exec: \"/nonexistent/qh/bin/mvn\": file does not exist",
         ""},
        {"missing full path with quote and backslash",
         {odd, {}, "", {}},
         "exec: \"" + tmp.path + "/we\\\"ird\\\\name\": file does not exist",
         ""},
        {"full path through a file",
         {tmp / "tool/x", {}, "", {}},
         "exec: \"" + tmp.path + "/tool/x\": file does not exist",
         ""},
        {"permission denied",
         {tmp / "not-executable", {}, "", {}},
         "fork/exec " + tmp.path + "/not-executable: permission denied",
         ""},
        {"a folder as program",
         {tmp / "folder", {}, "", {}},
         "fork/exec " + tmp.path + "/folder: permission denied",
         ""},
        {"not a program",
         {tmp / "garbage", {}, "", {}},
         "fork/exec " + tmp.path + "/garbage: exec format error",
         ""},
        {"working folder missing",
         {"/bin/pwd", {}, "/nonexistent/qh-work", {}},
         "fork/exec /bin/pwd: chdir /nonexistent/qh-work: no such file or directory",
         ""},
        {"killed", shell("echo before; kill -KILL $$"), "signal: killed", "before\n"},
        {"terminated", shell("kill -TERM $$"), "signal: terminated", ""},
        {"segmentation fault", shell("kill -SEGV $$"), "signal: segmentation fault", ""},
        {"aborted", shell("kill -ABRT $$"), "signal: aborted", ""},
    };
    for (const ErrorCase& c : cases) {
        ProcessResult r = runProcess(c.run);
        EXPECT_EQ(errorText(r), c.error) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
    }
}

// The parent of the build service blocks SIGINT and SIGTERM and ignores SIGPIPE; a child
// must start with the default dispositions and an empty mask all the same.
TEST(RunProcess, ChildStartsWithDefaultSignals) {
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
    struct sigaction ign {
    }, oldPipe{}, oldInt{};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ign, &oldPipe);
    ::sigaction(SIGINT, &ign, &oldInt);

    ProcessResult status =
        runProcess({"/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, "", {}});
    ProcessResult term = runProcess(shell("kill -TERM $$; echo survived"));
    ProcessResult pipe =
        runProcess({"/bin/bash",
                    {"-c", "yes | head -c 3 >/dev/null; echo \"yes ended with ${PIPESTATUS[0]}\""},
                    "",
                    {}});

    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

    EXPECT_EQ(errorText(status), "<nil>");
    EXPECT_EQ(status.output, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    EXPECT_EQ(errorText(term), "signal: terminated") << term.output;
    EXPECT_EQ(pipe.output, "yes ended with 141\n") << "yes must die of SIGPIPE, not see EPIPE";
}

// ---- what the child gets -------------------------------------------------------------------

TEST(RunProcess, WorkingFolderIsHonoured) {
    test::TempDir tmp;
    ProcessResult r = runProcess({"/bin/pwd", {"-P"}, tmp.path, {}});
    EXPECT_EQ(errorText(r), "<nil>");
    EXPECT_EQ(r.output, std::filesystem::canonical(tmp.path).string() + "\n");

    // A relative path with a slash is found from the working folder.
    writeScript(tmp / "bin/tool", "#!/bin/sh\necho relative ran\n");
    ProcessResult rel = runProcess({"bin/tool", {}, tmp.path, {}});
    EXPECT_EQ(errorText(rel), "<nil>");
    EXPECT_EQ(rel.output, "relative ran\n");
}

TEST(RunProcess, ArgumentsArriveAsListed) {
    ProcessResult r = runProcess(
        {"/usr/bin/printf", {"[%s]\\n", "two words", "", "q\"uote", "$HOME", "*"}, "", {}});
    EXPECT_EQ(errorText(r), "<nil>");
    EXPECT_EQ(r.output, "[two words]\n[]\n[q\"uote]\n[$HOME]\n[*]\n");
}

TEST(RunProcess, EnvironmentIsExactlyTheGivenOneLastEntryWinning) {
    struct Case {
        std::vector<std::string> env;
        std::string seen;
    } cases[] = {
        {{}, ""},
        {{"A=1", "B=2"}, "A=1\nB=2\n"},
        {{"A=1", "B=2", "A=3"}, "B=2\nA=3\n"},
        {{"A=1", "A=", "AB=4"}, "A=\nAB=4\n"},
        {{"X=a=b", "X=c"}, "X=c\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = runProcess({"/usr/bin/env", {}, "", c.env});
        EXPECT_EQ(errorText(r), "<nil>");
        EXPECT_EQ(r.output, c.seen);
    }
}

TEST(RunProcess, BareNameUsesTheProcessPathWhenTheSpecHasNone) {
    test::TempDir tmp;
    writeScript(tmp / "qh-probe-tool", "#!/bin/sh\necho probe ran\n");
    ScopedEnv path("PATH", tmp.path + ":/usr/bin:/bin");
    ProcessResult r = runProcess({"qh-probe-tool", {}, "", {"OTHER=1"}});
    EXPECT_EQ(errorText(r), "<nil>");
    EXPECT_EQ(r.output, "probe ran\n");
    // A PATH in the given environment replaces the process's.
    ProcessResult other = runProcess({"qh-probe-tool", {}, "", {"PATH=/usr/bin:/bin"}});
    EXPECT_EQ(errorText(other), "exec: \"qh-probe-tool\": executable file not found in $PATH");
}

TEST(RunProcess, InheritedVariableIsReplacedNotDuplicated) {
    ScopedEnv home("MAVEN_HOME", "/inherited/maven");
    ScopedEnv marker("QH_PROCESS_TEST_MARKER", "kept");
    std::vector<std::string> env = withVariable(currentEnvironment(), "MAVEN_HOME", "/ours/maven");
    ProcessResult r = runProcess({"/usr/bin/env", {}, "", env});
    ASSERT_EQ(errorText(r), "<nil>");
    EXPECT_EQ(r.output.find("MAVEN_HOME=/inherited"), std::string::npos);
    EXPECT_NE(r.output.find("\nMAVEN_HOME=/ours/maven\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("QH_PROCESS_TEST_MARKER=kept\n"), std::string::npos);
}

TEST(Environment, CurrentEnvironmentIsTheProcesssOwn) {
    ScopedEnv marker("QH_PROCESS_TEST_MARKER", "a=b c");
    std::vector<std::string> env = currentEnvironment();
    EXPECT_EQ(std::count(env.begin(), env.end(), "QH_PROCESS_TEST_MARKER=a=b c"), 1);
    ScopedEnv gone("QH_PROCESS_TEST_MARKER", std::nullopt);
    env = currentEnvironment();
    EXPECT_EQ(
        std::count_if(env.begin(), env.end(),
                      [](const std::string& e) { return e.starts_with("QH_PROCESS_TEST_MARKER"); }),
        0);
}

TEST(Environment, WithVariable) {
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> result;
    } cases[] = {
        {{}, {"MAVEN_HOME=/m"}},
        {{"A=1", "B=2"}, {"A=1", "B=2", "MAVEN_HOME=/m"}},
        {{"MAVEN_HOME=/old", "A=1", "MAVEN_HOME=/older"}, {"A=1", "MAVEN_HOME=/m"}},
        // Only the exact name goes; a longer name, another case and an entry without "="
        // of another name stay (names compare exactly on this platform).
        {{"MAVEN_HOME_X=1", "maven_home=2", "MAVEN=3", "MAVEN_HOME"},
         {"MAVEN_HOME_X=1", "maven_home=2", "MAVEN=3", "MAVEN_HOME=/m"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withVariable(c.env, "MAVEN_HOME", "/m"), c.result);
}

TEST(RunProcess, StandardInputIsEmpty) {
    // Even when the parent's own standard input holds data, the child reads nothing.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "leaked\n", 7), 7);
    ::close(p[1]);
    int savedIn = ::dup(0);
    ::dup2(p[0], 0);
    ::close(p[0]);
    ProcessResult cat = runProcess({"/bin/cat", {}, "", {}});
    ProcessResult read =
        runProcess(shell("if read line; then echo \"got $line\"; else echo eof; fi"));
    ::dup2(savedIn, 0);
    ::close(savedIn);
    EXPECT_EQ(errorText(cat), "<nil>");
    EXPECT_EQ(cat.output, "");
    EXPECT_EQ(read.output, "eof\n");
}

TEST(RunProcess, NoOtherDescriptorReachesTheChild) {
    test::TempDir tmp;
    int leaky = ::open((tmp / "open-file").c_str(), O_WRONLY | O_CREAT, 0644);  // no O_CLOEXEC
    ASSERT_GE(leaky, 3);
    int high = ::fcntl(leaky, F_DUPFD, 200);
    ProcessResult r = runProcess({"/bin/ls", {"/proc/self/fd"}, "", {}});
    ::close(leaky);
    ::close(high);
    EXPECT_EQ(errorText(r), "<nil>");
    // 0, 1 and 2, and the one that ls opens to read the folder.
    EXPECT_EQ(r.output, "0\n1\n2\n3\n");
}

TEST(RunProcess, StandardStreamsShareOneCaptureInOrder) {
    ProcessResult r = runProcess(
        shell("echo out1; echo err1 >&2; echo out2; echo err2 >&2; printf tail >&2; exit 4"));
    EXPECT_EQ(errorText(r), "exit status 4");
    EXPECT_EQ(r.output, "out1\nerr1\nout2\nerr2\ntail");
}

TEST(RunProcess, LargeOutputDoesNotStall) {
    // 20 MB on standard output and 1 MB on standard error, far beyond a pipe's buffer.
    ProcessResult r =
        runProcess(shell("head -c 20971520 /dev/zero; head -c 1048576 /dev/zero | tr '\\0' x >&2"));
    EXPECT_EQ(errorText(r), "<nil>");
    ASSERT_EQ(r.output.size(), 20971520u + 1048576u);
    EXPECT_EQ(std::count(r.output.begin(), r.output.begin() + 20971520, '\0'), 20971520);
    EXPECT_EQ(std::count(r.output.begin() + 20971520, r.output.end(), 'x'), 1048576);
}

TEST(RunProcess, BinaryOutputIsKeptByteForByte) {
    ProcessResult r = runProcess(shell("printf '\\000\\377\\r\\n\\200end'"));
    EXPECT_EQ(r.output, std::string("\0\xff\r\n\x80"
                                    "end",
                                    8));
}

void ignoreAlarm(int) {}

TEST(RunProcess, InterruptedCallsAreRetried) {
    // A signal handler installed without SA_RESTART makes blocking calls return EINTR.
    struct sigaction sa {
    }, old{};
    sa.sa_handler = ignoreAlarm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, &old);
    itimerval every{{0, 2000}, {0, 2000}}, off{};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    // The child closes its output before it ends, so the wait for it blocks as well.
    ProcessResult r = runProcess(shell("sleep 0.3; echo done; exec >&- 2>&-; sleep 0.3; exit 5"));
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    EXPECT_EQ(errorText(r), "exit status 5");
    EXPECT_EQ(r.output, "done\n");
}

TEST(RunProcess, ConcurrentRunsKeepTheirOwnOutputs) {
    constexpr int kThreads = 4, kRuns = 15;
    std::vector<std::vector<ProcessResult>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            for (int i = 0; i < kRuns; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                results[t].push_back(runProcess({"/bin/sh",
                                                 {"-c", "echo \"$ID\"; exit $CODE"},
                                                 "",
                                                 {"ID=" + id, "CODE=" + std::to_string(i % 3)}}));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRuns; ++i) {
            const ProcessResult& r = results[t][i];
            EXPECT_EQ(r.output, std::to_string(t) + "-" + std::to_string(i) + "\n");
            EXPECT_EQ(errorText(r), i % 3 ? "exit status " + std::to_string(i % 3) : "<nil>");
        }
    }
}

TEST(RunProcess, NoDescriptorIsLeftOpenInTheParent) {
    test::TempDir tmp;
    writeScript(tmp / "not-executable", "x", 0644);
    int before = openFdCount();
    for (int i = 0; i < 10; ++i) {
        runProcess(shell("echo x; exit 1"));
        runProcess({tmp / "not-executable", {}, "", {}});
        runProcess({"/bin/pwd", {}, "/nonexistent", {}});
        runProcess({"qh-no-such-program", {}, "", {"PATH=/nonexistent"}});
    }
    EXPECT_EQ(openFdCount(), before);
}

}  // namespace
}  // namespace qh
