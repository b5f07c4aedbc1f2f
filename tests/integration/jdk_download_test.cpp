// JDK downloads end to end against the local stand-in of the Adoptium API,
// which serves archives of a small stand-in JDK made here: the happy path,
// a table of faults, cancelling, a full disk, two requests at once, and a
// program killed half-way and started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <chrono>
#include <thread>

#include "archive_maker.h"
#include "fake_services.h"
#include "paths.h"
#include "platform/fs.h"
#include "test_support.h"
#include "toolchains/toolchains.h"

extern char** environ;

namespace qh {
namespace {

using namespace std::chrono_literals;
using test::ArchiveEntry;

const char* kName17 = "OpenJDK17U-jdk_x64_linux_hotspot_17.0.99_9.tar.gz";

// Bytes that do not compress.
std::string noise(size_t n) {
    std::string s(n, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    return s;
}

std::vector<ArchiveEntry> standIn17(size_t extraNoise = 0) {
    std::vector<ArchiveEntry> e = test::standInJdk("jdk-17.0.99+9", "17.0.99");
    if (extraNoise) e.push_back({"jdk-17.0.99+9/lib/noise", ArchiveEntry::File, noise(extraNoise)});
    return e;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    listFolder(folder, names);
    return names;
}

class DownloadJdk : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeServices services;
    Toolchains toolchains;
    std::string store;

    // Serves archive (entries of a tar.gz) as JDK 17 for linux x64.
    void serve(const std::vector<ArchiveEntry>& archive, const nlohmann::json& faults = {}) {
        test::writeTarGz(dir / "jdk17.tar.gz", archive);
        nlohmann::json config = {{"jdks",
                                  {{{"feature", 17},
                                    {"os", "linux"},
                                    {"arch", "x64"},
                                    {"file", dir / "jdk17.tar.gz"},
                                    {"name", kName17},
                                    {"semver", "17.0.99+9"}}}},
                                 {"faults", faults.is_null() ? nlohmann::json::object() : faults}};
        std::string err = test::startFakeServices(services, config, dir.path);
        if (err.find("cannot start node") != std::string::npos) GTEST_SKIP() << err;
        ASSERT_EQ(err, "");
    }

    void open(const std::string& toolchainsDir = "") {
        store = toolchainsDir.empty() ? dir / "toolchains" : toolchainsDir;
        ToolchainSettings s;
        s.dir = store;
        const std::string api = services.httpBase();
        ASSERT_FALSE(parseDownloadSources(R"({"jdk":[{"id":"local","api":")" + api + R"("},
                       {"id":"mirror","name":"镜像","api":")" +
                                              api + R"(","archives":")" + api +
                                              R"(/mirror"}],
                "server":[{"id":"papermc","api":"https://fill.papermc.io"}]})",
                                          s.sources));
        s.connectTimeout = 5s;
        s.stallTimeout = 2s;
        ASSERT_FALSE(openToolchains(toolchains, s));
    }

    DownloadStatus fetch(int major, std::string_view source = {}) {
        JdkRequestResult r = requestJdk(toolchains, major, source);
        EXPECT_EQ(r.result, JdkRequest::Started);
        waitForDownload(toolchains.downloads, r.id);
        DownloadStatus s;
        EXPECT_TRUE(findDownload(toolchains.downloads, r.id, s));
        return s;
    }

    // Nothing of a download is left anywhere in the store but a complete JDK.
    void expectNothingHalfWritten(const char* what) {
        EXPECT_TRUE(namesIn(incompleteFolder(store)).empty()) << what;
        for (const std::string& n : namesIn(managedJdksFolder(store)))
            EXPECT_TRUE(test::exists(joinPath({managedJdksFolder(store), n, kJdkRecordName})))
                << what << ": " << n;
    }
};

