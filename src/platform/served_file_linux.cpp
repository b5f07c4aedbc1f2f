#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/served_file.h"

namespace qh {
namespace {

int fdOf(const ServedFile& f) {
    return int(f.handle);
}

OpenFailure failureOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:  // no file can have such a name
            return OpenFailure::NotFound;
        case EACCES:
        case EPERM:
            return OpenFailure::Forbidden;
        default:
            return OpenFailure::Failed;
    }
}

OpenFailure describe(int fd, ServedFile& out) {
    out = ServedFile();
    if (fd < 0) return failureOf(errno);
    out.handle = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failureOf(errno);
    out.kind = S_ISREG(st.st_mode)   ? ServedKind::File
               : S_ISDIR(st.st_mode) ? ServedKind::Folder
                                     : ServedKind::Other;
    out.size = std::uint64_t(st.st_size);
    out.modified = st.st_mtime;
    return OpenFailure::None;
}

// O_NONBLOCK keeps a named pipe from stalling the open; it is then kind Other.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

ServedFile::ServedFile(ServedFile&& other) noexcept
    : kind(other.kind), size(other.size), modified(other.modified), handle(other.handle) {
    other.handle = -1;
}

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
    if (this != &other) {
        if (handle >= 0) ::close(fdOf(*this));
        kind = other.kind;
        size = other.size;
        modified = other.modified;
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

ServedFile::~ServedFile() {
    if (handle >= 0) ::close(fdOf(*this));
}

OpenFailure openServed(const std::string& path, ServedFile& out) {
    return describe(::open(path.c_str(), kOpenFlags), out);
}

OpenFailure openServedIn(const ServedFile& folder, const char* name, ServedFile& out) {
    return describe(::openat(fdOf(folder), name, kOpenFlags), out);
}

long long readServedAt(const ServedFile& file, char* buf, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fdOf(file), buf + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? (long long)done : -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return (long long)done;
}

bool listServedFolder(const ServedFile& folder, std::vector<FolderEntry>& entries) {
    // A descriptor of its own for the listing, closed with it; close-on-exec
    // so that a child process started meanwhile does not inherit it.
    int listFd = ::fcntl(fdOf(folder), F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return false;
    }
    errno = 0;
    while (struct dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = d->d_type == DT_DIR;
        if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(fdOf(folder), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isFolder});
        errno = 0;
    }
    int readErr = errno;
    ::closedir(dir);
    return readErr == 0;
}

}  // namespace qh
