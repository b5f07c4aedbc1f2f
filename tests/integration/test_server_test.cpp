// The test server end to end: its API served over HTTP, Paper jars from the
// local stand-in of PaperMC's download service, and the stand-in server
// (tests/fixtures/test-server) run by the JDK 17 of this machine. The happy
// path with the console stream, refused starts, a table of faults, console
// input and output limits, a stop that hangs, a restart, a cancelled
// download, followers of the console, and the program killed while a server
// runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "archive_maker.h"
#include "fake_services.h"
#include "http/server.h"
#include "maven_fixture.h"
#include "paths.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "test_server/test_server.h"
#include "test_server/test_server_service.h"
#include "test_server_console.h"
#include "test_support.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

// --- the console stream, read as a browser reads it ----------------------------

struct SseEvent {
    std::string event;  // "" for a line
    std::string data;
};

class SseClient {
  public:
    ~SseClient() { close(); }

    bool open(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        std::string req =
            "GET /api/testserver/console HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nAccept: text/event-stream\r\n";
        req += "\r\n";
        return ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size());
    }

    // Reads until done(events) holds; false after the timeout or the stream's end.
    bool waitFor(const std::function<bool(const std::vector<SseEvent>&)>& done,
                 std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(events)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                close();
                return done(events);
            }
            raw_.append(buf, size_t(n));
            parse();
        }
        return true;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string head;
    std::vector<SseEvent> events;
    bool ended = false;  // the body's last chunk came

  private:
    void parse() {
        if (head.empty()) {
            size_t end = raw_.find("\r\n\r\n");
            if (end == std::string::npos) return;
            head = raw_.substr(0, end + 4);
            raw_.erase(0, end + 4);
        }
        // The chunked body, piece by piece.
        for (;;) {
            size_t eol = raw_.find("\r\n");
            if (eol == std::string::npos) break;
            size_t size = std::stoul(raw_.substr(0, eol), nullptr, 16);
            if (raw_.size() < eol + 2 + size + 2) break;
            if (size == 0) ended = true;
            body_ += raw_.substr(eol + 2, size);
            raw_.erase(0, eol + 2 + size + 2);
        }
        // Events end with a blank line.
        size_t end;
        while ((end = body_.find("\n\n")) != std::string::npos) {
            std::string block = body_.substr(0, end);
            body_.erase(0, end + 2);
            SseEvent e;
            bool any = false;
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with(":")) continue;
                any = true;
                if (line.starts_with("event: ")) e.event = line.substr(7);
                if (line.starts_with("data: ")) e.data = line.substr(6);
            }
            if (any) events.push_back(e);
        }
    }

    int fd_ = -1;
    std::string raw_;
    std::string body_;
};

bool hasLine(const std::vector<SseEvent>& events, std::string_view text) {
    for (const SseEvent& e : events)
        if (e.event.empty() && e.data.find(text) != std::string::npos) return true;
    return false;
}

// The state the stream said last.
std::string lastState(const std::vector<SseEvent>& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->event == "state" || it->event == "reset") return it->data;
    }
    return "";
}

auto stateIs(const std::string& state) {
    return [state](const std::vector<SseEvent>& e) { return lastState(e) == state; };
}

// --- processes -----------------------------------------------------------------

// The processes whose working folder is inside folder (the servers started there).
std::vector<int> processesIn(const std::string& folder) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        std::ifstream in(entry.path() / "stat");
        std::getline(in, stat);
        size_t paren = stat.rfind(')');
        if (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0) continue;
        std::error_code ec2;
        fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec2);
        if (!ec2 && cwd.string().starts_with(folder)) pids.push_back(std::stoi(name));
    }
    return pids;
}

