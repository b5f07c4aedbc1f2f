// Unpacking on Linux: libarchive (opened on first use) reads tar (with gzip)
// and zip; the entries are written here, not by libarchive's disk writer, so
// that each one goes through the shared path rules first, files are opened
// with O_EXCL and O_NOFOLLOW, and links are made only after the whole archive
// has passed.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "platform/linux/system_library.h"
#include "platform/unpack.h"
#include "toolchains/archive_paths.h"

namespace qh {
namespace {

// libarchive's functions, looked up the first time an archive is unpacked
// (see platform/linux/system_library.h).
struct Archive {
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&archive_read_support_format_gnutar) read_support_format_gnutar = nullptr;
    decltype(&archive_read_support_format_zip_seekable) read_support_format_zip_seekable = nullptr;
    decltype(&archive_read_open_filename) read_open_filename = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_hardlink_utf8) entry_hardlink_utf8 = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_perm) entry_perm = nullptr;
    decltype(&archive_entry_symlink_utf8) entry_symlink_utf8 = nullptr;
    decltype(&archive_entry_symlink) entry_symlink = nullptr;
    std::string error;  // why libarchive cannot be used; empty when it can
};

const Archive& libarchive() {
    static const Archive api = [] {
        Archive a;
        SystemLibrary lib("libarchive.so.13");
        lib.bind(a.read_new, "archive_read_new");
        lib.bind(a.read_free, "archive_read_free");
        lib.bind(a.read_data, "archive_read_data");
        lib.bind(a.error_string, "archive_error_string");
        lib.bind(a.read_support_filter_gzip, "archive_read_support_filter_gzip");
        lib.bind(a.read_support_format_tar, "archive_read_support_format_tar");
        lib.bind(a.read_support_format_gnutar, "archive_read_support_format_gnutar");
        lib.bind(a.read_support_format_zip_seekable, "archive_read_support_format_zip_seekable");
        lib.bind(a.read_open_filename, "archive_read_open_filename");
        lib.bind(a.read_next_header, "archive_read_next_header");
        lib.bind(a.entry_pathname_utf8, "archive_entry_pathname_utf8");
        lib.bind(a.entry_pathname, "archive_entry_pathname");
        lib.bind(a.entry_hardlink_utf8, "archive_entry_hardlink_utf8");
        lib.bind(a.entry_hardlink, "archive_entry_hardlink");
        lib.bind(a.entry_filetype, "archive_entry_filetype");
        lib.bind(a.entry_perm, "archive_entry_perm");
        lib.bind(a.entry_symlink_utf8, "archive_entry_symlink_utf8");
        lib.bind(a.entry_symlink, "archive_entry_symlink");
        a.error = lib.error();
        return a;
    }();
    return api;
}

std::string errnoText(int err) {
    const char* d = ::strerrordesc_np(err);
    return d ? d : "errno " + std::to_string(err);
}

UnpackResult failed(UnpackFailure f, std::string detail) {
    return {f, std::move(detail)};
}

UnpackResult writeFailure(const std::string& what, int err) {
    return failed(err == ENOSPC || err == EDQUOT ? UnpackFailure::DiskFull : UnpackFailure::Write,
                  what + ": " + errnoText(err));
}

