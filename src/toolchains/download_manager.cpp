#include "toolchains/download_manager.h"

#include <chrono>
#include <exception>
#include <thread>

#include "log.h"

namespace qh {

// One download. The atomics are written by its job's thread and read by
// anyone; status is guarded by the manager's mutex.
struct DownloadRecord {
    DownloadManager* manager = nullptr;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};
    DownloadStatus status;
    std::thread thread;
};

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DownloadStatus snapshot(const DownloadRecord& r) {
    DownloadStatus s = r.status;
    s.received = r.received.load();
    s.total = r.total.load();
    return s;
}

void finish(DownloadRecord& r, JobOutcome outcome) {
    DownloadManager& m = *r.manager;
    {
        std::lock_guard lock(m.mutex);
        r.status.state =
            outcome.state == DownloadState::Running ? DownloadState::Failed : outcome.state;
        r.status.error = r.status.state == DownloadState::Failed ? outcome.error : std::string();
        if (r.status.state == DownloadState::Failed && r.status.error.empty())
            r.status.error = "下载失败，请重试。";
        r.status.endedMs = nowMs();
    }
    m.ended.notify_all();
}

void runJob(std::shared_ptr<DownloadRecord> record, DownloadJob job, std::string id) {
    DownloadProgress progress(*record);
    JobOutcome outcome;
    try {
        outcome = job(id, progress);
    } catch (const std::exception& e) {
        logf("下载 %s 时出现意外错误: %s", {id, e.what()});
        outcome = {DownloadState::Failed, "下载时出现意外错误，请重试。"};
    }
    finish(*record, std::move(outcome));
}

void joinAll(std::vector<std::shared_ptr<DownloadRecord>>& records) {
    for (auto& r : records) {
        if (r->thread.joinable()) r->thread.join();
    }
}

}  // namespace

std::string_view downloadStateName(DownloadState state) {
    switch (state) {
        case DownloadState::Running:
            return "running";
        case DownloadState::Done:
            return "done";
        case DownloadState::Failed:
            return "failed";
        case DownloadState::Cancelled:
            return "cancelled";
    }
    return "failed";
}

const std::atomic<bool>& DownloadProgress::cancel() const {
    return record_.cancel;
}

void DownloadProgress::bytes(std::uint64_t received, std::uint64_t total) {
    record_.received.store(received);
    record_.total.store(total);
}

void DownloadProgress::phase(std::string_view phase) {
    std::lock_guard lock(record_.manager->mutex);
    record_.status.phase = phase;
}

void DownloadProgress::describe(std::string_view source, std::string_view host,
                                std::string_view file) {
    std::lock_guard lock(record_.manager->mutex);
    record_.status.source = source;
    record_.status.host = host;
    record_.status.file = file;
}

DownloadManager::~DownloadManager() {
    closeDownloads(*this);
}

void closeDownloads(DownloadManager& m) {
    std::vector<std::shared_ptr<DownloadRecord>> all;
    {
        std::lock_guard lock(m.mutex);
        m.closing = true;
        for (auto& r : m.records) r->cancel.store(true);
        all.swap(m.records);
    }
    joinAll(all);
}

StartedDownload startDownload(DownloadManager& m, const std::string& what, DownloadJob job) {
    std::vector<std::shared_ptr<DownloadRecord>> dropped;
    StartedDownload started;
    {
        std::lock_guard lock(m.mutex);
        for (auto& r : m.records) {
            if (r->status.what == what && r->status.state == DownloadState::Running)
                return {r->status.id, true};
        }
        // The ended download of the same thing makes way for the new one.
        for (auto it = m.records.begin(); it != m.records.end();) {
            if ((*it)->status.what == what) {
                dropped.push_back(*it);
                it = m.records.erase(it);
            } else {
                ++it;
            }
        }
        auto record = std::make_shared<DownloadRecord>();
        record->manager = &m;
        record->status.id = what + "-" + std::to_string(m.nextNumber++);
        record->status.what = what;
        record->status.startedMs = nowMs();
        started.id = record->status.id;
        if (m.closing) {
            record->status.state = DownloadState::Cancelled;
            record->status.endedMs = record->status.startedMs;
        } else {
            try {
                record->thread = std::thread(runJob, record, std::move(job), record->status.id);
            } catch (const std::system_error& e) {
                logf("无法启动下载线程: %s", {e.what()});
                record->status.state = DownloadState::Failed;
                record->status.error = "无法启动下载，请稍后重试。";
                record->status.endedMs = record->status.startedMs;
            }
        }
        m.records.push_back(std::move(record));
    }
    // Their threads have ended their work; joined outside the lock, which
    // the last step of a job takes.
    joinAll(dropped);
    return started;
}

bool cancelDownload(DownloadManager& m, const std::string& id) {
    std::lock_guard lock(m.mutex);
    for (auto& r : m.records) {
        if (r->status.id == id && r->status.state == DownloadState::Running) {
            r->cancel.store(true);
            return true;
        }
    }
    return false;
}

std::vector<DownloadStatus> listDownloads(DownloadManager& m) {
    std::lock_guard lock(m.mutex);
    std::vector<DownloadStatus> out;
    out.reserve(m.records.size());
    for (auto& r : m.records) out.push_back(snapshot(*r));
    return out;
}

bool findDownload(DownloadManager& m, const std::string& id, DownloadStatus& out) {
    std::lock_guard lock(m.mutex);
    for (auto& r : m.records) {
        if (r->status.id == id) {
            out = snapshot(*r);
            return true;
        }
    }
    return false;
}

void waitForDownload(DownloadManager& m, const std::string& id) {
    std::unique_lock lock(m.mutex);
    m.ended.wait(lock, [&] {
        for (auto& r : m.records) {
            if (r->status.id == id) return r->status.state != DownloadState::Running;
        }
        return true;
    });
}

}  // namespace qh
