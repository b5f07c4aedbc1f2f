#include "archive_maker.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

#include "test_support.h"

namespace qh::test {
namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, std::uint32_t(v));
    put32(out, std::uint32_t(v >> 32));
}

std::string rawDeflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string makeZip(const std::vector<ArchiveEntry>& entries, const ZipOptions& o) {
    std::string out, central;
    const std::uint32_t kMax32 = 0xffffffff;
    for (const ArchiveEntry& e : entries) {
        if (e.kind == ArchiveEntry::Hardlink) throw std::runtime_error("zip has no hard links");
        const std::string& data = e.kind == ArchiveEntry::Folder ? std::string() : e.data;
        std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        if (o.badCrc) crc ^= 0x5a5a5a5a;
        const bool deflated = o.deflate && e.kind == ArchiveEntry::File && !data.empty();
        const std::string stored = deflated ? rawDeflate(data) : data;
        std::uint16_t flags = 0x0800;  // names in UTF-8
        if (o.dataDescriptor) flags |= 0x0008;
        if (o.encrypted) flags |= 0x0001;
        const std::uint16_t method = deflated ? 8 : 0;
        const std::uint16_t needed = o.zip64 ? 45 : 20;
        const std::uint64_t offset = out.size();

        std::string localExtra;
        if (o.zip64) {
            put16(localExtra, 0x0001);
            put16(localExtra, 16);
            put64(localExtra, o.dataDescriptor ? 0 : data.size());
            put64(localExtra, o.dataDescriptor ? 0 : stored.size());
        }
        put32(out, 0x04034b50);
        put16(out, needed);
        put16(out, flags);
        put16(out, method);
        put16(out, 0);     // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, o.dataDescriptor ? 0 : crc);
        put32(out, o.zip64 ? kMax32 : o.dataDescriptor ? 0 : std::uint32_t(stored.size()));
        put32(out, o.zip64 ? kMax32 : o.dataDescriptor ? 0 : std::uint32_t(data.size()));
        put16(out, std::uint32_t(e.name.size()));
        put16(out, std::uint32_t(localExtra.size()));
        out += e.name;
        out += localExtra;
        out += stored;
        if (o.dataDescriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            if (o.zip64) {
                put64(out, stored.size());
                put64(out, data.size());
            } else {
                put32(out, std::uint32_t(stored.size()));
                put32(out, std::uint32_t(data.size()));
            }
        }

        std::uint32_t mode = e.kind == ArchiveEntry::Folder    ? 040755
                             : e.kind == ArchiveEntry::Symlink ? 0120777
                             : e.executable                    ? 0100755
                                                               : 0100644;
        std::string centralExtra;
        if (o.zip64) {
            put16(centralExtra, 0x0001);
            put16(centralExtra, 24);
            put64(centralExtra, data.size());
            put64(centralExtra, stored.size());
            put64(centralExtra, offset);
        }
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 45);  // made by: Unix
        put16(central, needed);
        put16(central, flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, o.zip64 ? kMax32 : std::uint32_t(stored.size()));
        put32(central, o.zip64 ? kMax32 : std::uint32_t(data.size()));
        put16(central, std::uint32_t(e.name.size()));
        put16(central, std::uint32_t(centralExtra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, (mode << 16) | (e.kind == ArchiveEntry::Folder ? 0x10 : 0));
        put32(central, o.zip64 ? kMax32 : std::uint32_t(offset));
        central += e.name;
        central += centralExtra;
    }
    const std::uint64_t centralOffset = out.size();
    out += central;
    if (o.zip64) {
        const std::uint64_t record = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, centralOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, o.zip64 ? 0xffff : std::uint32_t(entries.size()));
    put16(out, o.zip64 ? 0xffff : std::uint32_t(entries.size()));
    put32(out, o.zip64 ? kMax32 : std::uint32_t(central.size()));
    put32(out, o.zip64 ? kMax32 : std::uint32_t(centralOffset));
    put16(out, 0);
    return out;
}

void writeZip(const std::string& path, const std::vector<ArchiveEntry>& entries,
              const ZipOptions& options) {
    writeFile(path, makeZip(entries, options));
}

std::vector<ArchiveEntry> standInJdk(const std::string& top, const std::string& version,
                                     const std::string& javaExe) {
    std::vector<ArchiveEntry> e;
    e.push_back({top + "/", ArchiveEntry::Folder, "", false});
    e.push_back({top + "/bin/", ArchiveEntry::Folder, "", false});
    if (javaExe.empty()) {
        // Answers as a JDK's java does, on standard error.
        std::string java =
            "#!/bin/sh\n"
            "home=$(cd \"$(dirname \"$(readlink -f \"$0\")\")/..\" && pwd)\n"
            "echo 'Property settings:' >&2\n"
            "echo \"    java.home = $home\" >&2\n"
            "echo '    java.vendor = Stand-in' >&2\n"
            "echo '    java.version = " +
            version +
            "' >&2\n"
            "echo '' >&2\n"
            "echo 'openjdk version \"" +
            version + "\"' >&2\n";
        e.push_back({top + "/bin/java", ArchiveEntry::File, java, true});
        e.push_back({top + "/bin/javac", ArchiveEntry::File,
                     "#!/bin/sh\necho javac " + version + "\n", true});
    } else {
        std::string exe = readFile(javaExe);
        e.push_back({top + "/bin/java.exe", ArchiveEntry::File, exe, true});
        e.push_back({top + "/bin/javac.exe", ArchiveEntry::File, exe, true});
    }
    e.push_back(
        {top + "/release", ArchiveEntry::File, "JAVA_VERSION=\"" + version + "\"\n", false});
    e.push_back({top + "/lib/modules", ArchiveEntry::File, std::string(40000, 'm'), false});
    e.push_back({top + "/legal/java.base/LICENSE", ArchiveEntry::File, "GPLv2 + CPE\n", false});
    return e;
}

}  // namespace qh::test
