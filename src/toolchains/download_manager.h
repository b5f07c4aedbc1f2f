#pragma once
// Downloads under way and just ended, each on a worker thread of its own,
// with the state the studio shows: bytes received of the total, the start
// time (for speed and time left), and how it ended. A download is a job (a
// function) run for one "what" ("jdk-17", "paper-1.21.4-123"); asking for the
// same what while its download runs gives the running one's id.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

enum class DownloadState { Running, Done, Failed, Cancelled };

// "running", "done", "failed", "cancelled"
std::string_view downloadStateName(DownloadState state);

// A snapshot of one download.
struct DownloadStatus {
    std::string id;
    std::string what;
    DownloadState state = DownloadState::Running;
    std::string phase;  // "querying", "downloading", "verifying", "unpacking", "installing"
    std::uint64_t received = 0;
    std::uint64_t total = 0;     // 0 while unknown
    std::int64_t startedMs = 0;  // ms since the epoch
    std::int64_t endedMs = 0;    // 0 while running
    std::string error;           // with Failed: a sentence for the user
    std::string source;          // the download source's id
    std::string host;            // the host the bytes come from
    std::string file;            // the file's name
};

struct DownloadRecord;

// What a job sees of its own download: the cancel flag, and the calls that
// update what the studio shows. Callable from the job's thread only.
class DownloadProgress {
  public:
    explicit DownloadProgress(DownloadRecord& record) : record_(record) {}
    const std::atomic<bool>& cancel() const;
    bool cancelled() const { return cancel().load(); }
    void bytes(std::uint64_t received, std::uint64_t total);
    void phase(std::string_view phase);
    void describe(std::string_view source, std::string_view host, std::string_view file);

  private:
    DownloadRecord& record_;
};

// How a job ended: Done, Failed (with a sentence for the user) or Cancelled.
struct JobOutcome {
    DownloadState state = DownloadState::Done;
    std::string error;
};

using DownloadJob = std::function<JobOutcome(const std::string& id, DownloadProgress& progress)>;

// The downloads of one program run. Destroying it cancels the running ones
// and waits for their threads.
struct DownloadManager {
    DownloadManager() = default;
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<DownloadRecord>> records;  // in the order started
    std::uint64_t nextNumber = 1;
    bool closing = false;
};

struct StartedDownload {
    std::string id;
    bool alreadyRunning = false;  // the id is that of the download of what already under way
};

// Starts job on a thread of its own as the download of what (a-z 0-9 . -),
// unless one of what runs already. An ended download of the same what is
// dropped from the list.
StartedDownload startDownload(DownloadManager& manager, const std::string& what, DownloadJob job);

// Asks a running download to stop; false when no running download has that id.
bool cancelDownload(DownloadManager& manager, const std::string& id);

// Every download in the list, in the order started.
std::vector<DownloadStatus> listDownloads(DownloadManager& manager);

// The download of that id, if it is in the list.
bool findDownload(DownloadManager& manager, const std::string& id, DownloadStatus& out);

// Returns once the download of that id has ended (or is not in the list).
void waitForDownload(DownloadManager& manager, const std::string& id);

// Cancels the running downloads, waits for every thread and empties the
// list; later starts end at once as cancelled. The destructor does this.
void closeDownloads(DownloadManager& manager);

}  // namespace qh
