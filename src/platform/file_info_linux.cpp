#include <sys/stat.h>

#include "platform/file_info.h"

namespace qh {

FileKind statPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

}  // namespace qh
