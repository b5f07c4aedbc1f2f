#pragma once
// Unpacking a downloaded archive (tar.gz or zip on Linux, zip on Windows)
// into a new folder, all or nothing: an entry that would land outside the
// folder (see toolchains/archive_paths.h), a damaged archive, a full disk or
// a cancel removes the folder again. Executable bits are kept where the
// platform has them; other permission bits become 0755 or 0644.
#include <atomic>
#include <cstdint>
#include <string>

namespace qh {

enum class UnpackFailure {
    None,
    Unsafe,       // an entry would land outside the folder, or passes through a link
    Unsupported,  // an entry of a kind not unpacked here (device, fifo; links on Windows)
    Corrupt,      // not an archive of a known format, or damaged
    TooLarge,     // more than maxBytes unpacked, or more than maxEntries entries
    DiskFull,
    Write,  // another failure to write into the folder
    Cancelled,
};

struct UnpackLimits {
    std::uint64_t maxBytes = std::uint64_t(8) << 30;
    std::uint64_t maxEntries = 200000;
};

struct UnpackResult {
    UnpackFailure failure = UnpackFailure::None;
    std::string detail;  // English, for the log
    bool ok() const { return failure == UnpackFailure::None; }
};

// Creates the folder into (which must not exist yet; its parent must) and
// unpacks archive there. On failure the folder is gone again.
UnpackResult unpackArchive(const std::string& archive, const std::string& into,
                           const std::atomic<bool>* cancel = nullptr,
                           const UnpackLimits& limits = {});

}  // namespace qh
