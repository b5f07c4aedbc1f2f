// Waiting for a resident child's end: its exit status, a kill from another
// thread while it is waited for, and what it started ending with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/resident_process.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

ResidentChildPtr start(const std::string& script) {
    Result<ResidentChildPtr> r =
        startResidentChild({"/bin/sh", {"-c", script}, "", currentEnvironment()});
    if (const Error* err = errorOf(r)) {
        ADD_FAILURE() << err->message;
        return nullptr;
    }
    return std::move(std::get<ResidentChildPtr>(r));
}

std::string readAll(ResidentChild& child) {
    std::string out;
    char buf[256];
    long n;
    while ((n = readResidentChild(child, ChildStream::Output, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// Ended: no such process, or one that has ended and waits to be reaped by
// whoever adopted it.
bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t paren = text.rfind(')');
        if (paren != std::string::npos && text.compare(paren, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(ResidentProcessWait, GivesTheExitStatus) {
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c :
         {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
        SCOPED_TRACE(c.script);
        ResidentChildPtr child = start(c.script);
        ASSERT_TRUE(child);
        EXPECT_EQ(waitResidentChild(*child), c.status);
    }
}

TEST(ResidentProcessWait, AKillFromAnotherThreadEndsTheWait) {
    ResidentChildPtr child = start("exec sleep 60");
    ASSERT_TRUE(child);
    std::thread killer([&] {
        std::this_thread::sleep_for(50ms);
        killResidentChild(*child);
    });
    EXPECT_EQ(waitResidentChild(*child), 128 + SIGKILL);
    killer.join();
    // Once reaped its id is no longer its own: a kill now sends nothing.
    killResidentChild(*child);
}

TEST(ResidentProcessWait, WhatTheChildLeftRunningEndsWithIt) {
    ResidentChildPtr child = start("sleep 60 >/dev/null 2>&1 & echo $!; exit 3");
    ASSERT_TRUE(child);
    const std::string out = readAll(*child);
    const pid_t straggler = pid_t(std::stol(out));
    EXPECT_EQ(waitResidentChild(*child), 3);
    EXPECT_TRUE(gone(straggler)) << "the child's own child still runs";
}

}  // namespace
}  // namespace qh