TEST_F(DownloadJdk, FetchesChecksUnpacksAndListsTheJdk) {
    serve(standIn17());
    open();
    DownloadStatus s = fetch(17);
    ASSERT_EQ(s.state, DownloadState::Done) << s.error;
    EXPECT_EQ(s.what, "jdk-17");
    EXPECT_EQ(s.file, kName17);
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.source, "local");
    EXPECT_GT(s.total, 0u);
    EXPECT_EQ(s.received, s.total);
    EXPECT_EQ(s.total, test::readFile(dir / "jdk17.tar.gz").size());

    const std::string home = joinPath({store, "jdk", "17", "jdk-17.0.99+9"});
    struct stat st {};
    ASSERT_EQ(::stat((home + "/bin/java").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "bin/java must run";
    nlohmann::json record =
        nlohmann::json::parse(test::readFile(joinPath({store, "jdk", "17", kJdkRecordName})));
    EXPECT_EQ(record["major"], 17);
    EXPECT_EQ(record["version"], "17.0.99");
    EXPECT_EQ(record["home"], "jdk-17.0.99+9");
    EXPECT_EQ(record["archive"], kName17);
    EXPECT_EQ(record["source"], "local");
    EXPECT_EQ(record["sha256"].get<std::string>().size(), 64u);
    expectNothingHalfWritten("after the download");

    nlohmann::ordered_json j = toolchainsJson(toolchains);
    bool listed = false;
    for (const auto& jdk : j["jdks"]) {
        if (jdk["source"] == "managed") {
            EXPECT_EQ(jdk["major"], 17);
            EXPECT_EQ(jdk["version"], "17.0.99");
            EXPECT_EQ(jdk["home"], home);
            listed = true;
        }
    }
    EXPECT_TRUE(listed) << j.dump();
    EXPECT_EQ(j["downloads"][0]["state"], "done");

    // Each request named the program, and asked for this platform's JDK.
    nlohmann::json log = services.requests();
    ASSERT_EQ(log.size(), 2u) << log.dump();
    EXPECT_EQ(
        log[0]["url"],
        "/v3/assets/latest/17/hotspot?architecture=x64&image_type=jdk&os=linux&vendor=eclipse");
    EXPECT_EQ(log[1]["url"], std::string("/archives/") + kName17);
    for (const auto& entry : log) EXPECT_EQ(entry["userAgent"], downloadUserAgent());

    EXPECT_EQ(requestJdk(toolchains, 17).result, JdkRequest::Installed);
    EXPECT_EQ(requestJdk(toolchains, 7).result, JdkRequest::BadMajor);
    EXPECT_EQ(requestJdk(toolchains, 17, "nope").result, JdkRequest::UnknownSource);
}

TEST_F(DownloadJdk, FollowsTheApisRedirectAndUsesAMirrorsArchives) {
    serve(standIn17(), {{"redirect", true}});
    open();
    DownloadStatus s = fetch(17);
    ASSERT_EQ(s.state, DownloadState::Done) << s.error;
    std::filesystem::remove_all(joinPath({store, "jdk", "17"}));

    ASSERT_TRUE(services.setFaults({}));
    s = fetch(17, "mirror");
    ASSERT_EQ(s.state, DownloadState::Done) << s.error;
    EXPECT_EQ(s.source, "mirror");
    nlohmann::json log = services.requests();
    EXPECT_EQ(log.back()["url"], std::string("/mirror/17/jdk/x64/linux/") + kName17);

    JdkReleaseQuery preview = previewJdk(toolchains, 17, "mirror");
    ASSERT_TRUE(preview.ok) << preview.error;
    EXPECT_EQ(preview.release.name, kName17);
    EXPECT_EQ(preview.release.size, test::readFile(dir / "jdk17.tar.gz").size());
    EXPECT_EQ(preview.archiveUrl, services.httpBase() + "/mirror/17/jdk/x64/linux/" + kName17);
}

struct Fault {
    const char* what;
    nlohmann::json faults;
    std::vector<ArchiveEntry> archive;  // empty: the stand-in JDK
    const char* sentence;               // a part of the error the user sees
};

TEST_F(DownloadJdk, EachFaultEndsClearlyAndLeavesNothingHalfWritten) {
    const std::vector<ArchiveEntry> java = {
        {"jdk/bin/java", ArchiveEntry::File, "#!/bin/sh\nexit 0\n", true}};
    // Large enough (about 50 kB) for the faults half-way through its bytes.
    const std::vector<ArchiveEntry> standIn = standIn17(50000);
    auto with = [&](std::vector<ArchiveEntry> more) {
        std::vector<ArchiveEntry> all = standIn;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Fault faults[] = {
        {"checksum mismatch", {{"checksum", "wrong"}}, {}, "SHA-256"},
        {"cut connection", {{"cutAfter", 20000}}, {}, "中途断开"},
        {"API 404", {{"api", 404}}, {}, "HTTP 404"},
        {"API 500", {{"api", 500}}, {}, "HTTP 500"},
        {"answer without the archive",
         {{"api", "no-archive"}},
         {},
         "没有提供适用于本机（linux x64）"},
        {"answer that is no JSON", {{"api", "not-json"}}, {}, "无法识别"},
        {"API silent", {{"api", "stall"}}, {}, "长时间没有"},
        {"archive 404", {{"archiveStatus", 404}}, {}, "HTTP 404"},
        {"archive silent half-way", {{"stallAfter", 20000}}, {}, "长时间没有"},
        {"shorter than announced", {{"size", 100000000}}, {}, "大小与下载源公布的不符"},
        {"longer than announced", {{"size", 1000}}, {}, "比下载源公布的大小更大"},
        {"redirect to plain http elsewhere",
         {{"redirectTo", "http://192.0.2.1/jdk.tar.gz"}},
         {},
         "不安全"},
        {"../ entry", {}, with({{"../evil.txt", ArchiveEntry::File, "evil"}}), "之外"},
        {"link out",
         {},
         with({{"jdk-17.0.99+9/lib/out", ArchiveEntry::Symlink, "../../../.."}}),
         "之外"},
        {"hard link out",
         {},
         with({{"jdk-17.0.99+9/passwd", ArchiveEntry::Hardlink, "/etc/passwd"}}),
         "之外"},
        {"link, then a file through it",
         {},
         with({{"jdk-17.0.99+9/up", ArchiveEntry::Symlink, ".."},
               {"jdk-17.0.99+9/up/evil.txt", ArchiveEntry::File, "evil"}}),
         "之外"},
        {"no java in it", {}, {{"jdk/readme", ArchiveEntry::File, "x"}}, "无法使用"},
        {"a java that does not run", {}, java, "无法使用"},
        {"another version", {}, test::standInJdk("jdk-11.0.2", "11.0.2"), "无法使用"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::TempDir caseDir;
        test::FakeServices fresh;
        std::swap(services.pid, fresh.pid);
        std::swap(services.stdinFd, fresh.stdinFd);
        serve(f.archive.empty() ? standIn : f.archive, f.faults);
        if (IsSkipped()) return;
        Toolchains t;
        ToolchainSettings s;
        s.dir = caseDir / "toolchains";
        store = s.dir;
        ASSERT_FALSE(
            parseDownloadSources(R"({"jdk":[{"id":"local","api":")" + services.httpBase() +
                                     R"("}],"server":[{"id":"p","api":"https://x.example"}]})",
                                 s.sources));
        s.connectTimeout = 5s;
        s.stallTimeout = 2s;
        ASSERT_FALSE(openToolchains(t, s));
        JdkRequestResult r = requestJdk(t, 17);
        ASSERT_EQ(r.result, JdkRequest::Started);
        waitForDownload(t.downloads, r.id);
        DownloadStatus st;
        ASSERT_TRUE(findDownload(t.downloads, r.id, st));
        EXPECT_EQ(st.state, DownloadState::Failed);
        EXPECT_NE(st.error.find(f.sentence), std::string::npos) << st.error;
        EXPECT_TRUE(namesIn(managedJdksFolder(store)).empty());
        expectNothingHalfWritten(f.what);
        EXPECT_FALSE(test::exists(dir / "evil.txt"));
        EXPECT_FALSE(test::exists(caseDir / "evil.txt"));
        EXPECT_FALSE(test::exists(caseDir / "toolchains/evil.txt"));
        EXPECT_FALSE(test::exists(caseDir / "toolchains/jdk/evil.txt"));
        nlohmann::ordered_json j = toolchainsJson(t);
        EXPECT_EQ(j["downloads"][0]["state"], "failed");
        EXPECT_EQ(j["downloads"][0]["error"], st.error);
    }
}

