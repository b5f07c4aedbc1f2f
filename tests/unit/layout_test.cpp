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

class MavenLauncher : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(MavenLauncher, ChoosesBundledOnlyWhenAFileIsThere) {
    const auto& c = GetParam();
    test::TempDir app;
    std::string bin = app / "resources/maven/bin";
    if (c.mvn == Entry::File) test::writeFile(bin + "/mvn", "#!/bin/sh\n");
    if (c.mvn == Entry::Folder) test::makeDirs(bin + "/mvn");
    test::LogCapture log;
    std::string cmd = getMavenCommand(layoutIn(app.path).mavenHome);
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
    test::TempDir app;
    test::makeDirs(app / "resources");
    EXPECT_EQ(getMavenCommand(layoutIn(app.path).mavenHome), "mvn");
}

TEST(MavenLauncher, LinkToAFileCountsAndDanglingLinkDoesNot) {
    test::TempDir app;
    std::string bin = app / "resources/maven/bin";
    test::makeDirs(bin);
    test::writeFile(app / "real-mvn", "#!/bin/sh\n");
    ASSERT_EQ(::symlink((app / "real-mvn").c_str(), (bin + "/mvn").c_str()), 0);
    const std::string home = layoutIn(app.path).mavenHome;
    EXPECT_EQ(getMavenCommand(home), bin + "/mvn");

    ASSERT_EQ(::unlink((app / "real-mvn").c_str()), 0);
    EXPECT_EQ(getMavenCommand(home), "mvn");
}

TEST(Layout, DerivedPaths) {
    Layout layout = layoutIn("/opt/quillhaven");
    EXPECT_EQ(layout.resourcesDir, "/opt/quillhaven/resources");
    EXPECT_EQ(layout.mavenHome, "/opt/quillhaven/resources/maven");
    EXPECT_EQ(layout.buildsDir, "/opt/quillhaven/builds");
    EXPECT_EQ(layout.projectsDir, "/opt/quillhaven/projects");
    EXPECT_EQ(layout.mavenCommand, "") << "chosen at start-up only";
}

}  // namespace
}  // namespace qh
