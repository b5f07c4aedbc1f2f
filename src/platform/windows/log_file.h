#pragma once
// The log file of a program without standard error (Windows units only).
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace qh::win {

// Appends entries to the first of its candidate paths that can be opened
// (the next one is tried when a folder cannot be written). Once an entry
// would take the file past limit bytes, the file is renamed to PATH.1,
// replacing the previous one, and a new file is begun: at most two files of
// bounded size are kept. Each entry is one write. Not thread-safe: the log's
// lock guards it.
class LogFile {
  public:
    LogFile(std::vector<std::wstring> candidates, unsigned long long limit);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(std::string_view entry);
    const std::wstring& path() const { return path_; }  // "" until opened

  private:
    bool open();
    std::vector<std::wstring> candidates_;
    unsigned long long limit_;
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    unsigned long long size_ = 0;
};

}  // namespace qh::win
