#include "project_store/project_store.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "http/header_text.h"
#include "paths.h"
#include "platform/file_info.h"
#include "platform/fs.h"

namespace qh {
namespace {

// Saves, removals and restores of all projects, one at a time: each checks
// what is on disk and then changes it.
std::mutex& storeMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::string documentPath(const std::string& dir, const std::string& id) {
    return joinPath({dir, id + ".json"});
}
std::string backupPath(const std::string& dir, const std::string& id) {
    return joinPath({dir, id + ".json.bak"});
}
std::string trashFolder(const std::string& dir) {
    return joinPath({dir, ".trash"});
}

bool idCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The ids named "<id>.json" (or "<id>-<ms>.json" in the trash) in a folder.
std::vector<std::string> documentIds(const ProjectStore& store, const std::string& folder,
                                     bool (*valid)(std::string_view)) {
    std::vector<std::string> names, ids;
    store.files.list(folder, names);
    for (const std::string& n : names) {
        if (!n.ends_with(".json")) continue;
        std::string id = n.substr(0, n.size() - 5);
        if (valid(id)) ids.push_back(id);
    }
    return ids;
}

}  // namespace

struct NameCache {
    struct Entry {
        std::uint64_t size = 0;
        std::int64_t modifiedMs = 0;
        std::string name;
    };
    std::mutex mutex;
    std::map<std::string, Entry> byPath;

    // Forgets what was read from path: it is about to change.
    void forget(const std::string& path) {
        std::lock_guard lock(mutex);
        byPath.erase(path);
    }
    // Keeps only the entries of folder whose paths are in kept.
    void keepOnly(const std::string& folder, const std::vector<std::string>& kept) {
        std::lock_guard lock(mutex);
        std::erase_if(byPath, [&](const auto& e) {
            return dirPart(e.first) == folder &&
                   std::find(kept.begin(), kept.end(), e.first) == kept.end();
        });
    }
};

std::shared_ptr<NameCache> newNameCache() {
    return std::make_shared<NameCache>();
}

namespace {

// A document's entry in a list. Its name is read from the file only when
// the file is not the one read before (another size or time).
ProjectInfo infoOf(const ProjectStore& store, const std::string& path, const std::string& id) {
    ProjectInfo info;
    info.id = id;
    FileStamp stamp = store.files.stamp(path);
    info.size = stamp.size;
    info.modifiedMs = stamp.modifiedMs;
    NameCache& cache = *store.names;
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.byPath.find(path);
        if (it != cache.byPath.end() && it->second.size == stamp.size &&
            it->second.modifiedMs == stamp.modifiedMs) {
            info.name = it->second.name;
            return info;
        }
    }
    std::string document;
    if (store.files.read(path, document)) return info;  // unreadable now: no name, not kept
    info.name = documentName(document);
    std::lock_guard lock(cache.mutex);
    cache.byPath[path] = {stamp.size, stamp.modifiedMs, info.name};
    return info;
}

// The infos of the documents with the given ids in folder; the cache keeps
// no other paths of that folder.
std::vector<ProjectInfo> infosOf(const ProjectStore& store, const std::string& folder,
                                 const std::vector<std::string>& ids) {
    std::vector<ProjectInfo> list;
    std::vector<std::string> paths;
    for (const std::string& id : ids) {
        paths.push_back(documentPath(folder, id));
        list.push_back(infoOf(store, paths.back(), id));
    }
    store.names->keepOnly(folder, paths);
    return list;
}

void newestFirst(std::vector<ProjectInfo>& list) {
    std::sort(list.begin(), list.end(), [](const ProjectInfo& a, const ProjectInfo& b) {
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.id < b.id;
    });
}

// When a trashed project was deleted: the stamp its trash id ends with.
std::int64_t trashStamp(const std::string& trashId) {
    return std::stoll(trashId.substr(trashId.rfind('-') + 1));
}

// Deletes the oldest trashed projects, never keep, while the trash holds more
// projects or bytes than it may. Returns how many went.
int dropOldestTrash(const ProjectStore& store, const std::string& keep) {
    const std::string trash = trashFolder(store.dir);
    struct Trashed {
        std::string id;
        std::uint64_t bytes;
    };
    std::vector<Trashed> all;
    std::uint64_t total = 0;
    for (const std::string& id : documentIds(store, trash, isTrashId)) {
        std::uint64_t bytes = store.files.stamp(documentPath(trash, id)).size +
                              store.files.stamp(backupPath(trash, id)).size;
        all.push_back({id, bytes});
        total += bytes;
    }
    std::sort(all.begin(), all.end(), [](const Trashed& a, const Trashed& b) {
        return trashStamp(a.id) < trashStamp(b.id);
    });
    int dropped = 0;
    size_t left = all.size();
    for (const Trashed& t : all) {
        if (left <= kMaxTrashProjects && total <= kMaxTrashBytes) break;
        if (t.id == keep) continue;
        // A document that cannot be deleted stays; the next removal tries again.
        if (store.files.removeAll(documentPath(trash, t.id))) continue;
        store.files.removeAll(backupPath(trash, t.id));
        --left;
        total -= t.bytes;
        ++dropped;
    }
    return dropped;
}

StoreOutcome failed(Error err) {
    StoreOutcome out;
    out.result = StoreResult::Failed;
    out.error = std::move(err);
    return out;
}

StoreOutcome outcome(StoreResult result, std::string etag = {}, std::string id = {}) {
    StoreOutcome out;
    out.result = result;
    out.etag = std::move(etag);
    out.id = std::move(id);
    return out;
}

}  // namespace