TEST_F(DownloadJdk, AfterAFailureTheNextRequestFetchesAgain) {
    serve(standIn17(), {{"checksum", "wrong"}});
    open();
    DownloadStatus failed = fetch(17);
    ASSERT_EQ(failed.state, DownloadState::Failed);
    EXPECT_NE(failed.error.find("已删除"), std::string::npos) << failed.error;
    ASSERT_TRUE(services.setFaults({}));
    DownloadStatus done = fetch(17);
    EXPECT_EQ(done.state, DownloadState::Done) << done.error;
    EXPECT_NE(done.id, failed.id);
    EXPECT_EQ(listDownloads(toolchains.downloads).size(), 1u) << "the ended one made way";
}

TEST_F(DownloadJdk, CancelledHalfWay) {
    serve(standIn17(400000), {{"throttle", {{"bytes", 4096}, {"everyMs", 10}}}});
    open();
    JdkRequestResult r = requestJdk(toolchains, 17);
    ASSERT_EQ(r.result, JdkRequest::Started);
    DownloadStatus s;
    for (int i = 0; i < 3000 && findDownload(toolchains.downloads, r.id, s) && s.received == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(s.received, 0u);
    ASSERT_LT(s.received, s.total);
    EXPECT_EQ(s.phase, "downloading");
    EXPECT_TRUE(test::exists(joinPath({incompleteFolder(store), r.id + ".part"})));
    EXPECT_TRUE(cancelToolchainDownload(toolchains, r.id));
    waitForDownload(toolchains.downloads, r.id);
    ASSERT_TRUE(findDownload(toolchains.downloads, r.id, s));
    EXPECT_EQ(s.state, DownloadState::Cancelled);
    EXPECT_EQ(s.error, "");
    EXPECT_TRUE(namesIn(managedJdksFolder(store)).empty());
    expectNothingHalfWritten("after the cancel");
    EXPECT_FALSE(cancelToolchainDownload(toolchains, r.id));
}

TEST_F(DownloadJdk, TwoRequestsForTheSameJdkAtOnceAreOneDownload) {
    serve(standIn17(100000), {{"throttle", {{"bytes", 16384}, {"everyMs", 5}}}});
    open();
    JdkRequestResult a, b;
    std::thread first([&] { a = requestJdk(toolchains, 17); });
    std::thread second([&] { b = requestJdk(toolchains, 17); });
    first.join();
    second.join();
    EXPECT_EQ(a.id, b.id);
    EXPECT_NE(a.result == JdkRequest::Started, b.result == JdkRequest::Started)
        << "one starts it, the other joins it";
    waitForDownload(toolchains.downloads, a.id);
    DownloadStatus s;
    ASSERT_TRUE(findDownload(toolchains.downloads, a.id, s));
    EXPECT_EQ(s.state, DownloadState::Done) << s.error;
    EXPECT_EQ(namesIn(managedJdksFolder(store)), std::vector<std::string>{"17"});
    expectNothingHalfWritten("after both");
    int archiveRequests = 0;
    for (const auto& entry : services.requests())
        archiveRequests += entry["url"].get<std::string>().starts_with("/archives/");
    EXPECT_EQ(archiveRequests, 1);
    EXPECT_EQ(requestJdk(toolchains, 17).result, JdkRequest::Installed);
}

// A disk of 1 MiB (tmpfs; needs the right to mount).
struct SmallDisk {
    std::string path;
    bool mounted = false;
    explicit SmallDisk(const std::string& p) : path(p) {
        test::makeDirs(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
};

TEST_F(DownloadJdk, AFullDiskEndsTheDownloadAndLeavesNothing) {
    struct Case {
        const char* what;
        std::vector<ArchiveEntry> archive;
    };
    std::vector<ArchiveEntry> expands = test::standInJdk("jdk-17.0.99+9", "17.0.99");
    expands.push_back({"jdk-17.0.99+9/lib/zeros", ArchiveEntry::File, std::string(3 << 20, '\0')});
    const Case cases[] = {
        {"the archive does not fit", standIn17(1500000)},
        {"the archive fits, its content does not", expands},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir caseDir;
        SmallDisk disk(caseDir / "disk");
        if (!disk.mounted) GTEST_SKIP() << "a 1 MiB tmpfs cannot be mounted here (needs root)";
        test::FakeServices fresh;
        std::swap(services.pid, fresh.pid);
        std::swap(services.stdinFd, fresh.stdinFd);
        serve(c.archive);
        if (IsSkipped()) return;
        Toolchains t;
        ToolchainSettings s;
        s.dir = caseDir / "disk/toolchains";
        store = s.dir;
        ASSERT_FALSE(
            parseDownloadSources(R"({"jdk":[{"id":"local","api":")" + services.httpBase() +
                                     R"("}],"server":[{"id":"p","api":"https://x.example"}]})",
                                 s.sources));
        ASSERT_FALSE(openToolchains(t, s));
        JdkRequestResult r = requestJdk(t, 17);
        waitForDownload(t.downloads, r.id);
        DownloadStatus st;
        ASSERT_TRUE(findDownload(t.downloads, r.id, st));
        EXPECT_EQ(st.state, DownloadState::Failed);
        EXPECT_NE(st.error.find("磁盘空间不足"), std::string::npos) << st.error;
        EXPECT_TRUE(namesIn(managedJdksFolder(store)).empty());
        expectNothingHalfWritten(c.what);
    }
}

