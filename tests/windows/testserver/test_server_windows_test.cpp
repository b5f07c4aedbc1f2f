// The test server on Windows: the server jar from the local stand-in of
// PaperMC's download service (started by run-with-fake-services.sh) over
// WinHTTP, checked with CNG, and java.exe, a stand-in that behaves like the
// server on its standard streams, run through the Windows process code from
// folders with blanks and Chinese in their names: start, ready, a console
// command and its answer, stop, a crash on start, a stop that hangs.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "archive_maker.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "test_server/test_server.h"
#include "test_server_console.h"
#include "test_support.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

std::uint16_t fakeServicesPort() {
    const char* text = std::getenv("QH_FAKE_SERVICES");
    if (!text) return 0;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    return j.is_object() && j.contains("http") ? j["http"].get<std::uint16_t>() : 0;
}

std::string besideTests(const char* name) {
    std::string exe;
    executablePath(exe);
    return joinPath({dirPart(exe), name});
}

// Whether the process has ended (or never was), waiting up to limit.
bool ended(long pid, DWORD limitMs = 10000) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h) return true;
    bool gone = ::WaitForSingleObject(h, limitMs) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return gone;
}

class WindowsTestServer : public ::testing::Test {
  protected:
    std::uint16_t services = fakeServicesPort();
    test::TempDir root;
    std::string jdk = root.path + "\\Program Files\\JDK 17 测试";
    std::string servers = root.path + "\\Quillhaven 工具\\servers";
    DownloadManager downloads;
    std::shared_ptr<TestServer> server;

    void SetUp() override {
        if (!services)
            GTEST_SKIP() << "QH_FAKE_SERVICES is not set (run-with-fake-services.sh sets it)";
        std::string bytes;
        ASSERT_EQ(readWholeFile(besideTests(QH_SERVER_JAVA), bytes), std::nullopt);
        ASSERT_EQ(makeDirs(jdk + "\\bin"), std::nullopt);
        ASSERT_EQ(writeWholeFile(jdk + "\\bin\\java.exe", bytes), std::nullopt);
        // The stand-in java does not run the jar: any bytes will do, as long
        // as they are the ones the service names.
        test::HttpReply r =
            test::httpRequest(services, "POST", "/_control/paper?version=1.20.4&build=497&java=17",
                              {}, "stand-in Paper 1.20.4 build 497");
        ASSERT_EQ(r.status, 200);
    }

    void TearDown() override {
        if (server) closeTestServer(*server);
    }

    void open(std::vector<std::string> environment = {},
              std::chrono::milliseconds stopTimeout = 20s) {
        TestServerSettings s;
        s.serversDir = servers;
        s.sources = {{"papermc", "PaperMC", "http://127.0.0.1:" + std::to_string(services), ""}};
        s.userAgent = downloadUserAgent();
        s.connectTimeout = 10s;
        s.stallTimeout = 10s;
        s.downloads = &downloads;
        s.jdks = [this] { return std::vector<JdkInfo>{{17, "17.0.99", jdk, JdkOrigin::Managed}}; };
        s.environment = std::move(environment);
        s.preferredPort = test::closedPort();
        s.stopTimeout = stopTimeout;
        server = openTestServer(s);
        ASSERT_TRUE(testServerAvailable(*server));
        ASSERT_EQ(agreeToEula(*server), std::nullopt);
    }

    void start() {
        ServerJava java = chooseServerJava(*server, "1.20.4");
        ASSERT_TRUE(java.ok) << java.error;
        EXPECT_EQ(java.major, 17);
        TestServerStart s;
        s.project = "demo";
        s.minecraft = "1.20.4";
        s.pluginName = "HealTest";
        s.pluginJar = test::makeZip({{"plugin.yml", test::ArchiveEntry::File, "name: HealTest\n"}});
        s.jdk = java.jdk;
        s.javaMajor = java.major;
        ASSERT_EQ(startTestServer(server, std::move(s)), StartOutcome::Started);
    }

    json waitFor(std::initializer_list<const char*> states, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        json s;
        while (std::chrono::steady_clock::now() < deadline) {
            s = testServerStatus(*server);
            for (const char* state : states)
                if (s["state"] == state && (s["state"] == "ready" || s["pid"].is_null())) return s;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "state: " << s.dump() << "\n" << console();
        return s;
    }

    std::string console() { return test::keptConsole(*server); }
};

TEST_F(WindowsTestServer, StartsAnswersACommandAndStops) {
    open();
    start();
    json s = waitFor({"ready", "stopped", "crashed"});
    ASSERT_EQ(s["state"], "ready") << console();
    const long pid = s["pid"].get<long>();
    const std::string folder = servers + "\\projects\\demo";
    const std::string jar = servers + "\\paper\\1.20.4\\497\\paper-1.20.4-497.jar";
    EXPECT_EQ(test::readFile(jar), "stand-in Paper 1.20.4 build 497");
    EXPECT_EQ(test::readFile(folder + "\\java-args.txt"),
              "-Xmx2G\n-Dterminal.jline=false\n-Dterminal.ansi=true\n-Dfile.encoding=UTF-8\n"
              "-Dstdout.encoding=UTF-8\n-Dstderr.encoding=UTF-8\n-jar\n" +
                  jar + "\n--nogui\n");
    EXPECT_NE(test::readFile(folder + "\\eula.txt").find("eula=true"), std::string::npos);
    EXPECT_NE(console().find("Loading server plugin demo.jar"), std::string::npos) << console();

    ASSERT_EQ(sendServerCommand(*server, "heal"), CommandOutcome::Sent);
    ASSERT_EQ(sendServerCommand(*server, "echo 你好"), CommandOutcome::Sent);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (console().find("echo: [你好]") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(console().find("> heal\n"), std::string::npos);
    EXPECT_NE(console().find("CONSOLE has been healed"), std::string::npos) << console();
    EXPECT_NE(console().find("echo: [你好]"), std::string::npos) << console();

    ASSERT_TRUE(stopTestServer(*server));
    s = waitFor({"stopped", "crashed"});
    EXPECT_EQ(s["state"], "stopped") << console();
    EXPECT_EQ(s["exitCode"], 0);
    EXPECT_NE(console().find("HealTest says goodbye"), std::string::npos);
    EXPECT_TRUE(ended(pid));
    // On Windows a running server holds its plugin jar: it is replaced only now.
    EXPECT_EQ(writeWholeFile(folder + "\\plugins\\demo.jar", "replaced"), std::nullopt);
}

TEST_F(WindowsTestServer, ACrashWhileStartingEndsAsCrashed) {
    open(withVariable(currentEnvironment(), "QH_STANDIN_CRASH", "exit"));
    start();
    json s = waitFor({"stopped", "crashed"});
    EXPECT_EQ(s["state"], "crashed") << console();
    EXPECT_EQ(s["exitCode"], 3);
    EXPECT_NE(s["error"].get<std::string>().find("意外退出"), std::string::npos);
}

TEST_F(WindowsTestServer, AStopThatHangsEndsInAKill) {
    open(withVariable(currentEnvironment(), "QH_STANDIN_HANG_ON_STOP", "1"), 2s);
    start();
    json s = waitFor({"ready", "stopped", "crashed"});
    ASSERT_EQ(s["state"], "ready") << console();
    const long pid = s["pid"].get<long>();
    ASSERT_TRUE(stopTestServer(*server));
    s = waitFor({"stopped", "crashed"});
    EXPECT_EQ(s["state"], "stopped") << console();
    EXPECT_NE(console().find("已强制结束"), std::string::npos) << console();
    EXPECT_TRUE(ended(pid));
}

}  // namespace
}  // namespace qh
