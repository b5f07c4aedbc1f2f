#include <gtest/gtest.h>

#include <thread>

#include "toolchains/download_manager.h"

namespace qh {
namespace {

// A job that waits for the test's go-ahead (or its cancel), reporting bytes.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    // Waits until released or cancelled; true when released.
    bool wait(const std::atomic<bool>& cancel) {
        std::unique_lock lock(mutex);
        while (!open) {
            if (cancel.load()) return false;
            cv.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
};

DownloadJob gatedJob(Gate& gate, JobOutcome outcome) {
    return [&gate, outcome](const std::string&, DownloadProgress& p) {
        p.describe("adoptium", "api.adoptium.net", "a.tar.gz");
        p.phase("downloading");
        p.bytes(10, 100);
        if (!gate.wait(p.cancel())) return JobOutcome{DownloadState::Cancelled, ""};
        p.bytes(100, 100);
        return outcome;
    };
}

DownloadStatus statusOf(DownloadManager& m, const std::string& id) {
    DownloadStatus s;
    EXPECT_TRUE(findDownload(m, id, s)) << id;
    return s;
}

TEST(DownloadManager, RunsAJobToItsEnd) {
    DownloadManager m;
    Gate gate;
    StartedDownload d = startDownload(m, "jdk-17", gatedJob(gate, {DownloadState::Done, ""}));
    EXPECT_FALSE(d.alreadyRunning);
    EXPECT_EQ(d.id.rfind("jdk-17-", 0), 0u);
    DownloadStatus s = statusOf(m, d.id);
    EXPECT_EQ(s.state, DownloadState::Running);
    EXPECT_EQ(s.what, "jdk-17");
    EXPECT_GT(s.startedMs, 1600000000000);
    EXPECT_EQ(s.endedMs, 0);
    gate.release();
    waitForDownload(m, d.id);
    s = statusOf(m, d.id);
    EXPECT_EQ(s.state, DownloadState::Done);
    EXPECT_EQ(s.received, 100u);
    EXPECT_EQ(s.total, 100u);
    EXPECT_EQ(s.phase, "downloading");
    EXPECT_EQ(s.host, "api.adoptium.net");
    EXPECT_EQ(s.file, "a.tar.gz");
    EXPECT_GE(s.endedMs, s.startedMs);
    EXPECT_EQ(s.error, "");
}

TEST(DownloadManager, TheSameThingTwiceIsOneDownload) {
    DownloadManager m;
    Gate gate;
    std::atomic<int> runs{0};
    auto job = [&](const std::string& id, DownloadProgress& p) {
        ++runs;
        return gatedJob(gate, {DownloadState::Done, ""})(id, p);
    };
    StartedDownload first = startDownload(m, "jdk-21", job);
    // Asked for at the same time from several threads.
    std::vector<StartedDownload> again(4);
    std::vector<std::thread> threads;
    for (auto& a : again) threads.emplace_back([&] { a = startDownload(m, "jdk-21", job); });
    for (auto& t : threads) t.join();
    for (const StartedDownload& a : again) {
        EXPECT_TRUE(a.alreadyRunning);
        EXPECT_EQ(a.id, first.id);
    }
    StartedDownload other = startDownload(m, "jdk-17", job);
    EXPECT_NE(other.id, first.id);
    EXPECT_FALSE(other.alreadyRunning);
    gate.release();
    waitForDownload(m, first.id);
    waitForDownload(m, other.id);
    EXPECT_EQ(runs.load(), 2);
    // Once ended, a new request is a new download, in place of the old one.
    StartedDownload later = startDownload(m, "jdk-21", job);
    EXPECT_FALSE(later.alreadyRunning);
    EXPECT_NE(later.id, first.id);
    waitForDownload(m, later.id);
    std::vector<DownloadStatus> list = listDownloads(m);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, other.id);
    EXPECT_EQ(list[1].id, later.id);
}

TEST(DownloadManager, FailuresCarryTheirSentenceAndCancelsStop) {
    DownloadManager m;
    Gate gate;
    StartedDownload failing =
        startDownload(m, "jdk-11", gatedJob(gate, {DownloadState::Failed, "无法连接 example.com"}));
    StartedDownload cancelled =
        startDownload(m, "jdk-8", gatedJob(gate, {DownloadState::Done, ""}));
    StartedDownload throwing =
        startDownload(m, "jdk-9", [](const std::string&, DownloadProgress&) -> JobOutcome {
            throw std::runtime_error("boom");
        });
    EXPECT_TRUE(cancelDownload(m, cancelled.id));
    waitForDownload(m, cancelled.id);
    EXPECT_EQ(statusOf(m, cancelled.id).state, DownloadState::Cancelled);
    EXPECT_EQ(statusOf(m, cancelled.id).error, "");
    EXPECT_FALSE(cancelDownload(m, cancelled.id)) << "it has ended";
    EXPECT_FALSE(cancelDownload(m, "no-such-id"));
    gate.release();
    waitForDownload(m, failing.id);
    EXPECT_EQ(statusOf(m, failing.id).state, DownloadState::Failed);
    EXPECT_EQ(statusOf(m, failing.id).error, "无法连接 example.com");
    waitForDownload(m, throwing.id);
    EXPECT_EQ(statusOf(m, throwing.id).state, DownloadState::Failed);
    EXPECT_NE(statusOf(m, throwing.id).error, "");
}

TEST(DownloadManager, ClosingCancelsWhatRuns) {
    Gate never;
    std::atomic<bool> sawCancel{false};
    {
        DownloadManager m;
        startDownload(m, "jdk-17", [&](const std::string& id, DownloadProgress& p) {
            JobOutcome out = gatedJob(never, {DownloadState::Done, ""})(id, p);
            sawCancel = out.state == DownloadState::Cancelled;
            return out;
        });
    }
    EXPECT_TRUE(sawCancel.load());
}

TEST(DownloadManager, ProgressIsReadWhileItChanges) {
    DownloadManager m;
    StartedDownload d =
        startDownload(m, "paper-1.21.4-100", [&](const std::string&, DownloadProgress& p) {
            for (std::uint64_t i = 1; !p.cancelled(); ++i) {
                p.bytes(i, 1000000);
                if (i % 100 == 0) p.phase(i % 200 ? "downloading" : "verifying");
            }
            return JobOutcome{DownloadState::Cancelled, ""};
        });
    std::uint64_t last = 0;
    for (int i = 0; i < 200; ++i) {
        for (const DownloadStatus& s : listDownloads(m)) {
            EXPECT_GE(s.received, last);
            last = s.received;
        }
    }
    cancelDownload(m, d.id);
    waitForDownload(m, d.id);
    EXPECT_EQ(statusOf(m, d.id).state, DownloadState::Cancelled);
    EXPECT_EQ(downloadStateName(DownloadState::Running), "running");
    EXPECT_EQ(downloadStateName(DownloadState::Cancelled), "cancelled");
}

}  // namespace
}  // namespace qh
