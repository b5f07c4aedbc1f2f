#pragma once
// Archives made by the tests: zip on every platform (written here over
// zlib, so entries of any name and kind can be made, the harmful ones
// included), tar.gz on Linux (through libarchive's writer).
#include <string>
#include <vector>

namespace qh::test {

struct ArchiveEntry {
    enum Kind { File, Folder, Symlink, Hardlink };
    std::string name;
    Kind kind = File;
    std::string data;  // a file's content, or a link's target
    bool executable = false;
};

struct ZipOptions {
    bool deflate = true;          // else stored
    bool zip64 = false;           // zip64 sizes, offsets and end records
    bool dataDescriptor = false;  // sizes and CRC after the data, zero in the local header
    bool badCrc = false;          // every entry's CRC recorded wrong
    bool encrypted = false;       // the "encrypted" flag set on every entry
};

std::string makeZip(const std::vector<ArchiveEntry>& entries, const ZipOptions& options = {});
void writeZip(const std::string& path, const std::vector<ArchiveEntry>& entries,
              const ZipOptions& options = {});

// Linux only.
void writeTarGz(const std::string& path, const std::vector<ArchiveEntry>& entries);

// The files of a small stand-in JDK under the folder top: bin/java (and
// javac) that answer -XshowSettings:properties with this version and their
// own home, a release file and a few more. On Windows the launchers are
// copies of javaExe (the fake java program of the Windows tests).
std::vector<ArchiveEntry> standInJdk(const std::string& top, const std::string& version,
                                     const std::string& javaExe = "");

}  // namespace qh::test
