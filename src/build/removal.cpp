#include "build/removal.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "log.h"
#include "platform/fs.h"

namespace qh {
namespace {

std::mutex removalMutex;
std::condition_variable removalEnded;
std::multiset<std::string> underRemoval;

void finishRemoval(const std::string& path) {
    {
        std::lock_guard lock(removalMutex);
        underRemoval.erase(underRemoval.find(path));
    }
    removalEnded.notify_all();
}

void removeInBackground(std::string path) {
    if (MaybeError err = removeAll(path)) logf("清理构建目录失败: %v", {err});
    finishRemoval(path);
}

}  // namespace

void startBackgroundRemoval(const std::string& path) {
    {
        std::lock_guard lock(removalMutex);
        underRemoval.insert(path);
    }
    try {
        std::thread(removeInBackground, path).detach();
    } catch (const std::system_error&) {
        // No thread to be had: remove it here rather than leave it on disk.
        removeInBackground(path);
    }
}

void waitForRemoval(const std::string& path) {
    std::unique_lock lock(removalMutex);
    removalEnded.wait(lock, [&] { return underRemoval.count(path) == 0; });
}

}  // namespace qh
