// The build endpoint through the real server, with a stand-in Maven launcher
// so that refusals, ordering and clean-up can be checked quickly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio.hpp>
#include <filesystem>
#include <future>
#include <thread>

#include "app_routes.h"
#include "build_service/build_service.h"
#include "http/server.h"
#include "layout.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A launcher that behaves like a quick Maven: it records when it starts and
// ends, fails when the source holds FAIL, waits when it holds SLOW, leaves no
// jar for NOJAR, a folder named x.jar for DIRJAR, an empty jar for EMPTYJAR
// and a 64 MiB one for BIGJAR, and otherwise leaves target/NAME.jar holding the plugin's name.
constexpr const char* kFakeMaven = R"(#!/bin/sh
name=$(sed -n 's:.*<finalName>\(.*\)</finalName>.*:\1:p' pom.xml)
echo "start $name" >> "$EVENTS"
if grep -rq SLOW src/main/java; then sleep 1; fi
if grep -rq NOJAR src/main/java; then echo "end $name" >> "$EVENTS"; exit 0; fi
if grep -rq DIRJAR src/main/java; then mkdir -p target/x.jar; echo "end $name" >> "$EVENTS"; exit 0; fi
if grep -rq BIGJAR src/main/java; then
  mkdir -p target; head -c 67108864 /dev/zero > "target/$name.jar"; echo "end $name" >> "$EVENTS"; exit 0
fi
if grep -rq EMPTYJAR src/main/java; then
  mkdir -p target; : > "target/$name.jar"; echo "end $name" >> "$EVENTS"; exit 0
fi
if grep -rq FAIL src/main/java; then
  echo "[ERROR] Main.java:[3,1] 找不到符号 <x> & y"
  echo "end $name" >> "$EVENTS"
  exit 1
fi
mkdir -p target/classes/many
i=0; while [ $i -lt 300 ]; do : > target/classes/many/f$i; i=$((i+1)); done
printf 'jar of %s' "$name" > "target/$name.jar"
echo "end $name" >> "$EVENTS"
)";