// A child program with its standard error in a file.
struct Tool {
    pid_t pid = -1;
    std::string err;
    ~Tool() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void start(const std::vector<std::string>& args, const std::string& errPath) {
        err = errPath;
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(DownloadJdk, KilledHalfWayThenStartedAgain) {
    serve(standIn17(400000), {{"throttle", {{"bytes", 4096}, {"everyMs", 10}}}});
    const std::string toolchainsDir = dir / "toolchains";
    Tool tool;
    tool.start({QH_DOWNLOAD_TOOL, toolchainsDir, services.httpBase(), "17"}, dir / "tool1.err");
    bool halfWay = false;
    for (int i = 0; i < 3000 && !halfWay; ++i) {
        std::this_thread::sleep_for(10ms);
        std::string err = test::readFile(tool.err);
        size_t at = err.rfind("received ");
        halfWay = at != std::string::npos && std::stoull(err.substr(at + 9)) > 0;
    }
    ASSERT_TRUE(halfWay) << test::readFile(tool.err);
    ::kill(tool.pid, SIGKILL);
    EXPECT_EQ(tool.wait(), 128 + SIGKILL);
    // The kill left a part file behind, and no JDK.
    EXPECT_FALSE(namesIn(incompleteFolder(toolchainsDir)).empty());
    EXPECT_TRUE(namesIn(managedJdksFolder(toolchainsDir)).empty());

    // The next start empties what was left, then fetches the JDK whole.
    ASSERT_TRUE(services.setFaults({}));
    Tool again;
    again.start({QH_DOWNLOAD_TOOL, toolchainsDir, services.httpBase(), "17"}, dir / "tool2.err");
    EXPECT_EQ(again.wait(), 0) << test::readFile(dir / "tool2.err");
    store = toolchainsDir;
    EXPECT_EQ(namesIn(managedJdksFolder(store)), std::vector<std::string>{"17"});
    expectNothingHalfWritten("after the second run");
    ASSERT_EQ(listManagedJdks(store).size(), 1u);
    EXPECT_EQ(listManagedJdks(store)[0].version, "17.0.99");
}

}  // namespace
}  // namespace qh