struct Reader {
    archive* a = libarchive().read_new();
    ~Reader() { libarchive().read_free(a); }
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// Makes the folders of a cleaned relative path below root, each one checked
// to be a real folder (never a link) when it exists already.
UnpackResult makeFolders(const std::string& root, const std::string& clean) {
    std::string path = root;
    size_t start = 0;
    while (start < clean.size()) {
        size_t end = clean.find('/', start);
        if (end == std::string::npos) end = clean.size();
        path += "/" + clean.substr(start, end - start);
        if (::mkdir(path.c_str(), 0755) != 0) {
            int err = errno;
            struct stat st {};
            if (err != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return writeFailure("mkdir " + path, err);
        }
        start = end + 1;
    }
    return {};
}

std::string parentOf(const std::string& clean) {
    size_t slash = clean.rfind('/');
    return slash == std::string::npos ? std::string() : clean.substr(0, slash);
}

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

UnpackResult writeFile(archive* a, const std::string& root, const std::string& clean, mode_t mode,
                       std::uint64_t& total, const UnpackLimits& limits,
                       const std::atomic<bool>* cancel) {
    if (UnpackResult r = makeFolders(root, parentOf(clean)); !r.ok()) return r;
    const std::string path = root + "/" + clean;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return writeFailure("open " + path, errno);
    std::vector<char> buffer(256 * 1024);
    UnpackResult r;
    for (;;) {
        if (cancelled(cancel)) {
            r = failed(UnpackFailure::Cancelled, "cancelled");
            break;
        }
        la_ssize_t n = libarchive().read_data(a, buffer.data(), buffer.size());
        if (n < 0) {
            r = failed(UnpackFailure::Corrupt, clean + ": " + libarchive().error_string(a));
            break;
        }
        if (n == 0) break;
        total += std::uint64_t(n);
        if (total > limits.maxBytes) {
            r = failed(UnpackFailure::TooLarge, "more than the unpacked size limit");
            break;
        }
        size_t done = 0;
        while (done < size_t(n) && r.ok()) {
            ssize_t w = ::write(fd, buffer.data() + done, size_t(n) - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                r = writeFailure("write " + path, w < 0 ? errno : ENOSPC);
            else
                done += size_t(w);
        }
        if (!r.ok()) break;
    }
    // The executable bits are kept (bin/java must run); nothing else is.
    if (r.ok() && ::fchmod(fd, (mode & 0111) ? 0755 : 0644) != 0)
        r = writeFailure("chmod " + path, errno);
    if (::close(fd) != 0 && r.ok()) r = writeFailure("close " + path, errno);
    return r;
}

UnpackResult unpackInto(const std::string& archivePath, const std::string& root,
                        const std::atomic<bool>* cancel, const UnpackLimits& limits) {
    Reader reader;
    archive* a = reader.a;
    libarchive().read_support_filter_gzip(a);
    libarchive().read_support_format_tar(a);
    libarchive().read_support_format_gnutar(a);
    // Zip through its central directory only: a cut-off archive is refused
    // rather than read as far as its entries go.
    libarchive().read_support_format_zip_seekable(a);
    if (libarchive().read_open_filename(a, archivePath.c_str(), 256 * 1024) != ARCHIVE_OK)
        return failed(UnpackFailure::Corrupt, libarchive().error_string(a));

    UnpackPlan plan;
    std::uint64_t total = 0, entries = 0;
    for (;;) {
        if (cancelled(cancel)) return failed(UnpackFailure::Cancelled, "cancelled");
        archive_entry* entry = nullptr;
        int rc = libarchive().read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) return failed(UnpackFailure::Corrupt, libarchive().error_string(a));
        if (++entries > limits.maxEntries)
            return failed(UnpackFailure::TooLarge, "more entries than the limit");
        // Names in UTF-8 whatever the process's locale; libarchive converts
        // from what the archive says its names are in.
        const char* name = libarchive().entry_pathname_utf8(entry);
        if (!name) name = libarchive().entry_pathname(entry);
        if (!name) return failed(UnpackFailure::Corrupt, "an entry without a name");
        std::string clean;
        if (MaybeError err = checkEntryName(name, clean))
            return failed(UnpackFailure::Unsafe, err->message);

        const char* hardlink = libarchive().entry_hardlink_utf8(entry);
        if (!hardlink) hardlink = libarchive().entry_hardlink(entry);
        if (const char* target = hardlink) {
            if (MaybeError err = planEntry(plan, clean, EntryKind::Hardlink, target))
                return failed(UnpackFailure::Unsafe, err->message);
            continue;
        }
        const mode_t type = libarchive().entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (MaybeError err = planEntry(plan, clean, EntryKind::Folder))
                return failed(UnpackFailure::Unsafe, err->message);
            if (UnpackResult r = makeFolders(root, clean); !r.ok()) return r;
        } else if (type == AE_IFREG) {
            if (MaybeError err = planEntry(plan, clean, EntryKind::File))
                return failed(UnpackFailure::Unsafe, err->message);
            UnpackResult r =
                writeFile(a, root, clean, libarchive().entry_perm(entry), total, limits, cancel);
            if (!r.ok()) return r;
        } else if (type == AE_IFLNK) {
            const char* target = libarchive().entry_symlink_utf8(entry);
            if (!target) target = libarchive().entry_symlink(entry);
            if (MaybeError err = planEntry(plan, clean, EntryKind::Symlink, target ? target : ""))
                return failed(UnpackFailure::Unsafe, err->message);
        } else {
            return failed(UnpackFailure::Unsupported,
                          "entry " + clean + " is not a file, folder or link");
        }
    }

    if (MaybeError err = checkPlan(plan)) return failed(UnpackFailure::Unsafe, err->message);
    for (const auto& [path, target] : plan.symlinks) {
        if (UnpackResult r = makeFolders(root, parentOf(path)); !r.ok()) return r;
        const std::string at = root + "/" + path;
        if (::symlink(target.c_str(), at.c_str()) != 0) return writeFailure("symlink " + at, errno);
    }
    for (const auto& [path, target] : hardlinksToMake(plan)) {
        if (UnpackResult r = makeFolders(root, parentOf(path)); !r.ok()) return r;
        const std::string at = root + "/" + path, from = root + "/" + target;
        if (::link(from.c_str(), at.c_str()) != 0) return writeFailure("link " + at, errno);
    }
    return {};
}

// Puts what was written on the disk, so that the folder is whole once it is
// moved into place even if the power fails soon after.
UnpackResult flushToDisk(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return writeFailure("open " + root, errno);
    UnpackResult r;
    if (::syncfs(fd) != 0) r = writeFailure("syncfs " + root, errno);
    ::close(fd);
    return r;
}

}  // namespace

// libarchive converts entry names to the character set of the locale; in the
// "C" locale names beyond ASCII would be lost. This thread reads the archive
// in a UTF-8 locale of its own (uselocale changes only the calling thread).
struct Utf8Locale {
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    locale_t old = utf8 ? ::uselocale(utf8) : locale_t(0);
    ~Utf8Locale() {
        if (!utf8) return;
        ::uselocale(old);
        ::freelocale(utf8);
    }
    Utf8Locale() = default;
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
};

UnpackResult unpackArchive(const std::string& archive, const std::string& into,
                           const std::atomic<bool>* cancel, const UnpackLimits& limits) {
    if (!libarchive().error.empty()) return failed(UnpackFailure::Write, libarchive().error);
    if (::mkdir(into.c_str(), 0755) != 0) return writeFailure("mkdir " + into, errno);
    UnpackResult r;
    {
        Utf8Locale locale;
        r = unpackInto(archive, into, cancel, limits);
    }
    if (r.ok()) r = flushToDisk(into);
    if (!r.ok()) removeAll(into);
    return r;
}

}  // namespace qh