bool noProcessesIn(const std::string& folder, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!processesIn(folder).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> commandLineOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

// A listener held on a loopback port while in scope.
struct HeldPort {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    HeldPort() {
        acceptor.open(boost::asio::ip::tcp::v4());
        acceptor.bind({boost::asio::ip::address_v4::loopback(), 0});
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }
};

// --- the fixture ---------------------------------------------------------------

class TestServerApi : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeServices services;
    DownloadManager downloads;
    std::shared_ptr<TestServer> server;
    std::uint16_t port = 0;
    std::vector<JdkInfo> jdks;
    std::string servers;
    std::string jdkHome;

    void SetUp() override {
        const test::StandInServer& s = test::standInServer();
        if (!s.skipReason.empty()) GTEST_SKIP() << s.skipReason;
        ASSERT_EQ(s.setupError, "");
        jdkHome = test::jdk17Home();
        if (jdkHome.empty()) GTEST_SKIP() << "JDK 17 is not installed";
        jdks = {{17, "17.0.15", jdkHome, JdkOrigin::System}};
        servers = dir / "servers";
    }

    void TearDown() override {
        if (server) closeTestServer(*server);
        if (!servers.empty()) {
            EXPECT_TRUE(noProcessesIn(servers)) << "a server was left running";
        }
    }

    // Paper 1.20.4 (Java 17), 1.21.4 (Java 21) and 1.16.5 (no Java named),
    // all the stand-in server.
    void serve(const json& faults = json::object()) {
        const std::string jar = test::standInServer().jar;
        json config = {{"paper",
                        {{{"version", "1.20.4"}, {"build", 497}, {"file", jar}, {"java", 17}},
                         {{"version", "1.21.4"}, {"build", 232}, {"file", jar}, {"java", 21}},
                         {{"version", "1.16.5"}, {"build", 794}, {"file", jar}}}},
                       {"faults", faults}};
        std::string err = test::startFakeServices(services, config, dir.path);
        if (err.find("cannot start node") != std::string::npos) GTEST_SKIP() << err;
        ASSERT_EQ(err, "");
    }

    void open(const std::function<void(TestServerSettings&)>& tweak = {}) {
        TestServerSettings st;
        st.serversDir = servers;
        st.sources = {{"papermc", "PaperMC", services.httpBase(), ""}};
        st.userAgent = downloadUserAgent();
        st.connectTimeout = 5s;
        st.stallTimeout = 5s;
        st.downloads = &downloads;
        st.jdks = [this] { return jdks; };
        st.preferredPort = test::closedPort();
        st.stopTimeout = 20s;
        if (tweak) tweak(st);
        server = openTestServer(st);
        Routes routes;
        routes.routes.push_back(testServerRoute(server));
        Result<std::uint16_t> listening = startServer(0, routes, nullptr);
        ASSERT_FALSE(errorOf(listening));
        port = std::get<std::uint16_t>(listening);
    }

    std::string plugin(const std::string& name) const {
        return test::readFile(test::standInServer().plugins + "/" + name + ".jar");
    }

    test::HttpReply start(const std::string& query, const std::string& jar) {
        return test::httpRequest(port, "POST", "/api/testserver/start?" + query,
                                 {{"Content-Type", "application/java-archive"}}, jar);
    }

    test::HttpReply command(const std::string& line) {
        return test::httpRequest(port, "POST", "/api/testserver/command",
                                 {{"Content-Type", "text/plain; charset=utf-8"}}, line);
    }

    json status() {
        return json::parse(test::httpRequest(port, "GET", "/api/testserver").body, nullptr, false);
    }

    // Polls the state until it is one of states.
    json waitForState(std::initializer_list<std::string> states,
                      std::chrono::milliseconds timeout = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        json s;
        while (std::chrono::steady_clock::now() < deadline) {
            s = status();
            for (const std::string& st : states)
                if (s.value("state", "") == st) return s;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "state is still " << s.dump() << "\n" << console();
        return s;
    }

    // Waits until the start has ended and its process (if any) with it.
    json waitForEnd(std::chrono::milliseconds timeout = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        json s;
        while (std::chrono::steady_clock::now() < deadline) {
            s = status();
            const std::string state = s.value("state", "");
            if ((state == "stopped" || state == "crashed") && s["pid"].is_null()) return s;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the start has not ended: " << s.dump() << "\n" << console();
        return s;
    }

    std::string console() { return test::keptConsole(*server); }

    // A start that gets as far as ready, then a stop: the Paper jar is cached.
    void runOnceAndStop(const std::string& query, const std::string& jar) {
        ASSERT_EQ(start(query, jar).status, 202);
        waitForState({"ready"});
        stopTestServer(*server);
        waitForState({"stopped"});
    }

    std::string folder(const std::string& project) const {
        return joinPath({servers, "projects", project});
    }

    int requestsFor(std::string_view path) {
        int n = 0;
        for (const auto& r : services.requests())
            n += r["url"].get<std::string>().find(path) != std::string::npos;
        return n;
    }
};

TEST_F(TestServerApi, StartsRunsAConsoleCommandAndStops) {
    serve();
    open();
    SseClient sse;
    ASSERT_TRUE(sse.open(port));
    ASSERT_TRUE(sse.waitFor(stateIs("stopped")));
    EXPECT_NE(sse.head.find("Content-Type: text/event-stream"), std::string::npos) << sse.head;
    EXPECT_NE(sse.head.find("Transfer-Encoding: chunked"), std::string::npos) << sse.head;
    EXPECT_EQ(sse.events.front().event, "reset");

    const std::string jar = plugin("heal");
    test::HttpReply r = start("project=heal-demo&minecraft=1.20.4&eula=agree&name=HealTest", jar);
    ASSERT_EQ(r.status, 202) << r.body;
    json accepted = json::parse(r.body);
    EXPECT_EQ(accepted["state"], "downloading");
    EXPECT_EQ(accepted["project"], "heal-demo");
    EXPECT_EQ(accepted["minecraft"], "1.20.4");
    EXPECT_EQ(accepted["javaMajor"], 17);

    ASSERT_TRUE(sse.waitFor(stateIs("ready"), 120s)) << console();
    for (const char* state : {"downloading", "starting", "ready"}) {
        bool seen = false;
        for (const SseEvent& e : sse.events)
            seen = seen || ((e.event == "state" || e.event == "reset") && e.data == state);
        EXPECT_TRUE(seen) << state;
    }
    EXPECT_TRUE(hasLine(sse.events, "Done ("));

    json s = status();
    const int serverPort = s["port"].get<int>();
    EXPECT_EQ(s["address"], "localhost:" + std::to_string(serverPort));
    EXPECT_EQ(s["clientVersion"], "1.20.4");
    EXPECT_EQ(s["paperBuild"], 497);
    EXPECT_EQ(s["onlineMode"], true);
    EXPECT_EQ(s["eulaAgreed"], true);
    EXPECT_EQ(s["error"], nullptr);
    const int pid = s["pid"].get<int>();

    // How it was started, and where.
    const std::vector<std::string> args = commandLineOf(pid);
    const std::string cached =
        joinPath({servers, "paper", "1.20.4", "497", "paper-1.20.4-497.jar"});
    EXPECT_EQ(args.front(), jdkHome + "/bin/java");
    for (const std::string a : {"-Xmx2G", "-Dterminal.jline=false", "-Dterminal.ansi=true", "-jar",
                                cached.c_str(), "--nogui"})
        EXPECT_NE(std::find(args.begin(), args.end(), a), args.end()) << a;
    EXPECT_EQ(args.back(), "--nogui");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string(),
              folder("heal-demo"));
    EXPECT_EQ(sha256Hex(test::readFile(cached)),
              sha256Hex(test::readFile(test::standInServer().jar)));
    const std::string properties = test::readFile(folder("heal-demo") + "/server.properties");
    for (const std::string& line :
         {std::string("server-ip=127.0.0.1"), "server-port=" + std::to_string(serverPort),
          std::string("online-mode=true"), std::string("level-type=minecraft\\:flat"),
          std::string("enable-rcon=false"),
          std::string("motd=Quillhaven \\u8BD5\\u8FD0\\u884C\\: HealTest")})
        EXPECT_NE(("\n" + properties).find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                                   << properties;
    EXPECT_NE(test::readFile(folder("heal-demo") + "/eula.txt").find("\neula=true\n"),
              std::string::npos);
    EXPECT_EQ(test::readFile(folder("heal-demo") + "/plugins/heal-demo.jar"), jar);

    // A command reaches the plugin, and its answer comes back on the stream.
    r = command("heal");
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(sse.waitFor([](auto& e) { return hasLine(e, "CONSOLE has been healed"); }))
        << console();
    EXPECT_TRUE(hasLine(sse.events, "> heal"));
    EXPECT_TRUE(hasLine(sse.events, "\x1b[0;32;1mCONSOLE has been healed")) << "colours as ANSI";
    ASSERT_TRUE(sse.waitFor([](auto& e) { return hasLine(e, "&a已治疗"); }))
        << "the message from the plugin's config.yml, in UTF-8\n"
        << console();
    r = command("echo 你好 世界\n");
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(sse.waitFor([](auto& e) { return hasLine(e, "echo: [你好 世界]"); })) << console();

    r = test::httpRequest(port, "POST", "/api/testserver/stop");
    EXPECT_EQ(r.status, 202) << r.body;
    ASSERT_TRUE(sse.waitFor(stateIs("stopped"))) << console();
    EXPECT_TRUE(hasLine(sse.events, "HealTest says goodbye")) << "onDisable ran";
    s = status();
    EXPECT_EQ(s["exitCode"], 0);
    EXPECT_EQ(s["error"], nullptr);
    EXPECT_EQ(s["pid"], nullptr);
    EXPECT_EQ(s["address"], nullptr);
    EXPECT_TRUE(noProcessesIn(servers));
    EXPECT_EQ(test::httpRequest(port, "POST", "/api/testserver/stop").status, 200) << "none runs";

    // The download ran through the manager; every request named Quillhaven and a contact.
    std::vector<DownloadStatus> list = listDownloads(downloads);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].what, "paper-1.20.4-497");
    EXPECT_EQ(list[0].state, DownloadState::Done);
    EXPECT_EQ(list[0].file, "paper-1.20.4-497.jar");
    for (const auto& req : services.requests()) EXPECT_EQ(req["userAgent"], downloadUserAgent());
    EXPECT_EQ(requestsFor("/v3/projects/paper/versions/1.20.4/builds/latest"), 1);
    EXPECT_EQ(requestsFor("/v1/objects/"), 1);

    // Started again: the cached jar, no second download; the console begins anew.
    r = start("project=heal-demo&minecraft=1.20.4", jar);
    ASSERT_EQ(r.status, 202) << r.body;
    waitForState({"ready"});
    EXPECT_EQ(requestsFor("/v1/objects/"), 1);
    EXPECT_EQ(console().find("HealTest says goodbye"), std::string::npos);
    EXPECT_TRUE(stopTestServer(*server));
    waitForState({"stopped"});
}

