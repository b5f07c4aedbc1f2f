#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paths.h"
#include "platform/durable_file.h"

namespace qh {
namespace {

Error errnoError(const std::string& what, int err) {
    return Error{what + ": " + std::strerror(err)};
}

MaybeError syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoError("open " + folder, errno);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return errnoError("fsync " + folder, err);
    return std::nullopt;
}

MaybeError writeAndSync(const std::string& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errnoError("open " + path, errno);
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return errnoError("write " + path, err);
        }
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return errnoError("fsync " + path, err);
    }
    if (::close(fd) != 0) return errnoError("close " + path, errno);
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MaybeError replaceFileDurably(const std::string& path, std::string_view content,
                              const std::string& backupPath, const StopAt& stopAt) {
    const std::string folder = dirPart(path);
    const std::string temp = joinPath({folder, "." + baseName(path) + ".tmp"});
    auto stop = [&](ReplaceStep step) { return stopAt && stopAt(step); };

    if (MaybeError err = writeAndSync(temp, content)) {
        ::unlink(temp.c_str());
        return err;
    }
    if (stop(ReplaceStep::TempWritten)) return Error{"stopped"};

    // The backup gets the old file's content by a second name for the same
    // data, put in place by a rename of its own: the file itself is never
    // without a name.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        const std::string backupTemp = backupPath + ".tmp";
        ::unlink(backupTemp.c_str());
        if (::link(path.c_str(), backupTemp.c_str()) != 0)
            return errnoError("link " + backupTemp, errno);
        if (::rename(backupTemp.c_str(), backupPath.c_str()) != 0)
            return errnoError("rename " + backupPath, errno);
    }
    if (stop(ReplaceStep::BackupMade)) return Error{"stopped"};

    if (::rename(temp.c_str(), path.c_str()) != 0) return errnoError("rename " + path, errno);
    if (stop(ReplaceStep::Renamed)) return Error{"stopped"};
    return syncFolder(folder);
}

MaybeError moveFileDurably(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return errnoError("rename " + from + " to " + to, errno);
    if (MaybeError err = syncFolder(dirPart(to))) return err;
    return syncFolder(dirPart(from));
}

FileStamp fileStamp(const std::string& path) {
    struct stat st {};
    FileStamp stamp;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.exists = true;
    stamp.size = std::uint64_t(st.st_size);
    stamp.modifiedMs = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return stamp;
}

}  // namespace qh
