// Served files on Windows. Everything is opened without following reparse
// points (symbolic links, junctions, mount points), and such a point counts
// as missing, so nothing below the static root can lead out of it. Devices,
// pipes and consoles count as missing too: only disk files and folders are
// served. Names with separators, colons (drive letters, alternate data
// streams) or a device's name never reach the system.
#include <cstring>

#include "platform/served_file.h"
#include "platform/windows/wide.h"

namespace qh {
namespace {

HANDLE handleOf(const ServedFile& f) {
    return reinterpret_cast<HANDLE>(f.handle);
}

void closeHandle(std::intptr_t h) {
    if (h != -1) ::CloseHandle(reinterpret_cast<HANDLE>(h));
}

OpenFailure failureOf(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return OpenFailure::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return OpenFailure::Forbidden;
        default:
            return OpenFailure::Failed;
    }
}

std::time_t unixTime(FILETIME ft) {
    // 100-nanosecond steps since 1601-01-01.
    const unsigned long long ticks = (unsigned long long)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
    return std::time_t((long long)(ticks / 10000000ull) - 11644473600ll);
}

OpenFailure openPath(const std::wstring& path, ServedFile& out) {
    out = ServedFile();
    HANDLE h = ::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failureOf(::GetLastError());
    out.handle = reinterpret_cast<std::intptr_t>(h);
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        out = ServedFile();
        return OpenFailure::NotFound;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return failureOf(::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        out = ServedFile();
        return OpenFailure::NotFound;
    }
    out.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ServedKind::Folder : ServedKind::File;
    out.size = (std::uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    out.modified = unixTime(info.ftLastWriteTime);
    return OpenFailure::None;
}

// The full path of an opened folder, in the "\\?\" form the system reports.
bool folderPath(const ServedFile& folder, std::wstring& path) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFinalPathNameByHandleW(handleOf(folder), buf.data(), DWORD(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return false;
        if (n < buf.size()) {
            buf.resize(n);
            path = std::move(buf);
            return true;
        }
        buf.resize(n + 1);
    }
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A name Windows takes for a device in any folder: CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9 (and the superscript digits), CONIN$ and
// CONOUT$, in any letter case, whatever follows a dot or trailing blanks.
bool isDeviceName(std::string_view name) {
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ')) name.remove_suffix(1);
    std::string u;
    for (char c : name) u.push_back(upper(c));
    if (u == "CON" || u == "PRN" || u == "AUX" || u == "NUL" || u == "CONIN$" || u == "CONOUT$")
        return true;
    if (u.size() < 4 || (u.substr(0, 3) != "COM" && u.substr(0, 3) != "LPT")) return false;
    std::string_view digit = std::string_view(u).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Windows drops dots and blanks at the end of a name, so "index.html." would
// open index.html: such a name never names the file it spells.
bool trimmedBySystem(std::string_view name) {
    return name != "." && name != ".." && !name.empty() &&
           (name.back() == '.' || name.back() == ' ');
}

// A name that is one plain element: no separator, no colon, not "." or
// "..", no device, nothing the system would trim.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos && !isDeviceName(name) &&
           !trimmedBySystem(name);
}

// A path to open: no device namespace ("\\.\", "\\?\"), no colon but
// after a drive letter (streams), and no element that names a device or that
// the system would trim.
bool plainPath(std::string_view path) {
    if (path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\") || path.starts_with("//./") ||
        path.starts_with("//?/"))
        return false;
    if (path.find(':', 2) != std::string_view::npos) return false;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view element = path.substr(start, end - start);
        if (isDeviceName(element) || trimmedBySystem(element)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

ServedFile::ServedFile(ServedFile&& other) noexcept
    : kind(other.kind), size(other.size), modified(other.modified), handle(other.handle) {
    other.handle = -1;
}

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
    if (this != &other) {
        closeHandle(handle);
        kind = other.kind;
        size = other.size;
        modified = other.modified;
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

ServedFile::~ServedFile() {
    closeHandle(handle);
}

OpenFailure openServed(const std::string& path, ServedFile& out) {
    if (!plainPath(path)) {
        out = ServedFile();
        return OpenFailure::NotFound;
    }
    return openPath(win::filePath(path), out);
}

OpenFailure openServedIn(const ServedFile& folder, const char* name, ServedFile& out) {
    std::wstring path;
    if (!plainName(name)) {
        out = ServedFile();
        return OpenFailure::NotFound;
    }
    if (!folderPath(folder, path)) {
        out = ServedFile();
        return failureOf(::GetLastError());
    }
    path += L'\\';
    path += win::widen(name);
    return openPath(path, out);
}

long long readServedAt(const ServedFile& file, char* buf, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        const std::uint64_t pos = offset + done;
        at.Offset = DWORD(pos);
        at.OffsetHigh = DWORD(pos >> 32);
        const DWORD want = n - done > (1u << 30) ? (1u << 30) : DWORD(n - done);
        DWORD got = 0;
        if (!::ReadFile(handleOf(file), buf + done, want, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return done > 0 ? (long long)done : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return (long long)done;
}

bool listServedFolder(const ServedFile& folder, std::vector<FolderEntry>& entries) {
    std::wstring path;
    if (!folderPath(folder, path)) return false;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool complete = true;
    for (;;) {
        std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(
                {win::narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        if (!::FindNextFileW(find, &data)) {
            complete = ::GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
    }
    ::FindClose(find);
    return complete;
}

}  // namespace qh