bool isProjectId(std::string_view id) {
    if (id.empty() || id.size() > 64 || !std::all_of(id.begin(), id.end(), idCharacter))
        return false;
    // Windows opens these names as devices, whatever extension follows.
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (equalsNoCase(id, device)) return false;
    if (id.size() == 4 &&
        (equalsNoCase(id.substr(0, 3), "COM") || equalsNoCase(id.substr(0, 3), "LPT")) &&
        id[3] >= '0' && id[3] <= '9')
        return false;
    return true;
}

bool isTrashId(std::string_view id) {
    size_t dash = id.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == id.size()) return false;
    std::string_view stamp = id.substr(dash + 1);
    return stamp.size() <= 19 &&
           std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           isProjectId(id.substr(0, dash));
}

std::string etagOf(std::string_view document) {
    // FNV-1a over the bytes, with the length: two documents that differ get
    // different tags in all but a vanishing share of cases.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : document) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "\"%016llx-%llx\"", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(document.size()));
    return text;
}

StoreFiles diskStoreFiles(const StopAt& stopAt) {
    StoreFiles files;
    files.isFolder = [](const std::string& path) { return statPath(path) == FileKind::Folder; };
    files.stamp = [](const std::string& path) { return fileStamp(path); };
    files.read = [](const std::string& path, std::string& content) {
        return readWholeFile(path, content);
    };
    files.list = [](const std::string& folder, std::vector<std::string>& names) {
        return listFolder(folder, names);
    };
    files.replace = [stopAt](const std::string& path, std::string_view content,
                             const std::string& backup) {
        return replaceFileDurably(path, content, backup, stopAt);
    };
    files.move = [](const std::string& from, const std::string& to) {
        return moveFileDurably(from, to);
    };
    files.makeDirs = [](const std::string& path) { return makeDirs(path); };
    files.removeAll = [](const std::string& path) { return removeAll(path); };
    return files;
}

bool storeAvailable(const ProjectStore& store) {
    return !store.dir.empty() && store.files.isFolder(store.dir);
}

std::vector<ProjectInfo> listProjects(const ProjectStore& store) {
    std::vector<ProjectInfo> list =
        infosOf(store, store.dir, documentIds(store, store.dir, isProjectId));
    newestFirst(list);
    return list;
}

std::vector<ProjectInfo> listTrash(const ProjectStore& store) {
    const std::string trash = trashFolder(store.dir);
    std::vector<ProjectInfo> list = infosOf(store, trash, documentIds(store, trash, isTrashId));
    for (ProjectInfo& info : list) info.modifiedMs = trashStamp(info.id);
    newestFirst(list);
    return list;
}

