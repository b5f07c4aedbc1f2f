#include "paths.h"
#include "platform/durable_file.h"
#include "platform/windows/wide.h"

namespace qh {
namespace {

Error lastError(const std::string& what) {
    return Error{what + ": " + win::errorText(::GetLastError())};
}

// Writes the whole file and flushes it to the disk before returning.
MaybeError writeThrough(const std::string& path, std::string_view content) {
    win::Handle file(::CreateFileW(win::filePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                   nullptr));
    if (!file.valid()) return lastError("open " + path);
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left), written = 0;
        if (!::WriteFile(file.h, p, chunk, &written, nullptr)) return lastError("write " + path);
        p += written;
        left -= written;
    }
    if (!::FlushFileBuffers(file.h)) return lastError("flush " + path);
    return std::nullopt;
}

MaybeError moveThrough(const std::string& from, const std::string& to, DWORD flags) {
    if (!::MoveFileExW(win::filePath(from).c_str(), win::filePath(to).c_str(),
                       flags | MOVEFILE_WRITE_THROUGH))
        return lastError("move " + from + " to " + to);
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

MaybeError replaceFileDurably(const std::string& path, std::string_view content,
                              const std::string& backupPath, const StopAt& stopAt) {
    const std::string temp = joinPath({dirPart(path), "." + baseName(path) + ".tmp"});
    auto stop = [&](ReplaceStep step) { return stopAt && stopAt(step); };

    if (MaybeError err = writeThrough(temp, content)) {
        ::DeleteFileW(win::filePath(temp).c_str());
        return err;
    }
    if (stop(ReplaceStep::TempWritten)) return Error{"stopped"};

    // The backup is a copy put in place by a move of its own: the file itself
    // is never without its name.
    if (fileStamp(path).exists) {
        const std::string backupTemp = backupPath + ".tmp";
        if (!::CopyFileW(win::filePath(path).c_str(), win::filePath(backupTemp).c_str(), FALSE))
            return lastError("copy " + path);
        if (MaybeError err = moveThrough(backupTemp, backupPath, MOVEFILE_REPLACE_EXISTING))
            return err;
    }
    if (stop(ReplaceStep::BackupMade)) return Error{"stopped"};

    if (MaybeError err = moveThrough(temp, path, MOVEFILE_REPLACE_EXISTING)) return err;
    if (stop(ReplaceStep::Renamed)) return Error{"stopped"};
    return std::nullopt;
}

MaybeError moveFileDurably(const std::string& from, const std::string& to) {
    return moveThrough(from, to, 0);
}

FileStamp fileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileStamp stamp;
    if (!::GetFileAttributesExW(win::filePath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return stamp;
    stamp.exists = true;
    stamp.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // FILETIME counts 100 ns steps from 1601; the epoch is 11644473600 s later.
    std::uint64_t ticks = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    stamp.modifiedMs = std::int64_t(ticks / 10000) - 11644473600000LL;
    return stamp;
}

}  // namespace qh