TEST_F(TestServerApi, NothingStartsWithoutTheEulaAgreement) {
    serve();
    open();
    const std::string jar = plugin("heal");
    test::HttpReply r = start("project=p1&minecraft=1.20.4", jar);
    ASSERT_EQ(r.status, 409) << r.body;
    json refusal = json::parse(r.body);
    EXPECT_EQ(refusal["error"], "eula");
    EXPECT_EQ(refusal["link"], "https://aka.ms/MinecraftEULA");
    EXPECT_NE(refusal["message"].get<std::string>().find("https://aka.ms/MinecraftEULA"),
              std::string::npos);
    EXPECT_NE(refusal["message"].get<std::string>().find("同意"), std::string::npos);
    EXPECT_FALSE(test::exists(folder("p1")));
    EXPECT_EQ(status()["eulaAgreed"], false);
    EXPECT_EQ(services.requests().size(), 0u) << "nothing fetched either";

    EXPECT_EQ(start("project=p1&minecraft=1.20.4&eula=yes", jar).status, 400);
    EXPECT_EQ(start("project=p1&minecraft=1.20.4&eula=agree", jar).status, 202);
    waitForState({"ready"});
    EXPECT_TRUE(test::exists(servers + "/eula-agreed.json"));
    stopTestServer(*server);
    waitForState({"stopped"});

    // Remembered, across program runs too.
    closeTestServer(*server);
    open();
    EXPECT_EQ(status()["eulaAgreed"], true);
    EXPECT_EQ(start("project=p1&minecraft=1.20.4", jar).status, 202);
    waitForState({"ready"});
}

