// File-system operations on Windows, through the wide-character calls so
// that names outside the ANSI code page (Chinese folder names) work.
#include "paths.h"
#include "platform/fs.h"
#include "platform/windows/wide.h"

namespace qh {
namespace {

Error sysError(std::string_view op, const std::string& path, DWORD err) {
    return Error{std::string(op) + " " + path + ": " + win::errorText(err)};
}

bool isMissing(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Removes one entry that is not a folder to enter: a file, or a link or
// junction to a folder, which goes without what it points to. A read-only
// attribute is cleared first, as Windows refuses to delete such a file.
MaybeError removeEntry(const std::wstring& w, const std::string& path, DWORD attrs) {
    if (attrs & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(w.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const bool folder = attrs & FILE_ATTRIBUTE_DIRECTORY;
    if (folder ? ::RemoveDirectoryW(w.c_str()) : ::DeleteFileW(w.c_str())) return std::nullopt;
    DWORD err = ::GetLastError();
    if (isMissing(err)) return std::nullopt;
    return sysError(folder ? "remove" : "unlink", path, err);
}

MaybeError removeTree(const std::string& path) {
    const std::wstring w = win::filePath(path);
    DWORD attrs = ::GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD err = ::GetLastError();
        if (isMissing(err)) return std::nullopt;
        return sysError("lstat", path, err);
    }
    // A reparse point (symbolic link, junction, mount point) is never
    // followed: only the link itself is removed.
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return removeEntry(w, path, attrs);

    MaybeError first;
    std::vector<std::string> names;
    if (MaybeError err = listFolder(path, names)) first = err;
    for (const std::string& n : names) {
        MaybeError err = removeTree(path + "\\" + n);
        if (err && !first) first = err;
    }
    MaybeError self = removeEntry(w, path, attrs);
    if (self && !first) first = self;
    return first;
}

}  // namespace

MaybeError makeDirs(const std::string& path) {
    if (path.empty()) return Error{"mkdir: empty path"};
    const std::wstring w = win::filePath(path);
    DWORD attrs = ::GetFileAttributesW(w.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
        return Error{"mkdir " + path + ": not a directory"};
    }
    std::string parent = dirPart(path);
    if (parent != path && parent != "." && !parent.empty()) {
        if (MaybeError err = makeDirs(parent)) return err;
    }
    if (!::CreateDirectoryW(w.c_str(), nullptr)) {
        DWORD err = ::GetLastError();
        attrs = ::GetFileAttributesW(w.c_str());
        if (err == ERROR_ALREADY_EXISTS && attrs != INVALID_FILE_ATTRIBUTES &&
            (attrs & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
        return sysError("mkdir", path, err);
    }
    return std::nullopt;
}

MaybeError removeAll(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return removeTree(path);
}

MaybeError writeWholeFile(const std::string& path, std::string_view content) {
    win::Handle h(::CreateFileW(win::filePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return sysError("open", path, ::GetLastError());
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left), n = 0;
        if (!::WriteFile(h.h, p, chunk, &n, nullptr))
            return sysError("write", path, ::GetLastError());
        p += n;
        left -= n;
    }
    HANDLE raw = h.h;
    h.h = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(raw)) return sysError("close", path, ::GetLastError());
    return std::nullopt;
}

MaybeError readWholeFile(const std::string& path, std::string& content) {
    win::Handle h(::CreateFileW(win::filePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return sysError("open", path, ::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.h, &size)) return sysError("stat", path, ::GetLastError());
    content.clear();
    content.reserve(size_t(size.QuadPart));
    char buf[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.h, buf, sizeof buf, &n, nullptr))
            return sysError("read", path, ::GetLastError());
        if (n == 0) break;
        content.append(buf, n);
    }
    return std::nullopt;
}

MaybeError listFolder(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(win::filePath(path + "\\*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return sysError("open", path, ::GetLastError());
    MaybeError err;
    for (;;) {
        std::wstring_view n = data.cFileName;
        if (n != L"." && n != L"..") names.push_back(win::narrow(n));
        if (!::FindNextFileW(find, &data)) {
            DWORD e = ::GetLastError();
            if (e != ERROR_NO_MORE_FILES) err = sysError("readdir", path, e);
            break;
        }
    }
    ::FindClose(find);
    return err;
}

}  // namespace qh
