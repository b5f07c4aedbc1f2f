// Unpacking on Windows: zip archives (what Windows JDKs come as), read here
// over zlib's inflate. Windows has no zip reader of its own to call from a
// program (the shell's folder view is not one), and Debian offers no
// libarchive built for mingw-w64; the format's part needed here (stored and
// deflated entries, zip64 sizes, the central directory) is small. Every
// entry goes through the shared path rules; links are refused, as a Windows
// JDK has none.
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "paths.h"
#include "platform/fs.h"
#include "platform/unpack.h"
#include "platform/windows/wide.h"
#include "toolchains/archive_paths.h"

namespace qh {
namespace {

UnpackResult failed(UnpackFailure f, std::string detail) {
    return {f, std::move(detail)};
}

UnpackResult writeFailure(const std::string& what, DWORD e) {
    const bool full = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL;
    return failed(full ? UnpackFailure::DiskFull : UnpackFailure::Write,
                  what + ": " + win::errorText(e));
}

std::uint16_t u16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16);
}
std::uint64_t u64(const unsigned char* p) {
    return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32);
}

struct Archive {
    win::Handle file;
    std::uint64_t size = 0;

    bool readAt(std::uint64_t offset, void* into, size_t n) {
        if (offset > size || n > size - offset) return false;
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD got = 0;
        return ::ReadFile(file.h, into, DWORD(n), &got, &at) && got == n;
    }
};

struct Entry {
    std::string name;
    bool folder = false;
    bool link = false;
    bool encrypted = false;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

// Names without the UTF-8 flag are in code page 437.
std::string entryName(const unsigned char* p, size_t n, bool utf8) {
    std::string raw(reinterpret_cast<const char*>(p), n);
    if (utf8) return raw;
    bool ascii = true;
    for (unsigned char c : raw) ascii = ascii && c < 0x80;
    if (ascii) return raw;
    int w = ::MultiByteToWideChar(437, 0, raw.data(), int(raw.size()), nullptr, 0);
    std::wstring wide(size_t(w), L'\0');
    ::MultiByteToWideChar(437, 0, raw.data(), int(raw.size()), wide.data(), w);
    return win::narrow(wide);
}

// The entries of the central directory.
UnpackResult readDirectory(Archive& a, std::vector<Entry>& entries, std::uint64_t& dataEnd,
                           const UnpackLimits& limits) {
    const size_t tail = size_t(std::min<std::uint64_t>(a.size, 22 + 65535));
    if (tail < 22) return failed(UnpackFailure::Corrupt, "not a zip archive");
    std::vector<unsigned char> end(tail);
    if (!a.readAt(a.size - tail, end.data(), tail))
        return failed(UnpackFailure::Corrupt, "read failed");
    // The end record, found from the back: its comment must reach the end exactly.
    size_t at = std::string::npos;
    for (size_t i = tail - 22 + 1; i-- > 0;) {
        if (u32(&end[i]) == 0x06054b50 && i + 22 + u16(&end[i + 20]) == tail) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos)
        return failed(UnpackFailure::Corrupt, "no end of central directory");
    const unsigned char* e = &end[at];
    if (u16(e + 4) != 0 || u16(e + 6) != 0)
        return failed(UnpackFailure::Unsupported, "a split archive");
    std::uint64_t count = u16(e + 10), dirSize = u32(e + 12), dirOffset = u32(e + 16);
    std::uint64_t endAt = a.size - tail + at;
    if (count == 0xffff || dirSize == 0xffffffff || dirOffset == 0xffffffff) {
        unsigned char loc[20], rec[56];
        if (endAt < 20 || !a.readAt(endAt - 20, loc, 20) || u32(loc) != 0x07064b50)
            return failed(UnpackFailure::Corrupt, "no zip64 end locator");
        std::uint64_t recAt = u64(loc + 8);
        if (!a.readAt(recAt, rec, 56) || u32(rec) != 0x06064b50)
            return failed(UnpackFailure::Corrupt, "no zip64 end record");
        count = u64(rec + 32);
        dirSize = u64(rec + 40);
        dirOffset = u64(rec + 48);
        endAt = recAt;
    }
    if (count > limits.maxEntries)
        return failed(UnpackFailure::TooLarge, "more entries than the limit");
    if (dirOffset > endAt || dirSize > endAt - dirOffset || dirSize > (std::uint64_t(256) << 20))
        return failed(UnpackFailure::Corrupt, "central directory out of place");
    dataEnd = dirOffset;
    std::vector<unsigned char> dir(size_t(dirSize) + 1);
    if (!a.readAt(dirOffset, dir.data(), size_t(dirSize)))
        return failed(UnpackFailure::Corrupt, "read failed");
    size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (p + 46 > dirSize || u32(&dir[p]) != 0x02014b50)
            return failed(UnpackFailure::Corrupt, "damaged central directory");
        const unsigned char* h = &dir[p];
        const size_t nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
        if (p + 46 + nameLen + extraLen + commentLen > dirSize)
            return failed(UnpackFailure::Corrupt, "damaged central directory");
        Entry en;
        const std::uint16_t flags = u16(h + 8);
        en.encrypted = flags & 0x0041;
        en.method = u16(h + 10);
        en.crc = u32(h + 16);
        en.compressed = u32(h + 20);
        en.size = u32(h + 24);
        en.localOffset = u32(h + 42);
        en.name = entryName(h + 46, nameLen, flags & 0x0800);
        const std::uint32_t external = u32(h + 38);
        const bool unixMode = (u16(h + 4) >> 8) == 3;
        const std::uint32_t type = (external >> 16) & 0170000;
        en.link = unixMode && type == 0120000;
        en.folder = (!en.name.empty() && en.name.back() == '/') || (unixMode && type == 0040000) ||
                    (external & 0x10);
        // Sizes and offset beyond 32 bits are in the zip64 extra field, in
        // this order, each only when its 32-bit field is all ones.
        const unsigned char* x = h + 46 + nameLen;
        for (size_t q = 0; q + 4 <= extraLen;) {
            const std::uint16_t id = u16(x + q), len = u16(x + q + 2);
            if (q + 4 + len > extraLen) break;
            if (id == 0x0001) {
                size_t f = q + 4, fend = q + 4 + len;
                auto next = [&](std::uint64_t& v) {
                    if (v != 0xffffffff) return true;
                    if (f + 8 > fend) return false;
                    v = u64(x + f);
                    f += 8;
                    return true;
                };
                if (!next(en.size) || !next(en.compressed) || !next(en.localOffset))
                    return failed(UnpackFailure::Corrupt, "damaged zip64 field");
            }
            q += 4 + len;
        }
        entries.push_back(std::move(en));
        p += 46 + nameLen + extraLen + commentLen;
    }
    return {};
}

