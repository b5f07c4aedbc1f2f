// Unpacking tar.gz archives on Linux: links kept when they stay inside,
// executable bits kept, harmful entries refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive_maker.h"
#include "platform/unpack.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ArchiveEntry;

TEST(DownloadUnpackTar, KeepsExecutableBitsAndLinksInside) {
    test::TempDir dir;
    test::writeTarGz(
        dir / "a.tar.gz",
        {{"./", ArchiveEntry::Folder, "", false},
         {"./jdk/bin/java", ArchiveEntry::File, "#!/bin/sh\necho run\n", true},
         {"./jdk/lib/libjli.so", ArchiveEntry::File, "elf", false},
         {"./jdk/legal/java.base/LICENSE", ArchiveEntry::File, "GPL", false},
         {"./jdk/legal/java.sql/LICENSE", ArchiveEntry::Symlink, "../java.base/LICENSE"},
         {"./jdk/bin/java-again", ArchiveEntry::Hardlink, "jdk/bin/java"}});
    UnpackResult r = unpackArchive(dir / "a.tar.gz", dir / "out");
    ASSERT_TRUE(r.ok()) << r.detail;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/jdk/bin/java").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((dir / "out/jdk/lib/libjli.so").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::lstat((dir / "out/jdk/legal/java.sql/LICENSE").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::readFile(dir / "out/jdk/legal/java.sql/LICENSE"), "GPL");
    ASSERT_EQ(::stat((dir / "out/jdk/bin/java-again").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}

struct BadTar {
    const char* what;
    std::vector<ArchiveEntry> entries;
};

TEST(DownloadUnpackTar, RefusesEntriesThatLeaveTheFolderAndLeavesNothing) {
    const ArchiveEntry ok{"jdk/bin/java", ArchiveEntry::File, "x", true};
    const BadTar cases[] = {
        {"dot-dot", {ok, {"../evil.txt", ArchiveEntry::File, "evil"}}},
        {"absolute", {ok, {"/tmp/qh-evil.txt", ArchiveEntry::File, "evil"}}},
        {"symlink out", {ok, {"jdk/out", ArchiveEntry::Symlink, "../.."}}},
        {"symlink absolute", {ok, {"jdk/out", ArchiveEntry::Symlink, "/etc"}}},
        {"symlink chain out",
         {ok, {"jdk/a", ArchiveEntry::Symlink, "."}, {"jdk/b", ArchiveEntry::Symlink, "a/../.."}}},
        {"hard link out", {ok, {"jdk/passwd", ArchiveEntry::Hardlink, "../../../etc/passwd"}}},
        {"hard link absolute", {ok, {"jdk/passwd", ArchiveEntry::Hardlink, "/etc/passwd"}}},
        {"symlink then a file through it",
         {{"jdk/lib", ArchiveEntry::Symlink, ".."}, {"jdk/lib/evil.txt", ArchiveEntry::File, "e"}}},
        {"symlink inside then a file through it",
         {ok, {"jdk/lib", ArchiveEntry::Symlink, "bin"}, {"jdk/lib/x", ArchiveEntry::File, "e"}}},
        {"a file, then a link in its folder's place",
         {{"jdk/lib/evil.txt", ArchiveEntry::File, "e"},
          {"jdk/lib", ArchiveEntry::Symlink, "/tmp"}}},
    };
    for (const BadTar& c : cases) {
        test::TempDir dir;
        test::makeDirs(dir / "deep/inner");
        test::writeTarGz(dir / "a.tar.gz", c.entries);
        UnpackResult r = unpackArchive(dir / "a.tar.gz", dir / "deep/inner/out");
        EXPECT_EQ(r.failure, UnpackFailure::Unsafe) << c.what << ": " << r.detail;
        EXPECT_FALSE(test::exists(dir / "deep/inner/out")) << c.what;
        EXPECT_FALSE(test::exists(dir / "deep/evil.txt")) << c.what;
        EXPECT_FALSE(test::exists(dir / "deep/inner/evil.txt")) << c.what;
    }
    EXPECT_FALSE(test::exists("/tmp/qh-evil.txt"));
}

TEST(DownloadUnpackTar, ACutArchiveIsCorrupt) {
    test::TempDir dir;
    std::string big;
    for (int i = 0; i < 300000; ++i) big += char('a' + (i * 31) % 26);
    test::writeTarGz(dir / "a.tar.gz", {{"jdk/lib/modules", ArchiveEntry::File, big}});
    std::string bytes = test::readFile(dir / "a.tar.gz");
    test::writeFile(dir / "cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    UnpackResult r = unpackArchive(dir / "cut.tar.gz", dir / "out");
    EXPECT_EQ(r.failure, UnpackFailure::Corrupt) << r.detail;
    EXPECT_FALSE(test::exists(dir / "out"));
}

}  // namespace
}  // namespace qh
