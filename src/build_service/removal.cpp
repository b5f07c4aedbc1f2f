#include "build_service/removal.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "log.h"
#include "platform/fs.h"

namespace qh {
namespace {

// The paths whose removal is in progress. Removal threads are never joined,
// so the record is never destroyed: one may still finish while the process exits.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::multiset<std::string> paths;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void finishRemoval(const std::string& path) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.paths.erase(r.paths.find(path));
    }
    r.ended.notify_all();
}

void removeInBackground(std::string path) {
    if (MaybeError err = removeAll(path)) logf("清理构建目录失败: %v", {err});
    finishRemoval(path);
}

}  // namespace

void startBackgroundRemoval(const std::string& path) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.paths.insert(path);
    }
    try {
        std::thread(removeInBackground, path).detach();
    } catch (const std::system_error&) {
        // No thread to be had: remove it here rather than leave it on disk.
        removeInBackground(path);
    }
}

void waitForRemoval(const std::string& path) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.ended.wait(lock, [&] { return r.paths.count(path) == 0; });
}

}  // namespace qh