TEST_F(TestServerApi, StartsThatAreRefused) {
    serve();
    open();
    const std::string jar = plugin("heal");
    const std::string notAPlugin = test::readFile(test::standInServer().jar).substr(0, 0) +
                                   std::string("PK\x05\x06", 4) + std::string(18, '\0');
    struct Case {
        const char* what;
        std::string query;
        std::string body;
        int status;
        const char* error;
    };
    const std::string ok = "&eula=agree";
    const Case cases[] = {
        {"no project", "minecraft=1.20.4" + ok, jar, 400, "bad-request"},
        {"a project id with a path", "project=..%2Fx&minecraft=1.20.4" + ok, jar, 400,
         "bad-request"},
        {"no version", "project=p" + ok, jar, 400, "bad-request"},
        {"a version with a path", "project=p&minecraft=1.20%2F..%2F..%2Fx" + ok, jar, 400,
         "bad-request"},
        {"onlineMode not a boolean", "project=p&minecraft=1.20.4&onlineMode=no" + ok, jar, 400,
         "bad-request"},
        {"too little memory", "project=p&minecraft=1.20.4&memory=100M" + ok, jar, 400,
         "bad-request"},
        {"memory not a size", "project=p&minecraft=1.20.4&memory=2X" + ok, jar, 400, "bad-request"},
        {"memory with an option", "project=p&minecraft=1.20.4&memory=2G%20-Dx" + ok, jar, 400,
         "bad-request"},
        {"a body that is no zip", "project=p&minecraft=1.20.4" + ok, "hello", 400, "not-jar"},
        {"an empty body", "project=p&minecraft=1.20.4" + ok, "", 400, "not-jar"},
        {"a zip without plugin.yml", "project=p&minecraft=1.20.4" + ok, notAPlugin, 400, "not-jar"},
        {"a version PaperMC lacks", "project=p&minecraft=1.7.10" + ok, jar, 400, "minecraft"},
        {"Java 21 needed, only 17 here", "project=p&minecraft=1.21.4" + ok, jar, 409, "jdk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::HttpReply r = start(c.query, c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        json j = json::parse(r.body, nullptr, false);
        EXPECT_EQ(j.value("error", ""), c.error) << r.body;
        EXPECT_FALSE(j.value("message", "").empty());
        if (std::string(c.error) == "jdk") {
            EXPECT_EQ(j["major"], 21);
            EXPECT_NE(j["message"].get<std::string>().find("JDK 21"), std::string::npos);
        }
    }
    EXPECT_EQ(status()["state"], "stopped");
    EXPECT_FALSE(test::exists(folder("p")));

    // Declared too large: refused before the body is read.
    test::HttpReply big = test::rawRequest(
        port,
        "POST /api/testserver/start?project=p&minecraft=1.20.4&eula=agree HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
            std::to_string(port) + "\r\nContent-Length: 104857600\r\n\r\n");
    EXPECT_EQ(big.status, 413);
    // A page of another site may not start anything.
    test::HttpReply foreign = test::httpRequest(
        port, "POST", "/api/testserver/start?project=p&minecraft=1.20.4&eula=agree",
        {{"Origin", "https://evil.example"}}, jar);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(test::httpRequest(port, "GET", "/api/testserver/start").status, 405);
    EXPECT_EQ(test::httpRequest(port, "GET", "/api/testserver/nothing").status, 404);

    // Without any JDK, even the version with no Java named (1.16.5: 8 by the table) is refused.
    jdks.clear();
    test::HttpReply r = start("project=p&minecraft=1.16.5&eula=agree", jar);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(json::parse(r.body)["major"], 8);
}

// A fault while starting: how the start ends, and that nothing is left running.
struct Fault {
    const char* what;
    json faults;
    std::function<void(TestServerSettings&, TestServerApi&)> tweak;
    const char* plugin;
    const char* endState;
    const char* error;  // in the state's error
};

class TestServerFaults : public TestServerApi {};

TEST_F(TestServerFaults, EachFaultEndsTheStartClearly) {
    HeldPort held;
    const Fault faults[] = {
        {"the jar fails its checksum",
         {{"checksum", "wrong"}},
         {},
         "heal",
         "stopped",
         "未通过校验"},
        {"the download breaks off", {{"cutAfter", 1000}}, {}, "heal", "stopped", "中途断开"},
        {"the service answers garbage", {{"api", "not-json"}}, {}, "heal", "stopped", "无法识别"},
        {"the service is down", json::object(),
         [](TestServerSettings& s, TestServerApi&) {
             s.sources = {{"papermc", "PaperMC",
                           "http://127.0.0.1:" + std::to_string(test::closedPort()), ""}};
         },
         "heal", "stopped", "无法连接"},
        {"the server dies while it starts",
         json::object(),
         {},
         "halt",
         "crashed",
         "意外退出（退出码 3）"},
        {"the server prints a crash report", json::object(),
         [](TestServerSettings& s, TestServerApi&) {
             s.environment = withVariable(currentEnvironment(), "QH_STANDIN_CRASH", "report");
         },
         "heal", "crashed", "崩溃报告"},
        {"the port is taken between the check and the bind", json::object(),
         [&held](TestServerSettings& s, TestServerApi&) {
             s.preferredPort = held.port;
             s.portFree = [](std::uint16_t) { return true; };
         },
         "heal", "crashed", "已被其他程序占用"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::FakeServices fresh;
        std::swap(services.pid, fresh.pid);
        std::swap(services.stdinFd, fresh.stdinFd);
        if (server) closeTestServer(*server);
        test::TempDir caseDir;
        servers = caseDir / "servers";
        serve(f.faults);
        open([&](TestServerSettings& s) {
            if (f.tweak) f.tweak(s, *this);
        });
        test::HttpReply r = start("project=p&minecraft=1.20.4&eula=agree", plugin(f.plugin));
        ASSERT_EQ(r.status, 202) << r.body;
        json end = waitForEnd();
        EXPECT_EQ(end["state"], f.endState) << console();
        EXPECT_NE(end["error"].get<std::string>().find(f.error), std::string::npos)
            << end["error"] << "\n"
            << console();
        EXPECT_NE(console().find(end["error"].get<std::string>()), std::string::npos)
            << "the reason is in the console too";
        EXPECT_EQ(end["pid"], nullptr);
        EXPECT_TRUE(noProcessesIn(servers));
        if (std::string(f.endState) == "stopped") {
            EXPECT_FALSE(test::exists(folder("p") + "/plugins/p.jar"));
            EXPECT_TRUE(fs::is_empty(servers + "/paper") ||
                        !test::exists(servers + "/paper/1.20.4"))
                << "nothing half-fetched is kept";
            EXPECT_TRUE(fs::is_empty(servers + "/.incomplete"));
        }
    }
}

TEST_F(TestServerFaults, AReadOnlyServerFolderIsNamed) {
    serve();
    open();
    const std::string target = folder("p");
    test::makeDirs(target);
    // Read-only for root too: a read-only bind mount, else the mode bits.
    bool mounted =
        ::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) ::chmod(target.c_str(), 0555);
    struct Unmount {
        std::string path;
        bool mounted;
        ~Unmount() {
            if (mounted) ::umount2(path.c_str(), MNT_DETACH);
            ::chmod(path.c_str(), 0755);
        }
    } unmount{target, mounted};
    if (!mounted && ::access(target.c_str(), W_OK) == 0)
        GTEST_SKIP() << "no read-only folder can be made here";

    test::HttpReply r = start("project=p&minecraft=1.20.4&eula=agree", plugin("heal"));
    ASSERT_EQ(r.status, 202) << r.body;
    json end = waitForState({"stopped", "crashed"});
    EXPECT_EQ(end["state"], "stopped");
    EXPECT_NE(end["error"].get<std::string>().find("无法写入服务器文件夹"), std::string::npos)
        << end["error"];
    EXPECT_TRUE(noProcessesIn(servers));
}

TEST_F(TestServerFaults, WithTheServiceDownACachedBuildIsUsed) {
    serve();
    open();
    const std::string jar = plugin("heal");
    ASSERT_NO_FATAL_FAILURE(runOnceAndStop("project=p&minecraft=1.20.4&eula=agree", jar));

    ASSERT_TRUE(services.setFaults({{"api", 500}}));
    ASSERT_EQ(start("project=p&minecraft=1.20.4", jar).status, 202);
    json s = waitForState({"ready", "stopped", "crashed"});
    EXPECT_EQ(s["state"], "ready") << console();
    EXPECT_EQ(s["paperBuild"], 497);
    EXPECT_NE(console().find("改用已下载的 Paper 1.20.4 构建 497"), std::string::npos) << console();
}

TEST_F(TestServerFaults, ACachedJarChangedOnDiskIsFetchedAgain) {
    serve();
    open();
    const std::string jar = plugin("heal");
    ASSERT_NO_FATAL_FAILURE(runOnceAndStop("project=p&minecraft=1.20.4&eula=agree", jar));

    const std::string cached =
        joinPath({servers, "paper", "1.20.4", "497", "paper-1.20.4-497.jar"});
    std::string bytes = test::readFile(cached);
    bytes[bytes.size() / 2] ^= 0x55;  // same size, other content
    test::writeFile(cached, bytes);
    ASSERT_EQ(start("project=p&minecraft=1.20.4", jar).status, 202);
    json s = waitForState({"ready", "stopped", "crashed"});
    EXPECT_EQ(s["state"], "ready") << console();
    EXPECT_NE(console().find("未通过校验（SHA-256 不符），已删除，重新下载"), std::string::npos)
        << console();
    EXPECT_EQ(requestsFor("/v1/objects/"), 2);
    EXPECT_EQ(sha256Hex(test::readFile(cached)),
              sha256Hex(test::readFile(test::standInServer().jar)));
}

TEST_F(TestServerApi, AFreePortIsChosenWhenThePreferredOneIsTaken) {
    HeldPort held;
    serve();
    open([&](TestServerSettings& s) { s.preferredPort = held.port; });
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    json s = waitForState({"ready"});
    EXPECT_NE(s["port"], held.port);
    EXPECT_EQ(s["address"], "localhost:" + std::to_string(s["port"].get<int>()));
}

TEST_F(TestServerApi, APluginWhoseEnableThrowsLeavesItsStackTraceInTheConsole) {
    serve();
    open();
    ASSERT_EQ(start("project=broken&minecraft=1.20.4&eula=agree", plugin("broken")).status, 202);
    waitForState({"ready"});
    const std::string text = console();
    EXPECT_NE(text.find("Error occurred while enabling BrokenTest v2.0 (Is it up to date?)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("java.lang.IllegalStateException: broken on purpose\n"
                        "\tat quillhaven.fixture.BrokenTest.readSettings(BrokenTest.java:13) "
                        "~[broken.jar:?]\n"),
              std::string::npos)
        << text;
}

TEST_F(TestServerApi, ConsoleInputIsCheckedAndLongOutputLinesAreCut) {
    serve();
    open();
    EXPECT_EQ(command("heal").status, 409) << "no server runs";
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    waitForState({"ready"});

    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"a second line", "echo one\necho two", 400, "control-characters"},
        {"a carriage return inside", "echo a\rb", 400, "control-characters"},
        {"a tab", "echo a\tb", 400, "control-characters"},
        {"an escape", "echo \x1b[2J", 400, "control-characters"},
        {"a NUL", std::string("echo a\0b", 8), 400, "control-characters"},
        {"DEL", "echo a\x7f", 400, "control-characters"},
        {"a C1 control (NEL)", "echo a\xC2\x85", 400, "control-characters"},
        {"not UTF-8", "echo \xFF", 400, "not-utf8"},
        {"empty", "", 400, "empty"},
        {"blanks", "   \n", 400, "empty"},
        {"one byte too long", "echo " + std::string(kMaxCommandBytes - 4, 'a'), 413, "too-large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::HttpReply r = command(c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(json::parse(r.body, nullptr, false).value("error", ""), c.error);
    }
    // A megabyte on one line: refused when declared, before it is read, and
    // when it comes in chunks of unknown length, once it is read.
    const std::string head =
        "POST /api/testserver/command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: text/plain\r\n";
    test::HttpReply declared =
        test::rawRequest(port, head + "Content-Length: " + std::to_string(1 << 20) + "\r\n\r\n");
    EXPECT_EQ(declared.status, 413) << declared.body;
    const std::string megabyte = "echo " + std::string((1 << 20) - 6, 'a') + "\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx", megabyte.size());
    test::HttpReply chunked =
        test::rawRequest(port, head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                   size + "\r\n" + megabyte + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.status, 413) << chunked.body;
    EXPECT_EQ(json::parse(chunked.body, nullptr, false).value("error", ""), "too-large");
    EXPECT_EQ(console().find("> echo one"), std::string::npos) << "nothing refused was sent";
    EXPECT_EQ(console().find("> echo aaaa"), std::string::npos);

    // At the limit: sent whole.
    const std::string longest = "echo " + std::string(kMaxCommandBytes - 5, 'b');
    ASSERT_EQ(command(longest + "\r\n").status, 200);
    // A megabyte of output in one line: cut in the console, the server still answers.
    ASSERT_EQ(command("shout 1048576").status, 200);
    ASSERT_EQ(command("echo after").status, 200);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string text;
    while ((text = console()).find("echo: [after]") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(text.find("echo: [" + std::string(4000, 'b')), std::string::npos)
        << "the longest command arrived";
    bool cut = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(std::string(4000, 'x')) == std::string::npos) continue;
        cut = true;
        EXPECT_TRUE(line.ends_with(kCutMark));
        EXPECT_LE(line.size(), kMaxConsoleLine + std::string(kCutMark).size());
    }
    EXPECT_TRUE(cut) << "the megabyte line is in the console, cut";
    EXPECT_EQ(status()["state"], "ready");
}

