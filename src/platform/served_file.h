#pragma once
// Read-only access to the files and folders the static file service answers
// with. A file is opened once and everything about it (kind, size, time,
// bytes, folder entries) is read through that one handle, so a file renamed
// or replaced meanwhile cannot make the answer mix two files.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qh {

enum class ServedKind { File, Folder, Other };

// Why an open failed, in the terms of the answer it leads to.
enum class OpenFailure { None, NotFound, Forbidden, Failed };

struct ServedFile {
    ServedKind kind = ServedKind::Other;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::intptr_t handle = -1;  // the platform's handle; -1 when closed

    ServedFile() = default;
    ServedFile(ServedFile&& other) noexcept;
    ServedFile& operator=(ServedFile&& other) noexcept;
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;
    ~ServedFile();
};

struct FolderEntry {
    std::string name;
    bool folder = false;  // a link to a folder counts as a folder
};

// Opens path for reading without following it into a device or pipe that
// could stall: such a thing opens as kind Other.
OpenFailure openServed(const std::string& path, ServedFile& out);

// Opens the entry called name inside an opened folder.
OpenFailure openServedIn(const ServedFile& folder, const char* name, ServedFile& out);

// Reads up to n bytes at offset, retrying after interruptions. Returns the
// count read (short only at the end of the file) or -1 when nothing could be read.
long long readServedAt(const ServedFile& file, char* buf, std::size_t n, std::uint64_t offset);

// The entries of an opened folder except "." and "..", unordered. False when
// the folder could not be read to its end.
bool listServedFolder(const ServedFile& folder, std::vector<FolderEntry>& entries);

}  // namespace qh