UnpackResult makeFolders(const std::string& root, const std::string& clean) {
    std::string path = root;
    size_t start = 0;
    while (start < clean.size()) {
        size_t end = clean.find('/', start);
        if (end == std::string::npos) end = clean.size();
        path += "\\" + clean.substr(start, end - start);
        const std::wstring w = win::filePath(path);
        if (!::CreateDirectoryW(w.c_str(), nullptr)) {
            DWORD e = ::GetLastError();
            DWORD attrs = ::GetFileAttributesW(w.c_str());
            if (e != ERROR_ALREADY_EXISTS || attrs == INVALID_FILE_ATTRIBUTES ||
                !(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
                return writeFailure("mkdir " + path, e);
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

// Writes one entry's data, inflated and checked against its CRC and size.
UnpackResult writeEntry(Archive& a, const Entry& en, std::uint64_t dataAt, const std::string& path,
                        std::uint64_t& total, const UnpackLimits& limits,
                        const std::atomic<bool>* cancel) {
    win::Handle out(::CreateFileW(win::filePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) return writeFailure("create " + path, ::GetLastError());
    z_stream z{};
    const bool deflated = en.method == 8;
    if (deflated && inflateInit2(&z, -15) != Z_OK)
        return failed(UnpackFailure::Write, "inflateInit2");
    struct End {
        z_stream* z;
        bool on;
        ~End() {
            if (on) inflateEnd(z);
        }
    } endInflate{&z, deflated};

    std::vector<unsigned char> in(256 * 1024), buf(256 * 1024);
    std::uint64_t readSoFar = 0, written = 0;
    std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
    bool streamEnded = !deflated;
    auto emit = [&](const unsigned char* data, size_t n) -> UnpackResult {
        written += n;
        total += n;
        if (written > en.size)
            return failed(UnpackFailure::Corrupt, path + ": longer than recorded");
        if (total > limits.maxBytes)
            return failed(UnpackFailure::TooLarge, "more than the unpacked size limit");
        crc = std::uint32_t(crc32(crc, data, uInt(n)));
        DWORD put = 0;
        if (!::WriteFile(out.h, data, DWORD(n), &put, nullptr) || put != n)
            return writeFailure("write " + path, ::GetLastError());
        return {};
    };
    while (readSoFar < en.compressed) {
        if (cancelled(cancel)) return failed(UnpackFailure::Cancelled, "cancelled");
        const size_t n = size_t(std::min<std::uint64_t>(in.size(), en.compressed - readSoFar));
        if (!a.readAt(dataAt + readSoFar, in.data(), n))
            return failed(UnpackFailure::Corrupt, path + ": cut off");
        readSoFar += n;
        if (!deflated) {
            if (UnpackResult r = emit(in.data(), n); !r.ok()) return r;
            continue;
        }
        z.next_in = in.data();
        z.avail_in = uInt(n);
        while (z.avail_in > 0 && !streamEnded) {
            z.next_out = buf.data();
            z.avail_out = uInt(buf.size());
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return failed(UnpackFailure::Corrupt,
                              path + ": " + (z.msg ? z.msg : "inflate failed"));
            if (UnpackResult r = emit(buf.data(), buf.size() - z.avail_out); !r.ok()) return r;
            if (rc == Z_STREAM_END) streamEnded = true;
            if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
        }
    }
    // The deflate stream may still hold output once all input is in.
    while (deflated && !streamEnded) {
        z.next_out = buf.data();
        z.avail_out = uInt(buf.size());
        int rc = inflate(&z, Z_FINISH);
        if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_out == 0))
            return failed(UnpackFailure::Corrupt, path + ": the data ends early");
        if (UnpackResult r = emit(buf.data(), buf.size() - z.avail_out); !r.ok()) return r;
        streamEnded = rc == Z_STREAM_END;
    }
    if (written != en.size) return failed(UnpackFailure::Corrupt, path + ": shorter than recorded");
    if (crc != en.crc) return failed(UnpackFailure::Corrupt, path + ": CRC mismatch");
    // On the disk before the folder is moved into place.
    if (!::FlushFileBuffers(out.h)) return writeFailure("flush " + path, ::GetLastError());
    return {};
}

UnpackResult unpackInto(const std::string& archivePath, const std::string& root,
                        const std::atomic<bool>* cancel, const UnpackLimits& limits) {
    Archive a;
    a.file.reset(::CreateFileW(win::filePath(archivePath).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!a.file.valid()) return writeFailure("open " + archivePath, ::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(a.file.h, &size))
        return writeFailure("size " + archivePath, ::GetLastError());
    a.size = std::uint64_t(size.QuadPart);

    std::vector<Entry> entries;
    std::uint64_t dataEnd = 0;
    if (UnpackResult r = readDirectory(a, entries, dataEnd, limits); !r.ok()) return r;

    UnpackPlan plan;
    std::uint64_t total = 0;
    for (const Entry& en : entries) {
        if (cancelled(cancel)) return failed(UnpackFailure::Cancelled, "cancelled");
        std::string clean;
        if (MaybeError err = checkEntryName(en.name, clean))
            return failed(UnpackFailure::Unsafe, err->message);
        if (en.link) return failed(UnpackFailure::Unsupported, "link entry " + clean);
        if (en.encrypted) return failed(UnpackFailure::Unsupported, "encrypted entry " + clean);
        if (en.folder) {
            if (MaybeError err = planEntry(plan, clean, EntryKind::Folder))
                return failed(UnpackFailure::Unsafe, err->message);
            if (UnpackResult r = makeFolders(root, clean); !r.ok()) return r;
            continue;
        }
        if (en.method != 0 && en.method != 8)
            return failed(
                UnpackFailure::Unsupported,
                "entry " + clean + " is compressed with method " + std::to_string(en.method));
        if (en.method == 0 && en.compressed != en.size)
            return failed(UnpackFailure::Corrupt, "stored entry " + clean + " of two sizes");
        if (MaybeError err = planEntry(plan, clean, EntryKind::File))
            return failed(UnpackFailure::Unsafe, err->message);
        unsigned char local[30];
        if (!a.readAt(en.localOffset, local, 30) || u32(local) != 0x04034b50)
            return failed(UnpackFailure::Corrupt, "no local header for " + clean);
        const std::uint64_t dataAt = en.localOffset + 30 + u16(local + 26) + u16(local + 28);
        if (dataAt > dataEnd || en.compressed > dataEnd - dataAt)
            return failed(UnpackFailure::Corrupt, "entry " + clean + " out of place");
        if (UnpackResult r = makeFolders(root, parentOf(clean)); !r.ok()) return r;
        std::string path = root;
        for (char c : "\\" + clean) path.push_back(c == '/' ? '\\' : c);
        if (UnpackResult r = writeEntry(a, en, dataAt, path, total, limits, cancel); !r.ok())
            return r;
    }
    if (MaybeError err = checkPlan(plan)) return failed(UnpackFailure::Unsafe, err->message);
    return {};
}

}  // namespace

UnpackResult unpackArchive(const std::string& archive, const std::string& into,
                           const std::atomic<bool>* cancel, const UnpackLimits& limits) {
    if (!::CreateDirectoryW(win::filePath(into).c_str(), nullptr))
        return writeFailure("mkdir " + into, ::GetLastError());
    UnpackResult r = unpackInto(archive, into, cancel, limits);
    if (!r.ok()) removeAll(into);
    return r;
}

}  // namespace qh
