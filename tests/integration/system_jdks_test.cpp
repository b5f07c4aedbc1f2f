// System JDKs are found by running their java, never from names.
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive_maker.h"
#include "paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "toolchains/system_jdks.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

// Writes the stand-in JDK's files under dir/top.
void layOut(const std::string& dir, const std::vector<test::ArchiveEntry>& entries) {
    for (const test::ArchiveEntry& e : entries) {
        const std::string path = joinPath({dir, e.name});
        if (e.kind == test::ArchiveEntry::Folder) {
            test::makeDirs(path);
            continue;
        }
        test::makeDirs(dirPart(path));
        test::writeFile(path, e.data);
        if (e.executable) ::chmod(path.c_str(), 0755);
    }
}

std::vector<std::string> environment(const std::string& javaHome, const std::string& path) {
    std::vector<std::string> env = withVariable(currentEnvironment(), "PATH", path);
    return javaHome.empty() ? env : withVariable(env, "JAVA_HOME", javaHome);
}

const JdkInfo* find(const std::vector<JdkInfo>& list, const std::string& home) {
    for (const JdkInfo& j : list) {
        if (j.home == home) return &j;
    }
    return nullptr;
}

TEST(DownloadSystemJdks, FoundThroughJavaHomeAndPathByRunningThem) {
    test::TempDir dir;
    layOut(dir.path, test::standInJdk("jdk-21", "21.0.1"));
    layOut(dir.path, test::standInJdk("jdk-11", "11.0.2"));
    // On PATH through a link, as /usr/bin/java is: its own home is named by java.
    test::makeDirs(dir / "bin");
    ASSERT_EQ(::symlink((dir / "jdk-11/bin/java").c_str(), (dir / "bin/java").c_str()), 0);

    std::vector<JdkInfo> found =
        findSystemJdks(environment(dir / "jdk-21", dir / "bin:/usr/bin:/bin"));
    const JdkInfo* home = find(found, dir / "jdk-21");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->major, 21);
    EXPECT_EQ(home->version, "21.0.1");
    EXPECT_EQ(home->origin, JdkOrigin::System);
    const JdkInfo* onPath = find(found, dir / "jdk-11");
    ASSERT_NE(onPath, nullptr);
    EXPECT_EQ(onPath->major, 11);
    for (size_t i = 1; i < found.size(); ++i) EXPECT_LE(found[i - 1].major, found[i].major);
}

TEST(DownloadSystemJdks, NamesAloneCountForNothing) {
    test::TempDir dir;
    // Looks like JDK 25 by its names, but its java fails.
    layOut(dir.path,
           {{"jdk-25.0.1/bin/java", test::ArchiveEntry::File, "#!/bin/sh\nexit 1\n", true},
            {"jdk-25.0.1/bin/javac", test::ArchiveEntry::File, "#!/bin/sh\n", true},
            {"jdk-25.0.1/release", test::ArchiveEntry::File, "JAVA_VERSION=\"25.0.1\"\n"}});
    // A runtime without javac is no JDK.
    std::vector<test::ArchiveEntry> jre = test::standInJdk("jre-17", "17.0.3");
    std::erase_if(jre, [](const test::ArchiveEntry& e) { return e.name.ends_with("/javac"); });
    layOut(dir.path, jre);
    test::makeDirs(dir / "bin");
    ASSERT_EQ(::symlink((dir / "jre-17/bin/java").c_str(), (dir / "bin/java").c_str()), 0);

    std::vector<JdkInfo> found =
        findSystemJdks(environment(dir / "jdk-25.0.1", dir / "bin:/usr/bin:/bin"));
    for (const JdkInfo& j : found)
        EXPECT_NE(j.home.rfind(dir.path, 0), 0u) << j.home << " should not be listed";
}

TEST(DownloadSystemJdks, TheMachinesOwnJdkIsFound) {
    ProcessResult java = runProcess({"java", {"-version"}, "", currentEnvironment()});
    if (java.error) GTEST_SKIP() << "no java on PATH here";
    std::vector<JdkInfo> found = findSystemJdks(environment("", "/usr/bin:/bin"));
    ASSERT_FALSE(found.empty());
    for (const JdkInfo& j : found) {
        EXPECT_GE(j.major, 8);
        EXPECT_TRUE(test::exists(joinPath({j.home, "bin", "javac"}))) << j.home;
    }
}

TEST(DownloadSystemJdks, AManagedJdkIsListedOnceAsManaged) {
    test::TempDir dir;
    ToolchainSettings s;
    s.dir = dir / "toolchains";
    ASSERT_FALSE(parseDownloadSources(
        R"({"jdk":[{"id":"a","api":"https://api.adoptium.net"}],"server":[{"id":"p","api":"https://fill.papermc.io"}]})",
        s.sources));
    const std::string managed = joinPath({s.dir, "jdk", "17"});
    layOut(managed, test::standInJdk("jdk-17.0.99+9", "17.0.99"));
    test::writeFile(joinPath({managed, kJdkRecordName}),
                    R"({"major":17,"version":"17.0.99","home":"jdk-17.0.99+9"})");
    // The user's JAVA_HOME points at the managed JDK itself.
    s.environment = environment(joinPath({managed, "jdk-17.0.99+9"}), "/nonexistent");
    Toolchains t;
    ASSERT_FALSE(openToolchains(t, s));
    std::vector<JdkInfo> list = listJdks(t);
    int count = 0;
    for (const JdkInfo& j : list) {
        if (j.home == joinPath({managed, "jdk-17.0.99+9"})) {
            ++count;
            EXPECT_EQ(j.origin, JdkOrigin::Managed);
        }
    }
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace qh
