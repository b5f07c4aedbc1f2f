#include "platform/file_info.h"
#include "platform/windows/wide.h"

namespace qh {

FileKind statPath(const std::string& path) {
    // Opened with no access rights, which follows links to their target and
    // works on folders and on files other programs hold open.
    win::Handle h(::CreateFileW(win::filePath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return FileKind::Missing;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.h, &info)) return FileKind::Missing;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Other;
}

}  // namespace qh
