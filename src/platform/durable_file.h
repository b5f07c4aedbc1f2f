#pragma once
// Files that survive a crash or a power loss whole: a replacement is written
// beside the file, flushed to disk and renamed over it, so that at any moment
// the file holds its old content or its new one, never a mix and never nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

// The steps of a replacement, for tests that stop one halfway as a crash would.
enum class ReplaceStep {
    TempWritten,  // the new content is on disk beside the file
    BackupMade,   // the old content is also kept as the backup; the file is unchanged
    Renamed,      // the file holds the new content; the folder is not yet flushed
};
// Returns true to stop the replacement at that step (the call then fails).
using StopAt = std::function<bool(ReplaceStep)>;

// Replaces path (or creates it) with content. The old content, if any, is kept
// at backupPath. A temporary file ".NAME.tmp" in the same folder is used and
// overwritten by the next replacement if a crash leaves it behind.
MaybeError replaceFileDurably(const std::string& path, std::string_view content,
                              const std::string& backupPath, const StopAt& stopAt = {});

// Renames from to to, which must not exist yet, and flushes both folders.
MaybeError moveFileDurably(const std::string& from, const std::string& to);

struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modifiedMs = 0;  // last write, milliseconds since the epoch
};
FileStamp fileStamp(const std::string& path);

}  // namespace qh
