// The log on Windows. A windowed program usually has no standard error:
// then the entries go to quillhaven.log beside the executable, or under
// %LOCALAPPDATA%\Quillhaven when that folder cannot be written, and the file
// is renamed to quillhaven.log.1 (replacing the previous one) once it would
// pass its limit, so at most two files of bounded size are kept.
#include <windows.h>

#include <io.h>

#include <string>

#include "platform/log_sink.h"

namespace qh {
namespace {

constexpr unsigned long long kLogFileLimit = 4ull << 20;

void writeAll(HANDLE h, std::string_view entry) {
    const char* p = entry.data();
    size_t left = entry.size();
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, p, DWORD(left), &n, nullptr) || n == 0) return;
        p += n;
        left -= n;
    }
}

bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::wstring exeFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return buf.substr(0, buf.find_last_of(L"\\/"));
}

HANDLE openAppend(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The log file: found on first use, renamed and reopened when full.
struct LogFile {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    unsigned long long size = 0;

    bool open() {
        if (path.empty()) {
            std::wstring beside = exeFolder() + L"\\quillhaven.log";
            handle = openAppend(beside);
            if (handle != INVALID_HANDLE_VALUE) {
                path = beside;
            } else {
                wchar_t local[MAX_PATH];
                DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
                if (n == 0 || n >= MAX_PATH) return false;
                std::wstring dir = std::wstring(local, n) + L"\\Quillhaven";
                ::CreateDirectoryW(dir.c_str(), nullptr);
                path = dir + L"\\quillhaven.log";
                handle = openAppend(path);
            }
        } else {
            handle = openAppend(path);
        }
        if (handle == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER n{};
        size = ::GetFileSizeEx(handle, &n) ? (unsigned long long)n.QuadPart : 0;
        return true;
    }

    void write(std::string_view entry) {
        if (handle == INVALID_HANDLE_VALUE && !open()) return;
        if (size > 0 && size + entry.size() > kLogFileLimit) {
            ::CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
            ::MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!open()) return;
        }
        writeAll(handle, entry);
        size += entry.size();
    }
};

}  // namespace

void writeLogEntry(int fd, std::string_view entry) {
    if (fd != 2) {
        auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        if (h != INVALID_HANDLE_VALUE) writeAll(h, entry);
        return;
    }
    // Standard error is looked at once: a windowed program keeps what it
    // was started with.
    static const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    static const bool toStderr = usable(err);
    if (toStderr) {
        writeAll(err, entry);
        return;
    }
    // Never destroyed: threads may still log while the process ends. The
    // caller's lock guards it.
    static LogFile* file = new LogFile;
    file->write(entry);
}

}  // namespace qh