TEST_F(TestServerApi, AStopThatHangsEndsInAKill) {
    serve();
    open([](TestServerSettings& s) {
        s.environment = withVariable(currentEnvironment(), "QH_STANDIN_HANG_ON_STOP", "1");
        s.stopTimeout = 2s;
    });
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    waitForState({"ready"});
    ASSERT_EQ(test::httpRequest(port, "POST", "/api/testserver/stop").status, 202);
    EXPECT_EQ(status()["state"], "stopping");
    EXPECT_EQ(command("heal").status, 409) << "a stopping server takes no commands";
    json s = waitForState({"stopped", "crashed"}, 30s);
    EXPECT_EQ(s["state"], "stopped");
    EXPECT_NE(console().find("Stopping hangs"), std::string::npos) << "stop was sent first";
    EXPECT_NE(console().find("2 秒内没有停止，已强制结束"), std::string::npos) << console();
    EXPECT_TRUE(noProcessesIn(servers));
}

TEST_F(TestServerApi, StartingAgainRestartsWithTheNewJar) {
    serve();
    open();
    SseClient sse;
    ASSERT_TRUE(sse.open(port));
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    ASSERT_TRUE(sse.waitFor(stateIs("ready"), 120s)) << console();
    const int firstPid = status()["pid"].get<int>();
    const size_t before = sse.events.size();

    // Rebuilt: the same project with another jar, while the first still runs.
    test::HttpReply r = start("project=p&minecraft=1.20.4", plugin("broken"));
    ASSERT_EQ(r.status, 202) << r.body;
    EXPECT_EQ(json::parse(r.body)["state"], "stopping");
    ASSERT_TRUE(sse.waitFor(
        [&](auto& e) {
            for (size_t i = before; i < e.size(); ++i)
                if (e[i].event == "reset") return lastState(e) == "ready";
            return false;
        },
        120s))
        << console();
    // The old server was stopped properly before the new one started.
    EXPECT_TRUE(hasLine(sse.events, "HealTest says goodbye"));
    EXPECT_NE(status()["pid"].get<int>(), firstPid);
    EXPECT_EQ(::kill(firstPid, 0), -1);
    EXPECT_NE(console().find("Enabling BrokenTest"), std::string::npos);
    EXPECT_EQ(console().find("HealTest"), std::string::npos) << "the console is the new run's";
    EXPECT_EQ(test::readFile(folder("p") + "/plugins/p.jar"), plugin("broken"));
}

