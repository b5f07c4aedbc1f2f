#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "paths.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/jdk_platform.h"
#include "test_support.h"
#include "toolchains/toolchain_store.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

void fakeManagedJdk(const std::string& dir, const std::string& folder, const std::string& record,
                    const std::string& home) {
    test::makeDirs(joinPath({dir, "jdk", folder, home, "bin"}));
    test::writeFile(joinPath({dir, "jdk", folder, home, "bin", javaProgramName()}), "java");
    if (!record.empty()) test::writeFile(joinPath({dir, "jdk", folder, kJdkRecordName}), record);
}

TEST(DownloadToolchainStore, StartUpEmptiesWhatDownloadsLeftHalfWritten) {
    test::TempDir dir;
    const std::string store = dir / "toolchains";
    ASSERT_FALSE(openToolchainStore(store));
    EXPECT_EQ(statPath(managedJdksFolder(store)), FileKind::Folder);
    EXPECT_EQ(statPath(incompleteFolder(store)), FileKind::Folder);
    test::writeFile(joinPath({incompleteFolder(store), "jdk-17-1.part"}), "half");
    test::makeDirs(joinPath({incompleteFolder(store), "jdk-17-1", "jdk", "bin"}));
    fakeManagedJdk(store, "21", R"({"major":21,"version":"21.0.7","home":"jdk-21"})", "jdk-21");
    ASSERT_FALSE(openToolchainStore(store));
    std::vector<std::string> left;
    ASSERT_FALSE(listFolder(incompleteFolder(store), left));
    EXPECT_TRUE(left.empty());
    // What was complete stays.
    ASSERT_EQ(listManagedJdks(store).size(), 1u);

    test::writeFile(dir / "file", "x");
    EXPECT_TRUE(openToolchainStore(dir / "file"));
}

TEST(DownloadToolchainStore, ListsOnlyCompleteRecordedJdks) {
    test::TempDir dir;
    const std::string store = dir.path;
    ASSERT_FALSE(openToolchainStore(store));
    fakeManagedJdk(store, "17", R"({"major":17,"version":"17.0.15","home":"jdk-17.0.15+6"})",
                   "jdk-17.0.15+6");
    fakeManagedJdk(store, "21", R"({"major":21,"version":"21.0.7","home":"."})", ".");
    // Not listed: no record, a record of another version, a home outside,
    // a broken record, a name that is no version, a home without java.
    fakeManagedJdk(store, "11", "", "jdk-11");
    fakeManagedJdk(store, "16", R"({"major":17,"version":"17.0.1","home":"j"})", "j");
    fakeManagedJdk(store, "18", R"({"major":18,"version":"18","home":"../21"})", "x");
    fakeManagedJdk(store, "19", R"({"major":19,"version":)", "x");
    fakeManagedJdk(store, "latest", R"({"major":17,"version":"17","home":"x"})", "x");
    fakeManagedJdk(store, "22", R"({"major":22,"version":"22","home":"missing"})", "x");

    std::vector<JdkInfo> jdks = listManagedJdks(store);
    ASSERT_EQ(jdks.size(), 2u);
    EXPECT_EQ(jdks[0].major, 17);
    EXPECT_EQ(jdks[0].version, "17.0.15");
    EXPECT_EQ(jdks[0].home, joinPath({store, "jdk", "17", "jdk-17.0.15+6"}));
    EXPECT_EQ(jdks[0].origin, JdkOrigin::Managed);
    EXPECT_EQ(jdks[1].major, 21);
    EXPECT_EQ(jdks[1].home, joinPath({store, "jdk", "21"}));
    EXPECT_TRUE(managedJdkInstalled(store, 17));
    EXPECT_FALSE(managedJdkInstalled(store, 11));
}

