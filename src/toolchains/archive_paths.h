#pragma once
// The rules that keep an archive's entries inside the folder it is unpacked
// into, shared by the tar and zip readers of every platform. Entry names are
// checked one by one as they are read; links are only recorded, and checked
// together once the whole archive has been seen, when every link in it is
// known: a link's target is resolved through the other links of the archive,
// so a chain of links that leads outside is caught as well as a single one.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace qh {

// Checks an entry's name and gives its cleaned form: components joined by
// "/", without "." components or a trailing "/" ("" for the folder itself).
// Refused: absolute names ("/x", "\\x", "C:x"), ".." components, backslashes,
// colons, control characters, components ending in "." or " " (Windows drops
// those), Windows device names, over-long names.
MaybeError checkEntryName(std::string_view name, std::string& clean);

enum class EntryKind { Folder, File, Symlink, Hardlink };

// The entries of one archive, as they are read.
struct UnpackPlan {
    std::set<std::string> folders;                 // made when met
    std::set<std::string> files;                   // written when met
    std::map<std::string, std::string> symlinks;   // path -> target as stored; made at the end
    std::map<std::string, std::string> hardlinks;  // path -> cleaned target; made at the end
};

// Records one entry (clean is checkEntryName's result). Refuses an entry whose
// name is taken already, one below a link met earlier, and a symbolic link
// whose target is absolute. A link's target is not judged here.
MaybeError planEntry(UnpackPlan& plan, const std::string& clean, EntryKind kind,
                     std::string_view linkTarget = {});

// The final check once every entry is recorded: no entry lies below a link,
// every symbolic link resolves (through the archive's other links) to a place
// inside the folder, and every hard link names a file of the archive.
MaybeError checkPlan(const UnpackPlan& plan);

// Where a path of the archive leads once the archive's symbolic links are
// followed: the cleaned path inside the folder, or an error when it leads
// outside or through too many links.
MaybeError resolveInPlan(const UnpackPlan& plan, std::string_view path, std::string& resolved);

// The hard links of a plan in an order where each one's target already
// exists when it is made (targets are files, so any order does).
std::vector<std::pair<std::string, std::string>> hardlinksToMake(const UnpackPlan& plan);

}  // namespace qh