StoreOutcome readProject(const ProjectStore& store, const std::string& id, std::string& document) {
    const std::string path = documentPath(store.dir, id);
    if (!store.files.stamp(path).exists) return outcome(StoreResult::Missing);
    if (MaybeError err = store.files.read(path, document)) return failed(*err);
    return outcome(StoreResult::Done, etagOf(document));
}

StoreOutcome saveProject(const ProjectStore& store, const std::string& id,
                         std::string_view document, const SaveConditions& conditions) {
    std::lock_guard lock(storeMutex());
    const std::string path = documentPath(store.dir, id);
    std::string current;
    bool exists = store.files.stamp(path).exists;
    if (exists) {
        if (MaybeError err = store.files.read(path, current)) return failed(*err);
    }
    if (conditions.ifNoneMatchAny && exists) return outcome(StoreResult::Stale, etagOf(current));
    if (!conditions.ifMatch.empty()) {
        if (!exists) return outcome(StoreResult::Stale);
        std::string tag = etagOf(current);
        bool matched = std::any_of(conditions.ifMatch.begin(), conditions.ifMatch.end(),
                                   [&](const std::string& t) { return t == "*" || t == tag; });
        if (!matched) return outcome(StoreResult::Stale, tag);
    }
    store.names->forget(path);
    if (MaybeError err = store.files.replace(path, document, backupPath(store.dir, id)))
        return failed(*err);
    return outcome(exists ? StoreResult::Done : StoreResult::Created, etagOf(document));
}

StoreOutcome trashProject(const ProjectStore& store, const std::string& id, std::int64_t nowMs) {
    std::lock_guard lock(storeMutex());
    const std::string& dir = store.dir;
    const std::string path = documentPath(dir, id);
    if (!store.files.stamp(path).exists) return outcome(StoreResult::Missing);
    const std::string trash = trashFolder(dir);
    if (MaybeError err = store.files.makeDirs(trash)) return failed(*err);
    // Two removals of one id within a millisecond get distinct stamps.
    std::string trashId;
    for (std::int64_t stamp = nowMs;; ++stamp) {
        trashId = id + "-" + std::to_string(stamp);
        if (!store.files.stamp(documentPath(trash, trashId)).exists) break;
    }
    store.names->forget(path);
    if (MaybeError err = store.files.move(path, documentPath(trash, trashId))) return failed(*err);
    // The older version goes along; losing it is no reason to fail.
    if (store.files.stamp(backupPath(dir, id)).exists)
        store.files.move(backupPath(dir, id), backupPath(trash, trashId));
    StoreOutcome out = outcome(StoreResult::Done, {}, trashId);
    out.dropped = dropOldestTrash(store, trashId);
    return out;
}

StoreOutcome restoreProject(const ProjectStore& store, const std::string& trashId) {
    std::lock_guard lock(storeMutex());
    const std::string& dir = store.dir;
    const std::string trash = trashFolder(dir);
    const std::string from = documentPath(trash, trashId);
    if (!store.files.stamp(from).exists) return outcome(StoreResult::Missing);
    const std::string id = trashId.substr(0, trashId.rfind('-'));
    const std::string to = documentPath(dir, id);
    if (store.files.stamp(to).exists) return outcome(StoreResult::Exists, {}, id);
    std::string document;
    if (MaybeError err = store.files.read(from, document)) return failed(*err);
    store.names->forget(to);
    if (MaybeError err = store.files.move(from, to)) return failed(*err);
    if (store.files.stamp(backupPath(trash, trashId)).exists) {
        store.files.removeAll(backupPath(dir, id));
        store.files.move(backupPath(trash, trashId), backupPath(dir, id));
    }
    return outcome(StoreResult::Done, etagOf(document), id);
}

MaybeError emptyTrash(const ProjectStore& store) {
    std::lock_guard lock(storeMutex());
    const std::string trash = trashFolder(store.dir);
    if (MaybeError err = store.files.removeAll(trash)) return err;
    return store.files.makeDirs(trash);
}

}  // namespace qh