TEST(DownloadToolchainStore, ChoosesTheJdkABuildNeeds) {
    const std::vector<JdkInfo> jdks = {{8, "1.8.0_392", "/s8", JdkOrigin::System},
                                       {17, "17.0.9", "/s17", JdkOrigin::System},
                                       {21, "21.0.7", "/m21", JdkOrigin::Managed},
                                       {21, "21.0.8", "/s21", JdkOrigin::System},
                                       {25, "25", "/s25", JdkOrigin::System}};
    const std::pair<int, const char*> cases[] = {{8, "/s8"},   {11, "/s17"}, {17, "/s17"},
                                                 {18, "/m21"}, {21, "/m21"}, {22, "/s25"},
                                                 {26, nullptr}};
    for (const auto& [release, home] : cases) {
        const JdkInfo* j = chooseJdk(jdks, release);
        if (!home) {
            EXPECT_EQ(j, nullptr) << release;
        } else {
            ASSERT_NE(j, nullptr) << release;
            EXPECT_EQ(j->home, home) << release;
        }
    }
    // A managed JDK of exactly the release wins over a lower system one that fits.
    const std::vector<JdkInfo> two = {{17, "17", "/s17", JdkOrigin::System},
                                      {21, "21", "/m21", JdkOrigin::Managed}};
    EXPECT_EQ(chooseJdk(two, 21)->home, "/m21");
    EXPECT_EQ(chooseJdk(two, 17)->home, "/s17");
}

TEST(DownloadToolchainStore, TheStudiosJson) {
    DownloadSources sources;
    ASSERT_FALSE(parseDownloadSources(
        R"({"jdk":[{"id":"adoptium","api":"https://api.adoptium.net"},
                   {"id":"tuna","name":"清华","api":"https://api.adoptium.net",
                    "archives":"https://mirrors.tuna.tsinghua.edu.cn/Adoptium"}],
            "server":[{"id":"papermc","api":"https://fill.papermc.io"}]})",
        sources));
    DownloadStatus running;
    running.id = "jdk-21-2";
    running.what = "jdk-21";
    running.phase = "downloading";
    running.received = 1000;
    running.total = 190000000;
    running.startedMs = 1700000000000;
    running.source = "tuna";
    running.host = "mirrors.tuna.tsinghua.edu.cn";
    running.file = "OpenJDK21U-jdk_x64_linux_hotspot_21.0.7_6.tar.gz";
    DownloadStatus failed = running;
    failed.id = "jdk-17-1";
    failed.what = "jdk-17";
    failed.state = DownloadState::Failed;
    failed.endedMs = 1700000001000;
    failed.error = "无法连接 api.adoptium.net";
    nlohmann::ordered_json j =
        toolchainsJson({{17, "17.0.15", "/t/jdk/17/jdk-17.0.15+6", JdkOrigin::Managed},
                        {21, "21.0.7", "/usr/lib/jvm/java-21", JdkOrigin::System}},
                       {failed, running}, sources, true);
    EXPECT_EQ(
        j["jdks"][0],
        nlohmann::ordered_json::parse(
            R"({"major":17,"version":"17.0.15","home":"/t/jdk/17/jdk-17.0.15+6","source":"managed"})"));
    EXPECT_EQ(j["jdks"][1]["source"], "system");
    EXPECT_EQ(j["downloads"][0]["state"], "failed");
    EXPECT_EQ(j["downloads"][0]["error"], "无法连接 api.adoptium.net");
    EXPECT_EQ(j["downloads"][0]["ended"], 1700000001000);
    EXPECT_EQ(j["downloads"][1]["state"], "running");
    EXPECT_EQ(j["downloads"][1]["received"], 1000);
    EXPECT_EQ(j["downloads"][1]["total"], 190000000);
    EXPECT_EQ(j["downloads"][1]["started"], 1700000000000);
    EXPECT_FALSE(j["downloads"][1].contains("error"));
    EXPECT_FALSE(j["downloads"][1].contains("ended"));
    EXPECT_EQ(j["downloads"][1]["id"], "jdk-21-2");
    EXPECT_EQ(j["downloads"][1]["what"], "jdk-21");
    EXPECT_EQ(j["sources"]["jdk"][1]["host"], "mirrors.tuna.tsinghua.edu.cn");
    EXPECT_EQ(j["sources"]["jdk"][1]["name"], "清华");
    EXPECT_EQ(j["sources"]["server"][0]["id"], "papermc");
    EXPECT_EQ(j["available"], true);
}

}  // namespace
}  // namespace qh