class BuildService : public ::testing::Test {
  protected:
    static inline test::TempDir* app = nullptr;
    static inline std::string buildsDir;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        app = new test::TempDir;
        Layout layout = layoutIn(app->path);
        buildsDir = layout.buildsDir;
        test::makeDirs(buildsDir);
        std::string launcher = *app / "fake-mvn";
        test::writeFile(launcher, std::string(kFakeMaven));
        ::chmod(launcher.c_str(), 0755);
        ::setenv("EVENTS", (*app / "events.txt").c_str(), 1);
        layout.mavenCommand = launcher;
        Result<std::uint16_t> started = startServer(0, applicationRoutes(layout), nullptr);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }
    static void TearDownTestSuite() { delete app; }

    static std::string body(const std::string& name, const std::string& code = "class Main {}",
                            const std::string& mainClass = "Main") {
        return "{\"pluginName\":\"" + name + "\",\"packageName\":\"com.example\",\"mainClass\":\"" +
               mainClass + "\",\"version\":\"1.0\",\"javaCode\":\"" + code + "\"}";
    }
    test::HttpReply post(const std::string& payload, const HeaderList& extra = {}) {
        return test::httpRequest(port, "POST", "/api/build", extra, payload);
    }
    std::vector<std::string> builds() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(buildsDir))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string events() {
        return fs::exists(*app / "events.txt") ? test::readFile(*app / "events.txt") : "";
    }
    // Waits until the background removal of a workspace has taken it away.
    bool removedSoon(const std::string& name) {
        for (int i = 0; i < 200; ++i) {
            if (!fs::exists(buildsDir + "/" + name)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(BuildService, RefusalsAreAnsweredAtOnceAndLeaveNothingOnDisk) {
    struct Case {
        const char* method;
        std::string payload;
        int status;
        std::string text;
    } cases[] = {
        {"GET", "", 405, "Method not allowed"},
        {"PUT", body("A"), 405, "Method not allowed"},
        {"post", body("A"), 405, "Method not allowed"},
        {"POST", "", 400, "Invalid JSON"},
        {"POST", "  \n", 400, "Invalid JSON"},
        {"POST", "{\"pluginName\":\"A\"", 400, "Invalid JSON"},
        {"POST", "[1]", 400, "Invalid JSON"},
        {"POST", "{\"pluginName\":5}", 400, "Invalid JSON"},
        {"POST", "null", 400, "插件名称或主类名无效：不能为空，不能是 . 或 ..，也不能包含 / 或 \\"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        auto r = test::httpRequest(port, c.method, "/api/build?q=1", {}, c.payload);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.payload;
        EXPECT_EQ(r.body, c.text + "\n");
        EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
        EXPECT_NE(
            log.text().find(std::string("收到编译请求，方法: ") + c.method + ", URL: /api/build\n"),
            std::string::npos)
            << log.text();
    }
    EXPECT_TRUE(builds().empty());
}

TEST_F(BuildService, NameCheckRefusesNamesThatAreNotOneFolder) {
    const std::pair<std::string, std::string> bad[] = {
        {"", "Main"},    {".", "Main"},      {"..", "Main"},        {"../evil", "Main"},
        {"a/b", "Main"}, {"a\\\\b", "Main"}, {"a\\u0000b", "Main"}, {"Ok", ""},
        {"Ok", ".."},    {"Ok", "x/Main"},   {"Ok", "..\\\\M"},
    };
    for (const auto& [name, main] : bad) {
        auto r = post(body(name, "class Main {}", main));
        EXPECT_EQ(r.status, 400) << name << " / " << main;
    }
    EXPECT_TRUE(builds().empty());
    EXPECT_FALSE(fs::exists(*app / "evil"));
}

TEST_F(BuildService, CrossOriginPostsAreRefusedBeforeAnythingIsWritten) {
    std::string own = "http://localhost:" + std::to_string(port);
    // [::1] is not ours: the server listens on 127.0.0.1 only, so a page from
    // there was served by another program.
    const std::string foreign[] = {"http://evil.example", "null", "http://localhost:1",
                                   "https://localhost:" + std::to_string(port),
                                   "http://[::1]:" + std::to_string(port)};
    for (const auto& origin : foreign) {
        auto r = post(body("Cross"), {{"Origin", origin}});
        EXPECT_EQ(r.status, 403) << origin;
        EXPECT_EQ(r.body, "Forbidden\n");
    }
    EXPECT_TRUE(builds().empty());
    for (const auto& origin : {own, "http://127.0.0.1:" + std::to_string(port)}) {
        auto r = post(body("Same"), {{"Origin", origin}});
        EXPECT_EQ(r.status, 200) << origin;
    }
}

TEST_F(BuildService, DeliversTheJarAndRemovesTheWorkspace) {
    test::LogCapture log;
    auto r = post(body("Demo"));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, "jar of Demo");
    EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"Demo.jar\"");
    EXPECT_EQ(r.header("Content-Type"), "application/java-archive");
    EXPECT_EQ(r.header("Content-Length"), "11");
    EXPECT_TRUE(removedSoon("Demo"));
    std::string jar = buildsDir + "/Demo/target/Demo.jar";
    EXPECT_NE(log.text().find("找到 JAR 文件: " + jar + "\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("JAR 文件已发送: " + jar + " (11 bytes)\n"), std::string::npos);
}

TEST_F(BuildService, FailedMavenRunAnswersJsonAndKeepsTheWorkspace) {
    test::LogCapture log;
    auto r = post(body("Broken", "FAIL"));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body,
              "{\"error\":\"Maven 编译失败: exit status 1\\n[ERROR] Main.java:[3,1] 找不到符号 "
              "\\u003cx\\u003e \\u0026 y\\n\"}\n");
    EXPECT_NE(log.text().find("Maven 编译失败: exit status 1, 输出: [ERROR] Main.java:[3,1]"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(fs::exists(buildsDir + "/Broken/src/main/java/com/example/Main.java"));
}

TEST_F(BuildService, NamesTooLongForTheFileSystemAreRefusedBeforeTouchingIt) {
    const std::string message =
        "插件名称或主类名太长：插件名称最多 251 字节，主类名最多 249 字节"
        "（一个汉字占 3 字节），请缩短后重试\n";
    const std::pair<std::string, std::string> tooLong[] = {
        {std::string(252, 'N'), "Main"},
        {"Ok", std::string(250, 'M')},
    };
    size_t before = builds().size();
    for (const auto& [name, main] : tooLong) {
        auto r = post(body(name, "class Main {}", main));
        EXPECT_EQ(r.status, 400) << name.size() << " / " << main.size();
        EXPECT_EQ(r.body, message);
    }
    EXPECT_EQ(builds().size(), before);
    // The longest names that fit are built, and their jar is delivered.
    auto r = post(body(std::string(251, 'N'), "class Main {}", std::string(249, 'M')));
    EXPECT_EQ(r.status, 200) << r.body;
}

TEST_F(BuildService, BodiesRefusedForTheirSize) {
    // Declared beyond the cap: refused before a byte of it is read.
    std::string head = "POST /api/build HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nContent-Length: 25769803776\r\n\r\n{";
    size_t before = builds().size();
    auto declared = test::rawRequest(port, head);
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.body, "413 Content Too Large\n");
    EXPECT_EQ(builds().size(), before);
}

TEST_F(BuildService, AClientThatNeverReadsItsJarHoldsUpNoOtherBuild) {
    asio::io_context io;
    tcp::socket stalled(io);
    stalled.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::string payload = body("Big", "BIGJAR");
    std::string req = "POST /api/build HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                      "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" +
                      payload;
    asio::write(stalled, asio::buffer(req));
    for (int i = 0; i < 500 && events().find("end Big") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(events().find("end Big"), std::string::npos);
    // The 64 MiB answer fills the socket buffers and waits for a reader that
    // never comes; the next build must not wait for it.
    auto start = std::chrono::steady_clock::now();
    auto next = post(body("Next"));
    EXPECT_EQ(next.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s)
        << "a build waited for a stalled reader";
    EXPECT_TRUE(removedSoon("Big")) << "the delivered workspace goes while its answer waits";
}

TEST_F(BuildService, DeliveryOutcomes) {
    struct Case {
        const char* name;
        const char* code;  // tells the stand-in Maven what to leave
        int status;
        std::string body;
        std::string logged;  // a line the log must hold
        bool workspaceKept;
    } cases[] = {
        {"NoJar", "NOJAR", 500, "{\"error\":\"编译成功但未找到 JAR 文件\"}\n",
         "未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []\n", true},
        {"DirJar", "DIRJAR", 500, "{\"error\":\"读取 JAR 文件失败\"}\n",
         " 读取 JAR 文件失败: ", true},
        {"EmptyJar", "EMPTYJAR", 200, "",
         "JAR 文件已发送: " + buildsDir + "/EmptyJar/target/EmptyJar.jar (0 bytes)\n", false},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        auto r = post(body(c.name, c.code));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
        // The removal starts after the last log line of a delivery, which may
        // come after the client has its answer.
        if (c.workspaceKept)
            EXPECT_TRUE(fs::exists(buildsDir + "/" + c.name + "/pom.xml")) << c.name;
        else
            EXPECT_TRUE(removedSoon(c.name)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << "\n" << log.text();
    }
}

TEST_F(BuildService, ConcurrentBuildsAreSerialisedAndEachGetsItsOwnJar) {
    fs::remove(*app / "events.txt");
    std::vector<std::future<test::HttpReply>> replies;
    for (int i = 0; i < 4; ++i)
        replies.push_back(std::async(
            std::launch::async, [this, i] { return post(body("P" + std::to_string(i), "SLOW")); }));
    for (int i = 0; i < 4; ++i) {
        auto r = replies[i].get();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "jar of P" + std::to_string(i));
    }
    // Each start is followed by its own end before the next start.
    std::istringstream in(events());
    std::string a, b, c, d;
    int pairs = 0;
    while (in >> a >> b && in >> c >> d) {
        EXPECT_EQ(a, "start");
        EXPECT_EQ(c, "end");
        EXPECT_EQ(b, d) << "builds overlapped";
        ++pairs;
    }
    EXPECT_EQ(pairs, 4);
}

TEST_F(BuildService, RefusalIsAnsweredWhileABuildRuns) {
    auto slow = std::async(std::launch::async, [this] { return post(body("Slow", "SLOW")); });
    // Wait until the slow build has started.
    for (int i = 0; i < 200 && events().find("start Slow") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    auto refused = test::httpRequest(port, "GET", "/api/build");
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "answered before the build ended";
    EXPECT_EQ(slow.get().status, 200);
}

TEST_F(BuildService, BuildsOfOneNameBackToBackNeverRaceTheRemoval) {
    for (int i = 0; i < 6; ++i) {
        auto r = post(body("Same"));
        ASSERT_EQ(r.status, 200) << "round " << i << ": " << r.body;
        EXPECT_EQ(r.body, "jar of Same");
    }
    EXPECT_TRUE(removedSoon("Same"));
}

TEST_F(BuildService, ClientThatLeavesWhileWaitingLeavesTheServerHealthy) {
    auto slow = std::async(std::launch::async, [this] { return post(body("First", "SLOW")); });
    for (int i = 0; i < 200 && events().find("start First") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        std::string payload = body("Leaver");
        std::string req = "POST /api/build HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                          "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" +
                          payload;
        asio::write(s, asio::buffer(req));
    }  // closed while its build waits for the lock
    EXPECT_EQ(slow.get().status, 200);
    auto after = post(body("After"));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, "jar of After");

    // The abandoned build still runs to its end and its workspace is cleared;
    // waiting for that also keeps its thread from outliving the test.
    for (int i = 0; i < 500 && events().find("end Leaver") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(events().find("end Leaver"), std::string::npos);
    EXPECT_TRUE(removedSoon("Leaver"));
    // One more build can only start once the abandoned one has released the
    // build lock, its last act: that orders its end before the test's own end,
    // when the process-wide values it read are torn down.
    EXPECT_EQ(post(body("Settled")).status, 200);
}

}  // namespace
}  // namespace qh
