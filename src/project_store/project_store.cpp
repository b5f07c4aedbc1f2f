#include "project_store/project_store.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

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
std::vector<std::string> documentIds(const std::string& folder, bool (*valid)(std::string_view)) {
    std::vector<std::string> names, ids;
    listFolder(folder, names);
    for (const std::string& n : names) {
        if (!n.ends_with(".json")) continue;
        std::string id = n.substr(0, n.size() - 5);
        if (valid(id)) ids.push_back(id);
    }
    return ids;
}

ProjectInfo infoOf(const std::string& path, const std::string& id) {
    ProjectInfo info;
    info.id = id;
    FileStamp stamp = fileStamp(path);
    info.size = stamp.size;
    info.modifiedMs = stamp.modifiedMs;
    std::string document;
    if (!readWholeFile(path, document)) info.name = documentName(document);
    return info;
}

void newestFirst(std::vector<ProjectInfo>& list) {
    std::sort(list.begin(), list.end(), [](const ProjectInfo& a, const ProjectInfo& b) {
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.id < b.id;
    });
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

std::string documentName(std::string_view document) {
    nlohmann::json doc = nlohmann::json::parse(document, nullptr, false);
    if (!doc.is_object()) return "";
    auto project = doc.find("project");
    if (project == doc.end() || !project->is_object()) return "";
    auto name = project->find("pluginName");
    return name != project->end() && name->is_string() ? name->get<std::string>() : "";
}

bool storeAvailable(const std::string& dir) {
    return !dir.empty() && statPath(dir) == FileKind::Folder;
}

std::vector<ProjectInfo> listProjects(const std::string& dir) {
    std::vector<ProjectInfo> list;
    for (const std::string& id : documentIds(dir, isProjectId))
        list.push_back(infoOf(documentPath(dir, id), id));
    newestFirst(list);
    return list;
}

std::vector<ProjectInfo> listTrash(const std::string& dir) {
    std::vector<ProjectInfo> list;
    const std::string trash = trashFolder(dir);
    for (const std::string& id : documentIds(trash, isTrashId)) {
        ProjectInfo info = infoOf(documentPath(trash, id), id);
        info.modifiedMs = std::stoll(id.substr(id.rfind('-') + 1));
        list.push_back(std::move(info));
    }
    newestFirst(list);
    return list;
}

StoreOutcome readProject(const std::string& dir, const std::string& id, std::string& document) {
    const std::string path = documentPath(dir, id);
    if (!fileStamp(path).exists) return outcome(StoreResult::Missing);
    if (MaybeError err = readWholeFile(path, document)) return failed(*err);
    return outcome(StoreResult::Done, etagOf(document));
}

StoreOutcome saveProject(const std::string& dir, const std::string& id, std::string_view document,
                         const SaveConditions& conditions, const StopAt& stopAt) {
    std::lock_guard lock(storeMutex());
    const std::string path = documentPath(dir, id);
    std::string current;
    bool exists = fileStamp(path).exists;
    if (exists) {
        if (MaybeError err = readWholeFile(path, current)) return failed(*err);
    }
    if (conditions.ifNoneMatchAny && exists) return outcome(StoreResult::Stale, etagOf(current));
    if (!conditions.ifMatch.empty()) {
        if (!exists) return outcome(StoreResult::Stale);
        std::string tag = etagOf(current);
        bool matched = std::any_of(conditions.ifMatch.begin(), conditions.ifMatch.end(),
                                   [&](const std::string& t) { return t == "*" || t == tag; });
        if (!matched) return outcome(StoreResult::Stale, tag);
    }
    if (MaybeError err = replaceFileDurably(path, document, backupPath(dir, id), stopAt))
        return failed(*err);
    return outcome(exists ? StoreResult::Done : StoreResult::Created, etagOf(document));
}

StoreOutcome trashProject(const std::string& dir, const std::string& id, std::int64_t nowMs) {
    std::lock_guard lock(storeMutex());
    const std::string path = documentPath(dir, id);
    if (!fileStamp(path).exists) return outcome(StoreResult::Missing);
    const std::string trash = trashFolder(dir);
    if (MaybeError err = makeDirs(trash)) return failed(*err);
    // Two removals of one id within a millisecond get distinct stamps.
    std::string trashId;
    for (std::int64_t stamp = nowMs;; ++stamp) {
        trashId = id + "-" + std::to_string(stamp);
        if (!fileStamp(documentPath(trash, trashId)).exists) break;
    }
    if (MaybeError err = moveFileDurably(path, documentPath(trash, trashId))) return failed(*err);
    // The older version goes along; losing it is no reason to fail.
    if (fileStamp(backupPath(dir, id)).exists)
        moveFileDurably(backupPath(dir, id), backupPath(trash, trashId));
    return outcome(StoreResult::Done, {}, trashId);
}

StoreOutcome restoreProject(const std::string& dir, const std::string& trashId) {
    std::lock_guard lock(storeMutex());
    const std::string trash = trashFolder(dir);
    const std::string from = documentPath(trash, trashId);
    if (!fileStamp(from).exists) return outcome(StoreResult::Missing);
    const std::string id = trashId.substr(0, trashId.rfind('-'));
    const std::string to = documentPath(dir, id);
    if (fileStamp(to).exists) return outcome(StoreResult::Exists, {}, id);
    std::string document;
    if (MaybeError err = readWholeFile(from, document)) return failed(*err);
    if (MaybeError err = moveFileDurably(from, to)) return failed(*err);
    if (fileStamp(backupPath(trash, trashId)).exists) {
        ::qh::removeAll(backupPath(dir, id));
        moveFileDurably(backupPath(trash, trashId), backupPath(dir, id));
    }
    return outcome(StoreResult::Done, etagOf(document), id);
}

MaybeError emptyTrash(const std::string& dir) {
    std::lock_guard lock(storeMutex());
    const std::string trash = trashFolder(dir);
    if (MaybeError err = removeAll(trash)) return err;
    return makeDirs(trash);
}

}  // namespace qh