TEST_F(TestServerApi, AnotherProjectsServerIsNotStoppedUnasked) {
    serve();
    open();
    ASSERT_EQ(start("project=first&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    json first = waitForState({"ready"});
    test::HttpReply r = start("project=second&minecraft=1.20.4", plugin("broken"));
    ASSERT_EQ(r.status, 409) << r.body;
    json refusal = json::parse(r.body);
    EXPECT_EQ(refusal["error"], "running");
    EXPECT_EQ(refusal["project"], "first");
    EXPECT_NE(refusal["message"].get<std::string>().find("first"), std::string::npos);
    json s = status();
    EXPECT_EQ(s["state"], "ready");
    EXPECT_EQ(s["pid"], first["pid"]) << "the first server runs on";
    EXPECT_FALSE(test::exists(folder("second")));

    // Once it is stopped, the other project's starts.
    ASSERT_EQ(test::httpRequest(port, "POST", "/api/testserver/stop").status, 202);
    waitForState({"stopped"});
    ASSERT_EQ(start("project=second&minecraft=1.20.4", plugin("broken")).status, 202);
    s = waitForState({"ready"});
    EXPECT_EQ(s["project"], "second");
}

TEST_F(TestServerApi, StoppingWhileDownloadingCancelsTheDownload) {
    serve({{"throttle", {{"bytes", 1024}, {"everyMs", 50}}}});
    open();
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    json s;
    while ((s = status())["downloadId"].is_null() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(s["downloadId"].is_null()) << s.dump();
    EXPECT_EQ(s["state"], "downloading");
    const std::string id = s["downloadId"];
    ASSERT_EQ(test::httpRequest(port, "POST", "/api/testserver/stop").status, 202);
    s = waitForState({"stopped", "crashed"});
    EXPECT_EQ(s["state"], "stopped");
    DownloadStatus d;
    ASSERT_TRUE(findDownload(downloads, id, d));
    EXPECT_EQ(d.state, DownloadState::Cancelled);
    EXPECT_FALSE(test::exists(servers + "/paper/1.20.4"));
    EXPECT_TRUE(fs::is_empty(servers + "/.incomplete"));
}

TEST_F(TestServerApi, FollowersOfTheConsoleComeAndGo) {
    serve();
    open([](TestServerSettings& s) { s.scrollback = 12; });
    // Followers that go away at once, or mid-stream, hold up nothing.
    std::vector<std::unique_ptr<SseClient>> gone;
    for (int i = 0; i < 3; ++i) {
        gone.push_back(std::make_unique<SseClient>());
        ASSERT_TRUE(gone.back()->open(port));
    }
    SseClient watcher;
    ASSERT_TRUE(watcher.open(port));
    ASSERT_TRUE(gone[0]->waitFor(stateIs("stopped")));
    gone.clear();
    ASSERT_EQ(start("project=p&minecraft=1.20.4&eula=agree", plugin("heal")).status, 202);
    ASSERT_TRUE(watcher.waitFor(stateIs("ready"), 120s));
    EXPECT_EQ(status()["state"], "ready") << "answered while followers stream";

    // A new follower gets what the scrollback keeps, no more.
    auto lineCount = [](const std::vector<SseEvent>& events) {
        size_t n = 0;
        for (const SseEvent& e : events) n += e.event.empty();
        return n;
    };
    SseClient late;
    ASSERT_TRUE(late.open(port));
    ASSERT_TRUE(late.waitFor([&](auto& e) { return lineCount(e) >= 12; }));
    EXPECT_EQ(late.events.front().event, "reset");
    late.waitFor([&](auto& e) { return lineCount(e) > 12; }, 500ms);
    EXPECT_EQ(lineCount(late.events), 12u);

    // One that comes back gets every kept line again, the newest among them.
    ASSERT_EQ(command("echo resumed").status, 200);
    ASSERT_TRUE(late.waitFor([](auto& e) { return hasLine(e, "echo: [resumed]"); }));
    SseClient back;
    ASSERT_TRUE(back.open(port));
    ASSERT_TRUE(back.waitFor([](auto& e) { return hasLine(e, "echo: [resumed]"); }));
    EXPECT_EQ(back.events.front().event, "reset");
    EXPECT_EQ(lineCount(back.events), 12u);
    EXPECT_TRUE(hasLine(back.events, "> echo resumed"));

    // Closing the test server ends every follower's stream.
    closeTestServer(*server);
    EXPECT_TRUE(watcher.waitFor([&](auto&) { return watcher.ended; }, 10s));
}

// --- the program itself ----------------------------------------------------------

TEST(TestServerExecutable, KillingTheProgramLeavesNoServerRunning) {
    const test::StandInServer& standIn = test::standInServer();
    if (!standIn.skipReason.empty()) GTEST_SKIP() << standIn.skipReason;
    ASSERT_EQ(standIn.setupError, "");
    if (test::jdk17Home().empty()) GTEST_SKIP() << "JDK 17 is not installed";
    test::TempDir dir;
    test::FakeServices services;
    json config = {
        {"paper", {{{"version", "1.20.4"}, {"build", 497}, {"file", standIn.jar}, {"java", 17}}}}};
    std::string err = test::startFakeServices(services, config, dir.path);
    if (err.find("cannot start node") != std::string::npos) GTEST_SKIP() << err;
    ASSERT_EQ(err, "");

    fs::copy_file(QH_BINARY_DIR "/quillhaven", dir / "quillhaven");
    test::writeFile(dir / "resources/index.html", "<!doctype html><title>x</title>");
    test::writeFile(dir / "resources/download-sources.json",
                    R"({"jdk":[{"id":"adoptium","api":"https://api.adoptium.net"}],)"
                    R"("server":[{"id":"papermc","api":")" +
                        services.httpBase() + R"("}]})");
    test::Child app;
    test::startChild(app, dir / "quillhaven", {"JAVA_HOME=" + test::jdk17Home()},
                     {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "stderr.txt");
    ASSERT_TRUE(app.waitForErr("无法创建应用窗口", 20s)) << app.err();
    std::smatch m;
    std::string log = app.err();
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(http://localhost:(\d+))")));
    const std::uint16_t port = std::uint16_t(std::stoi(m[1].str()));

    test::HttpReply r = test::httpRequest(
        port, "POST", "/api/testserver/start?project=p&minecraft=1.20.4&eula=agree",
        {{"Content-Type", "application/java-archive"}},
        test::readFile(standIn.plugins + "/heal.jar"));
    ASSERT_EQ(r.status, 202) << r.body;
    json s;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        s = json::parse(test::httpRequest(port, "GET", "/api/testserver").body, nullptr, false);
        if (s.value("state", "") != "downloading" && s.value("state", "") != "starting") break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(s.value("state", ""), "ready") << s.dump() << "\n" << app.err();
    EXPECT_TRUE(test::exists(dir / "servers/projects/p/plugins/p.jar"));
    const std::vector<int> running = processesIn(dir / "servers");
    ASSERT_NE(std::find(running.begin(), running.end(), s["pid"].get<int>()), running.end())
        << "the server runs in its folder";

    app.signal(SIGKILL);
    ASSERT_TRUE(app.wait(10s));
    EXPECT_TRUE(noProcessesIn(dir / "servers")) << "the server outlived the program";
}

}  // namespace
}  // namespace qh
