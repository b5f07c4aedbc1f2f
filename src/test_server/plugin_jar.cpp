#include "test_server/plugin_jar.h"

namespace qh {
namespace {

std::uint32_t u16(std::string_view b, size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

std::uint32_t u32(std::string_view b, size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::uint64_t u64(std::string_view b, size_t at) {
    return std::uint64_t(u32(b, at)) | std::uint64_t(u32(b, at + 4)) << 32;
}

}  // namespace

// Only the archive's directory is read, never an entry's data, so nothing is
// inflated; the walk is small enough to write here rather than hand the bytes
// to the platform's archive readers, which want a file.
PluginJarCheck checkPluginJar(std::string_view b, std::string& detail) {
    constexpr size_t kEndSize = 22;
    if (b.size() < kEndSize || b.substr(0, 4) != std::string_view("PK\x03\x04", 4)) {
        detail = "does not start as a zip archive";
        return PluginJarCheck::NotZip;
    }
    // The end-of-directory record: the last one whose comment reaches the end.
    size_t end = std::string_view::npos;
    const size_t lowest = b.size() > kEndSize + 0xFFFF ? b.size() - kEndSize - 0xFFFF : 0;
    for (size_t i = b.size() - kEndSize + 1; i-- > lowest;) {
        if (u32(b, i) == 0x06054b50 && i + kEndSize + u16(b, i + 20) == b.size()) {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) {
        detail = "no end of central directory";
        return PluginJarCheck::NotZip;
    }
    std::uint64_t count = u16(b, end + 10);
    std::uint64_t dirSize = u32(b, end + 12);
    std::uint64_t dirAt = u32(b, end + 16);
    // Zip64: a locator just before the end record leads to the real values.
    if (end >= 20 && u32(b, end - 20) == 0x07064b50) {
        const std::uint64_t at64 = u64(b, end - 12);
        if (at64 + 56 > end - 20 || u32(b, size_t(at64)) != 0x06064b50) {
            detail = "damaged zip64 end record";
            return PluginJarCheck::NotZip;
        }
        count = u64(b, size_t(at64) + 32);
        dirSize = u64(b, size_t(at64) + 40);
        dirAt = u64(b, size_t(at64) + 48);
        end = size_t(at64);
    }
    if (dirAt > end || dirSize > end - dirAt) {
        detail = "central directory out of place";
        return PluginJarCheck::NotZip;
    }
    size_t at = dirAt;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (at + 46 > end || u32(b, at) != 0x02014b50) {
            detail = "damaged central directory";
            return PluginJarCheck::NotZip;
        }
        const size_t nameLen = u16(b, at + 28);
        const size_t extra = u16(b, at + 30) + u16(b, at + 32);
        if (at + 46 + nameLen + extra > end) {
            detail = "damaged central directory";
            return PluginJarCheck::NotZip;
        }
        std::string_view name = b.substr(at + 46, nameLen);
        if (name == "plugin.yml" || name == "paper-plugin.yml") return PluginJarCheck::Ok;
        at += 46 + nameLen + extra;
    }
    detail = "no plugin.yml in the archive";
    return PluginJarCheck::NoPluginYml;
}

}  // namespace qh
