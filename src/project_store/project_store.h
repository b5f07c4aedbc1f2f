#pragma once
// The user's projects, kept as files in one folder: <id>.json holds a project
// document (the studio's JSON), <id>.json.bak the version before it, and
// deleted projects wait in .trash/ as <id>-<ms>.json until the trash is
// emptied. Names shown to the user come from the documents, never from files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/durable_file.h"
#include "project_store/document_reading.h"

namespace qh {

// Project documents larger than this are refused.
constexpr std::size_t kMaxProjectBytes = 16u << 20;

// The trash keeps at most this many projects and bytes: the oldest ones go
// first when a removal would take it beyond either.
constexpr std::size_t kMaxTrashProjects = 200;
constexpr std::uint64_t kMaxTrashBytes = std::uint64_t(256) << 20;

// 1 to 64 characters of A-Z a-z 0-9 "-" "_", and not a name that Windows
// keeps for a device (CON, NUL, COM1, ...).
bool isProjectId(std::string_view id);

// A trashed project: its id, "-", and the time it was deleted in ms.
bool isTrashId(std::string_view id);

// The entity tag of a document: a hash of its bytes, quoted.
std::string etagOf(std::string_view document);

struct ProjectInfo {
    std::string id;
    std::string name;
    std::int64_t modifiedMs = 0;  // last saved; for the trash, when it was deleted
    std::uint64_t size = 0;
};

// The file operations the store works through: the disk's, or a test's that
// fails where the test wants.
struct StoreFiles {
    std::function<bool(const std::string& path)> isFolder;
    std::function<FileStamp(const std::string& path)> stamp;
    std::function<MaybeError(const std::string& path, std::string& content)> read;
    std::function<MaybeError(const std::string& folder, std::vector<std::string>& names)> list;
    // Replaces path durably, keeping its old content at backup.
    std::function<MaybeError(const std::string& path, std::string_view content,
                             const std::string& backup)>
        replace;
    std::function<MaybeError(const std::string& from, const std::string& to)> move;
    std::function<MaybeError(const std::string& path)> makeDirs;
    std::function<MaybeError(const std::string& path)> removeAll;
};

// The disk's operations (platform/fs.h, platform/durable_file.h); stopAt
// lets a test stop a replacement halfway, as a crash would.
StoreFiles diskStoreFiles(const StopAt& stopAt = {});

// The names read from a store's documents, each kept with the size and time
// its file had, so that a document is read again only when it has changed.
struct NameCache;
std::shared_ptr<NameCache> newNameCache();

// A store: its folder and how its files are reached.
struct ProjectStore {
    std::string dir;
    StoreFiles files = diskStoreFiles();
    std::shared_ptr<NameCache> names = newNameCache();
};

// The store's folder exists and is a folder.
bool storeAvailable(const ProjectStore& store);

// The projects, newest first.
std::vector<ProjectInfo> listProjects(const ProjectStore& store);

// The trashed projects, most recently deleted first.
std::vector<ProjectInfo> listTrash(const ProjectStore& store);

enum class StoreResult {
    Done,     // read, replaced, moved
    Created,  // saved where there was none
    Missing,  // no such project
    Stale,    // a precondition failed: the stored document is not the one named
    Exists,   // the id is taken
    Failed,   // the file system failed; see the error
};

struct StoreOutcome {
    StoreResult result = StoreResult::Failed;
    std::string etag;  // of the stored document, where there is one
    std::string id;    // the trash id after a removal, the project id after a restore
    int dropped = 0;   // after a removal: the oldest trashed projects deleted to make room
    MaybeError error;
};

// What a save requires of the stored document: If-Match entity tags ("*" for
// any), or If-None-Match "*" (none may exist).
struct SaveConditions {
    std::vector<std::string> ifMatch;
    bool ifNoneMatchAny = false;
};

StoreOutcome readProject(const ProjectStore& store, const std::string& id, std::string& document);

// Saves a document (already checked to be JSON and within the size limit),
// keeping the previous version as the backup.
StoreOutcome saveProject(const ProjectStore& store, const std::string& id,
                         std::string_view document, const SaveConditions& conditions);

// Moves a project and its backup into the trash, stamped with nowMs, then
// deletes the oldest trashed projects while the trash is over its limits.
StoreOutcome trashProject(const ProjectStore& store, const std::string& id, std::int64_t nowMs);

// Moves a trashed project back under its old id, unless that id is taken.
StoreOutcome restoreProject(const ProjectStore& store, const std::string& trashId);

// Deletes everything in the trash.
MaybeError emptyTrash(const ProjectStore& store);

}  // namespace qh
