#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paths.h"
#include "platform/fs.h"

namespace qh {
namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
    return Error{std::string(op) + " " + path + ": " + std::strerror(err)};
}

// Removes what lies inside the folder open as dirFd, then the entry itself.
// Returns the first error met; goes on with the rest after an error.
MaybeError removeTree(int parentFd, const char* name, const std::string& path) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOTDIR: a file stands where a folder of the path should be, so
        // nothing exists at the path itself.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return sysError("lstat", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name, 0) != 0 && errno != ENOENT)
            return sysError("unlink", path, errno);
        return std::nullopt;
    }
    MaybeError first;
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        first = sysError("open", path, errno);
    } else if (DIR* dir = ::fdopendir(fd)) {
        std::vector<std::string> names;
        errno = 0;
        while (dirent* e = ::readdir(dir)) {
            std::string_view n(e->d_name);
            if (n != "." && n != "..") names.emplace_back(n);
        }
        for (const auto& n : names) {
            MaybeError err = removeTree(::dirfd(dir), n.c_str(), path + "/" + n);
            if (err && !first) first = err;
        }
        ::closedir(dir);
    } else {
        first = sysError("open", path, errno);
        ::close(fd);
    }
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && !first)
        first = sysError("remove", path, errno);
    return first;
}

}  // namespace

MaybeError makeDirs(const std::string& path) {
    if (path.empty()) return Error{"mkdir: empty path"};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return Error{"mkdir " + path + ": not a directory"};
    }
    std::string parent = dirPart(path);
    if (parent != path && parent != "." && parent != "/") {
        if (MaybeError err = makeDirs(parent)) return err;
    }
    if (::mkdir(path.c_str(), 0755) != 0) {
        int e = errno;
        if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return std::nullopt;
        return sysError("mkdir", path, e);
    }
    return std::nullopt;
}

MaybeError removeAll(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return removeTree(AT_FDCWD, path.c_str(), path);
}

MaybeError writeWholeFile(const std::string& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return sysError("open", path, errno);
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return sysError("write", path, e);
        }
        p += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0) return sysError("close", path, errno);
    return std::nullopt;
}

MaybeError readWholeFile(const std::string& path, std::string& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sysError("open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return sysError("stat", path, e);
    }
    content.clear();
    content.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return sysError("read", path, e);
        }
        if (n == 0) break;
        content.append(buf, size_t(n));
    }
    ::close(fd);
    return std::nullopt;
}

MaybeError listFolder(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return sysError("open", path, errno);
    MaybeError err;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) err = sysError("readdir", path, errno);
            break;
        }
        std::string_view n(e->d_name);
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    return err;
}

}  // namespace qh
