#pragma once
// File information queries, following links.
#include <string>

namespace qh {

enum class FileKind { Missing, Folder, Other };

// Missing covers every failed query (absent, access refused, ...).
FileKind statPath(const std::string& path);

}  // namespace qh
