#pragma once
// File-system operations of the build service. New folders get mode 0755 and
// new files 0644 where the platform has such bits.
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace qh {

// Creates path with any missing parents; an existing folder is fine.
MaybeError makeDirs(const std::string& path);

// Removes path and everything beneath it. A missing path counts as removed.
// Deletes what it can and reports the first error it met.
MaybeError removeAll(const std::string& path);

// Writes content as the whole file: created, or truncated if it exists.
MaybeError writeWholeFile(const std::string& path, std::string_view content);

// Reads the whole file.
MaybeError readWholeFile(const std::string& path, std::string& content);

// The names of the entries directly inside a folder, unordered. A folder that
// cannot be opened gives an error; an error while reading ends the list with
// the names read so far (and is returned too).
MaybeError listFolder(const std::string& path, std::vector<std::string>& names);

}  // namespace qh
