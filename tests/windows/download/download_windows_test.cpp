// The download path on Windows: WinHTTP, CNG's SHA-256 and the zip reader,
// against the local stand-in of the download services started by
// run-with-fake-services.sh, with a small stand-in JDK zip whose java.exe
// is the fake java program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "archive_maker.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/http_fetch.h"
#include "platform/process.h"
#include "test_support.h"
#include "toolchains/system_jdks.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using test::ArchiveEntry;

const char* kName = "OpenJDK17U-jdk_x64_windows_hotspot_17.0.99_9.zip";

struct Services {
    std::uint16_t http = 0, https = 0;
};

Services services() {
    Services s;
    const char* text = std::getenv("QH_FAKE_SERVICES");
    if (!text) return s;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object() && j.contains("http")) s.http = j["http"].get<std::uint16_t>();
    if (j.is_object() && j.contains("https")) s.https = j["https"].get<std::uint16_t>();
    return s;
}

std::string base(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

// The fake java beside this test program.
std::string fakeJava() {
    std::string exe;
    executablePath(exe);
    return joinPath({dirPart(exe), QH_FAKE_JAVA});
}

std::string noise(size_t n) {
    std::string s(n, '\0');
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    return s;
}

class DownloadWindows : public ::testing::Test {
  protected:
    Services ports = services();
    test::TempDir dir;
    Toolchains toolchains;
    std::string store;

    void SetUp() override {
        if (!ports.http)
            GTEST_SKIP() << "QH_FAKE_SERVICES is not set (run-with-fake-services.sh sets it)";
        ASSERT_TRUE(setFaults({}));
    }

    bool setFaults(const nlohmann::json& faults) {
        return test::httpRequest(ports.http, "POST", "/_control/faults",
                                 {{"Content-Type", "application/json"}},
                                 faults.is_null() ? "{}" : faults.dump())
                   .status == 200;
    }

    void serveZip(const std::vector<ArchiveEntry>& entries) {
        test::HttpReply r = test::httpRequest(
            ports.http, "POST",
            std::string(
                "/_control/archive?feature=17&os=windows&arch=x64&semver=17.0.99%2B9&name=") +
                kName,
            {{"Content-Type", "application/zip"}}, test::makeZip(entries));
        ASSERT_EQ(r.status, 200);
    }

    std::vector<ArchiveEntry> standIn(size_t extra = 0) {
        std::vector<ArchiveEntry> e = test::standInJdk("jdk-17.0.99+9", "17.0.99", fakeJava());
        if (extra) e.push_back({"jdk-17.0.99+9/lib/noise", ArchiveEntry::File, noise(extra)});
        return e;
    }

    void open() {
        store = joinPath({dir.path, "Quillhaven 工具", "toolchains"});
        ToolchainSettings s;
        s.dir = store;
        ASSERT_FALSE(parseDownloadSources(
            R"({"jdk":[{"id":"local","api":")" + base(ports.http) +
                R"("}],"server":[{"id":"p","api":"https://fill.papermc.io"}]})",
            s.sources));
        s.connectTimeout = 10s;
        s.stallTimeout = 3s;
        ASSERT_FALSE(openToolchains(toolchains, s));
    }

    DownloadStatus fetch17() {
        JdkRequestResult r = requestJdk(toolchains, 17);
        EXPECT_EQ(r.result, JdkRequest::Started);
        waitForDownload(toolchains.downloads, r.id);
        DownloadStatus s;
        EXPECT_TRUE(findDownload(toolchains.downloads, r.id, s));
        return s;
    }

    void expectNothingHalfWritten() {
        std::vector<std::string> names;
        listFolder(incompleteFolder(store), names);
        EXPECT_TRUE(names.empty());
    }
};

