#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "layout.h"
#include "log.h"
#include "test_support.h"

namespace qh {
namespace {

enum class Entry { None, File, Folder };

struct LauncherCase {
    const char* name;
    Entry mvn;
    bool expectBundled;
};

class MavenLauncher : public ::testing::TestWithParam<LauncherCase> {
  protected:
    test::ScopedLayout savedLayout;
};

TEST_P(MavenLauncher, ChoosesBundledOnlyWhenAFileIsThere) {
    const auto& c = GetParam();
    test::TempDir app;
    std::string bin = app / "resources/maven/bin";
    if (c.mvn == Entry::File) test::writeFile(bin + "/mvn", "#!/bin/sh\n");
    if (c.mvn == Entry::Folder) test::makeDirs(bin + "/mvn");
    setAppDir(app.path);

    test::LogCapture log;
    std::string cmd = getMavenCommand();
    std::string text = log.text();
    if (c.expectBundled) {
        EXPECT_EQ(cmd, app.path + "/resources/maven/bin/mvn");
        EXPECT_EQ(text, "");
    } else {
        EXPECT_EQ(cmd, "mvn");
        EXPECT_NE(text.find("内置 Maven 不存在，将使用系统 PATH 中的 mvn\n"), std::string::npos)
            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MavenLauncher,
                         ::testing::Values(LauncherCase{"present", Entry::File, true},
                                           LauncherCase{"absent", Entry::None, false},
                                           LauncherCase{"folder", Entry::Folder, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MavenLauncher, NoMavenFolderAtAll) {
    test::ScopedLayout savedLayout;
    test::TempDir app;
    test::makeDirs(app / "resources");
    setAppDir(app.path);
    EXPECT_EQ(getMavenCommand(), "mvn");
}

TEST(MavenLauncher, LinkToAFileCountsAndDanglingLinkDoesNot) {
    test::ScopedLayout savedLayout;
    test::TempDir app;
    std::string bin = app / "resources/maven/bin";
    test::makeDirs(bin);
    test::writeFile(app / "real-mvn", "#!/bin/sh\n");
    ASSERT_EQ(::symlink((app / "real-mvn").c_str(), (bin + "/mvn").c_str()), 0);
    setAppDir(app.path);
    EXPECT_EQ(getMavenCommand(), bin + "/mvn");

    ASSERT_EQ(::unlink((app / "real-mvn").c_str()), 0);
    EXPECT_EQ(getMavenCommand(), "mvn");
}

TEST(Layout, DerivedPaths) {
    test::ScopedLayout savedLayout;
    setAppDir("/opt/quillhaven");
    EXPECT_EQ(resourcesDir, "/opt/quillhaven/resources");
    EXPECT_EQ(mavenHome, "/opt/quillhaven/resources/maven");
    EXPECT_EQ(buildsDir, "/opt/quillhaven/builds");
}

}  // namespace
}  // namespace qh
