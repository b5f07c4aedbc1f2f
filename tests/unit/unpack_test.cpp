// Unpacking zip archives, on every platform (the zip reader of Windows, and
// libarchive on Linux), with archives made by the tests' own zip writer.
#include <gtest/gtest.h>

#include "archive_maker.h"
#include "paths.h"
#include "platform/file_info.h"
#include "platform/unpack.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ArchiveEntry;
using test::ZipOptions;

const std::string kBig = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += char('a' + (i * 7919) % 26);
    return s;
}();

std::vector<ArchiveEntry> goodEntries() {
    return {{"jdk/", ArchiveEntry::Folder, "", false},
            {"jdk/bin/java", ArchiveEntry::File, "#!/bin/sh\necho hi\n", true},
            {"jdk/lib/modules", ArchiveEntry::File, kBig, false},
            {"jdk/lib/empty", ArchiveEntry::File, "", false},
            {"jdk/legal/中文.txt", ArchiveEntry::File, "许可\n", false},
            {"jdk/conf/security/", ArchiveEntry::Folder, "", false}};
}

bool isWindows() {
    return kNativePathStyle == PathStyle::Windows;
}

TEST(DownloadUnpackZip, UnpacksEveryFlavourWhole) {
    const ZipOptions flavours[] = {{},
                                   {.deflate = false},
                                   {.zip64 = true},
                                   {.dataDescriptor = true},
                                   {.zip64 = true, .dataDescriptor = true}};
    for (const ZipOptions& o : flavours) {
        test::TempDir dir;
        test::writeZip(dir / "a.zip", goodEntries(), o);
        UnpackResult r = unpackArchive(dir / "a.zip", dir / "out");
        ASSERT_TRUE(r.ok()) << r.detail << " zip64=" << o.zip64 << " dd=" << o.dataDescriptor;
        EXPECT_EQ(test::readFile(dir / "out/jdk/lib/modules"), kBig);
        EXPECT_EQ(test::readFile(dir / "out/jdk/bin/java"), "#!/bin/sh\necho hi\n");
        EXPECT_EQ(test::readFile(dir / "out/jdk/lib/empty"), "");
        EXPECT_EQ(test::readFile(dir / "out/jdk/legal/中文.txt"), "许可\n");
        EXPECT_EQ(statPath(dir / "out/jdk/conf/security"), FileKind::Folder);
    }
}

struct BadZip {
    const char* what;
    std::vector<ArchiveEntry> entries;
    ZipOptions options;
    UnpackFailure failure;
};

TEST(DownloadUnpackZip, RefusesHarmfulOrBrokenArchivesAndLeavesNothing) {
    const ArchiveEntry ok{"jdk/bin/java", ArchiveEntry::File, "x", true};
    const BadZip cases[] = {
        {"dot-dot", {ok, {"../evil.txt", ArchiveEntry::File, "evil"}}, {}, UnpackFailure::Unsafe},
        {"dot-dot inside",
         {ok, {"jdk/../../evil.txt", ArchiveEntry::File, "evil"}},
         {},
         UnpackFailure::Unsafe},
        {"absolute",
         {ok, {"/tmp/evil.txt", ArchiveEntry::File, "evil"}},
         {},
         UnpackFailure::Unsafe},
        {"drive letter",
         {ok, {"C:/evil.txt", ArchiveEntry::File, "evil"}},
         {},
         UnpackFailure::Unsafe},
        {"backslashes",
         {ok, {"..\\evil.txt", ArchiveEntry::File, "evil"}},
         {},
         UnpackFailure::Unsafe},
        {"link out",
         {ok, {"jdk/out", ArchiveEntry::Symlink, "../../.."}},
         {},
         isWindows() ? UnpackFailure::Unsupported : UnpackFailure::Unsafe},
        {"link then a file through it",
         {{"jdk/lib", ArchiveEntry::Symlink, "/tmp"},
          {"jdk/lib/evil.txt", ArchiveEntry::File, "e"}},
         {},
         isWindows() ? UnpackFailure::Unsupported : UnpackFailure::Unsafe},
        {"same name twice", {ok, ok}, {}, UnpackFailure::Unsafe},
        {"bad crc",
         {ok, {"jdk/lib/modules", ArchiveEntry::File, kBig}},
         {.badCrc = true},
         UnpackFailure::Corrupt},
        {"bad crc stored", {ok}, {.deflate = false, .badCrc = true}, UnpackFailure::Corrupt},
        {"encrypted",
         {ok},
         {.encrypted = true},
         isWindows() ? UnpackFailure::Unsupported : UnpackFailure::Corrupt},
    };
    for (const BadZip& c : cases) {
        test::TempDir dir;
        test::writeZip(dir / "a.zip", c.entries, c.options);
        UnpackResult r = unpackArchive(dir / "a.zip", dir / "out");
        EXPECT_EQ(r.failure, c.failure) << c.what << ": " << r.detail;
        EXPECT_FALSE(test::exists(dir / "out")) << c.what;
        EXPECT_FALSE(test::exists(dir / "evil.txt")) << c.what;
    }
}

TEST(DownloadUnpackZip, RefusesWhatIsNoZip) {
    test::TempDir dir;
    const std::string whole = test::makeZip(goodEntries());
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "not an archive at all"},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut before its end", whole.substr(0, whole.size() - 10)},
    };
    for (const auto& [what, bytes] : cases) {
        test::writeFile(dir / "a.zip", bytes);
        UnpackResult r = unpackArchive(dir / "a.zip", dir / "out");
        EXPECT_EQ(r.failure, UnpackFailure::Corrupt) << what << ": " << r.detail;
        EXPECT_FALSE(test::exists(dir / "out")) << what;
    }
    UnpackResult missing = unpackArchive(dir / "missing.zip", dir / "out");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(test::exists(dir / "out"));
}

TEST(DownloadUnpackZip, StopsAtTheLimitsAndWhenCancelled) {
    test::TempDir dir;
    test::writeZip(dir / "a.zip", goodEntries());
    UnpackLimits small;
    small.maxBytes = 1000;
    EXPECT_EQ(unpackArchive(dir / "a.zip", dir / "out", nullptr, small).failure,
              UnpackFailure::TooLarge);
    EXPECT_FALSE(test::exists(dir / "out"));
    UnpackLimits few;
    few.maxEntries = 2;
    EXPECT_EQ(unpackArchive(dir / "a.zip", dir / "out", nullptr, few).failure,
              UnpackFailure::TooLarge);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(unpackArchive(dir / "a.zip", dir / "out", &cancel).failure, UnpackFailure::Cancelled);
    EXPECT_FALSE(test::exists(dir / "out"));
    // The folder must be new: an existing one is never unpacked into.
    test::makeDirs(dir / "out");
    test::writeFile(dir / "out/keep", "mine");
    EXPECT_EQ(unpackArchive(dir / "a.zip", dir / "out").failure, UnpackFailure::Write);
    EXPECT_EQ(test::readFile(dir / "out/keep"), "mine");
}

}  // namespace
}  // namespace qh
