// The log on Windows. A windowed program usually has no standard error:
// then the entries go to quillhaven.log beside the executable, or under
// %LOCALAPPDATA%\Quillhaven when that folder cannot be written, capped at
// 4 MiB with one previous file kept (see platform/windows/log_file.h).
#include <windows.h>

#include <io.h>

#include <string>

#include "platform/log_sink.h"
#include "platform/windows/log_file.h"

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

std::vector<std::wstring> logFileCandidates() {
    std::vector<std::wstring> paths = {exeFolder() + L"\\quillhaven.log"};
    wchar_t local[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring dir = std::wstring(local, n) + L"\\Quillhaven";
        paths.push_back(dir + L"\\quillhaven.log");
    }
    return paths;
}

HANDLE openAppend(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace win {

LogFile::LogFile(std::vector<std::wstring> candidates, unsigned long long limit)
    : candidates_(std::move(candidates)), limit_(limit) {}

LogFile::~LogFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
}

bool LogFile::open() {
    if (path_.empty()) {
        for (const std::wstring& candidate : candidates_) {
            // The folder of a later candidate is made when it is missing.
            ::CreateDirectoryW(candidate.substr(0, candidate.find_last_of(L'\\')).c_str(), nullptr);
            handle_ = openAppend(candidate);
            if (handle_ != INVALID_HANDLE_VALUE) {
                path_ = candidate;
                break;
            }
        }
    } else {
        handle_ = openAppend(path_);
    }
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER n{};
    size_ = ::GetFileSizeEx(handle_, &n) ? (unsigned long long)n.QuadPart : 0;
    return true;
}

void LogFile::write(std::string_view entry) {
    if (handle_ == INVALID_HANDLE_VALUE && !open()) return;
    if (size_ > 0 && size_ + entry.size() > limit_) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        ::MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!open()) return;
    }
    writeAll(handle_, entry);
    size_ += entry.size();
}

}  // namespace win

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
    // Never destroyed: threads may still log while the process ends.
    static win::LogFile* file = new win::LogFile(logFileCandidates(), kLogFileLimit);
    file->write(entry);
}

}  // namespace qh