TEST_F(DownloadWindows, FetchesChecksAndUnzipsAJdkIntoTheStore) {
    serveZip(standIn(100000));
    open();
    DownloadStatus s = fetch17();
    ASSERT_EQ(s.state, DownloadState::Done) << s.error;
    EXPECT_EQ(s.received, s.total);
    EXPECT_EQ(s.file, kName);
    std::vector<JdkInfo> jdks = listManagedJdks(store);
    ASSERT_EQ(jdks.size(), 1u);
    EXPECT_EQ(jdks[0].major, 17);
    EXPECT_EQ(jdks[0].version, "17.0.99");
    EXPECT_EQ(jdks[0].home, joinPath({store, "jdk", "17", "jdk-17.0.99+9"}));
    EXPECT_EQ(statPath(joinPath({jdks[0].home, "bin", "java.exe"})), FileKind::Other);
    EXPECT_EQ(test::readFile(joinPath({jdks[0].home, "lib", "noise"})), noise(100000));
    expectNothingHalfWritten();
    EXPECT_EQ(requestJdk(toolchains, 17).result, JdkRequest::Installed);

    test::HttpReply log = test::httpRequest(ports.http, "GET", "/_control/log");
    nlohmann::json requests = nlohmann::json::parse(log.body);
    bool askedApi = false;
    for (const auto& r : requests) {
        EXPECT_EQ(r["userAgent"], downloadUserAgent());
        askedApi = askedApi || r["url"] ==
                                   "/v3/assets/latest/17/hotspot?architecture=x64&image_type="
                                   "jdk&os=windows&vendor=eclipse";
    }
    EXPECT_TRUE(askedApi) << requests.dump();
}

TEST_F(DownloadWindows, FaultsEndClearlyAndLeaveNothing) {
    struct Case {
        const char* what;
        nlohmann::json faults;
        std::vector<ArchiveEntry> zip;
        const char* sentence;
    };
    std::vector<ArchiveEntry> evil = standIn();
    evil.push_back({"../evil.txt", ArchiveEntry::File, "evil"});
    std::vector<ArchiveEntry> drive = standIn();
    drive.push_back({"C:/evil.txt", ArchiveEntry::File, "evil"});
    const Case cases[] = {
        {"checksum mismatch", {{"checksum", "wrong"}}, standIn(), "SHA-256"},
        {"redirected, then cut",
         {{"redirect", true}, {"cutAfter", 20000}},
         standIn(100000),
         "中途断开"},
        {"API 404", {{"api", 404}}, standIn(), "HTTP 404"},
        {"API 500", {{"api", 500}}, standIn(), "HTTP 500"},
        {"no archive in the answer", {{"api", "no-archive"}}, standIn(), "windows x64"},
        {"../ in the zip", {}, evil, "之外"},
        {"a drive letter in the zip", {}, drive, "之外"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveZip(c.zip);
        ASSERT_TRUE(setFaults(c.faults));
        test::TempDir caseDir;
        Toolchains t;
        ToolchainSettings s;
        s.dir = caseDir / "toolchains";
        ASSERT_FALSE(parseDownloadSources(
            R"({"jdk":[{"id":"local","api":")" + base(ports.http) +
                R"("}],"server":[{"id":"p","api":"https://fill.papermc.io"}]})",
            s.sources));
        s.stallTimeout = 3s;
        ASSERT_FALSE(openToolchains(t, s));
        JdkRequestResult r = requestJdk(t, 17);
        waitForDownload(t.downloads, r.id);
        DownloadStatus st;
        ASSERT_TRUE(findDownload(t.downloads, r.id, st));
        EXPECT_EQ(st.state, DownloadState::Failed);
        EXPECT_NE(st.error.find(c.sentence), std::string::npos) << st.error;
        std::vector<std::string> names;
        listFolder(managedJdksFolder(s.dir), names);
        EXPECT_TRUE(names.empty());
        listFolder(incompleteFolder(s.dir), names);
        EXPECT_TRUE(names.empty());
        EXPECT_FALSE(test::exists(caseDir / "evil.txt"));
        EXPECT_FALSE(test::exists(caseDir / "toolchains/evil.txt"));
        EXPECT_FALSE(test::exists(caseDir / "toolchains/.incomplete/evil.txt"));
    }
}

