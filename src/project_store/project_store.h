#pragma once
// The user's projects, kept as files in one folder: <id>.json holds a project
// document (the studio's JSON), <id>.json.bak the version before it, and
// deleted projects wait in .trash/ as <id>-<ms>.json until the trash is
// emptied. Names shown to the user come from the documents, never from files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/durable_file.h"

namespace qh {

// Project documents larger than this are refused.
constexpr std::size_t kMaxProjectBytes = 16u << 20;

// 1 to 64 characters of A-Z a-z 0-9 "-" "_", and not a name that Windows
// keeps for a device (CON, NUL, COM1, ...).
bool isProjectId(std::string_view id);

// A trashed project: its id, "-", and the time it was deleted in ms.
bool isTrashId(std::string_view id);

// The entity tag of a document: a hash of its bytes, quoted.
std::string etagOf(std::string_view document);

// The plugin name a document holds (project.pluginName), or "".
std::string documentName(std::string_view document);

struct ProjectInfo {
    std::string id;
    std::string name;
    std::int64_t modifiedMs = 0;  // last saved; for the trash, when it was deleted
    std::uint64_t size = 0;
};

// The store's folder exists and is a folder.
bool storeAvailable(const std::string& dir);

// The projects, newest first.
std::vector<ProjectInfo> listProjects(const std::string& dir);

// The trashed projects, most recently deleted first.
std::vector<ProjectInfo> listTrash(const std::string& dir);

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
    MaybeError error;
};

// What a save requires of the stored document: If-Match entity tags ("*" for
// any), or If-None-Match "*" (none may exist).
struct SaveConditions {
    std::vector<std::string> ifMatch;
    bool ifNoneMatchAny = false;
};

StoreOutcome readProject(const std::string& dir, const std::string& id, std::string& document);

// Saves a document (already checked to be JSON and within the size limit),
// keeping the previous version as the backup.
StoreOutcome saveProject(const std::string& dir, const std::string& id, std::string_view document,
                         const SaveConditions& conditions, const StopAt& stopAt = {});

// Moves a project and its backup into the trash, stamped with nowMs.
StoreOutcome trashProject(const std::string& dir, const std::string& id, std::int64_t nowMs);

// Moves a trashed project back under its old id, unless that id is taken.
StoreOutcome restoreProject(const std::string& dir, const std::string& trashId);

// Deletes everything in the trash.
MaybeError emptyTrash(const std::string& dir);

}  // namespace qh