TEST_F(DownloadWindows, ACancelStopsTheDownloadHalfWay) {
    serveZip(standIn(300000));
    ASSERT_TRUE(setFaults({{"throttle", {{"bytes", 4096}, {"everyMs", 20}}}}));
    open();
    JdkRequestResult r = requestJdk(toolchains, 17);
    DownloadStatus s;
    for (int i = 0; i < 3000 && findDownload(toolchains.downloads, r.id, s) && s.received == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(s.received, 0u);
    EXPECT_TRUE(cancelToolchainDownload(toolchains, r.id));
    waitForDownload(toolchains.downloads, r.id);
    ASSERT_TRUE(findDownload(toolchains.downloads, r.id, s));
    EXPECT_EQ(s.state, DownloadState::Cancelled);
    EXPECT_LT(s.received, s.total);
    EXPECT_TRUE(listManagedJdks(store).empty());
    expectNothingHalfWritten();
}

TEST_F(DownloadWindows, ACancelEndsAWaitOnASilentServer) {
    serveZip(standIn(100000));
    ASSERT_TRUE(setFaults({{"stallAfter", 0}}));
    std::atomic<bool> cancel{false};
    FetchOptions o;
    o.userAgent = downloadUserAgent();
    o.stallTimeout = 60s;
    o.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(500ms);
        cancel = true;
    });
    auto began = std::chrono::steady_clock::now();
    FetchResult r = fetchToFile(base(ports.http) + "/archives/" + kName, dir / "part", o);
    canceller.join();
    EXPECT_EQ(r.failure, FetchFailure::Cancelled) << r.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "well before the stall limit";
}

TEST_F(DownloadWindows, RefusesAServerWhoseCertificateIsNotTrusted) {
    if (!ports.https) GTEST_SKIP() << "no HTTPS port (openssl missing on the build machine)";
    serveZip(standIn());
    FetchOptions o;
    o.userAgent = downloadUserAgent();
    o.maxBytes = 1 << 20;
    std::string body;
    FetchResult r = fetchToMemory(
        "https://127.0.0.1:" + std::to_string(ports.https) + "/archives/" + kName, body, o);
    EXPECT_EQ(r.failure, FetchFailure::Tls) << r.detail;
    EXPECT_EQ(body, "");
    EXPECT_TRUE(fetchToMemory(base(ports.http) + "/archives/" + kName, body, o).ok());
}

// Lays a stand-in JDK out under dir/top, its launchers copies of java.
void layOutJdk(const std::string& dir, const std::string& top, const std::string& version,
               const std::string& java) {
    for (const ArchiveEntry& e : test::standInJdk(top, version, java)) {
        const std::string path = joinPath({dir, e.name});
        if (e.kind == ArchiveEntry::Folder) {
            test::makeDirs(path);
        } else {
            test::makeDirs(dirPart(path));
            test::writeFile(path, e.data);
        }
    }
}

TEST(DownloadWindowsSystemJdks, FoundByRunningThemNeverByNames) {
    test::TempDir dir;
    layOutJdk(dir.path, "jdk-21", "21.0.3", fakeJava());
    std::vector<std::string> env = withVariable(currentEnvironment(), "Java_Home", dir / "jdk-21");
    std::vector<JdkInfo> found = findSystemJdks(env);
    bool listed = false;
    for (const JdkInfo& j : found) {
        if (j.home != joinPath({dir.path, "jdk-21"})) continue;
        listed = true;
        EXPECT_EQ(j.major, 21);
        EXPECT_EQ(j.version, "21.0.3");
        EXPECT_EQ(j.origin, JdkOrigin::System);
    }
    EXPECT_TRUE(listed);

    // Named like a JDK, but its java.exe is no program.
    test::makeDirs(dir / "jdk-25/bin");
    test::writeFile(dir / "jdk-25/bin/java.exe", "not a program");
    test::writeFile(dir / "jdk-25/bin/javac.exe", "not a program");
    test::writeFile(dir / "jdk-25/release", "JAVA_VERSION=\"25\"\n");
    for (const JdkInfo& j : findSystemJdks(withVariable(env, "JAVA_HOME", dir / "jdk-25")))
        EXPECT_NE(j.home, joinPath({dir.path, "jdk-25"}));
}

}  // namespace
}  // namespace qh
