// The HTTP server and router against a real listener on a free port.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <future>
#include <thread>

#include "http/server.h"
#include "test_support.h"

namespace qh {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A handler for "/api/build" that reports what it saw, and can answer slowly
// or with a large body.
std::atomic<int> handlerCalls{0};

Response probeHandler(Request& req) {
    ++handlerCalls;
    std::string text = req.method + " " + req.path;
    if (req.method == "POST") {
        BodyResult body = req.readBody();
        const std::string* read = std::get_if<std::string>(&body);
        if (!read) text += " (body error)";
        text += " body=" + (read ? *read : std::string());
    }
    Response r;
    if (findHeader(req.headers, "X-Big")) {
        r.body = std::string(64 << 20, 'b');
        return r;
    }
    r.headers = {{"Content-Type", "text/plain"}};
    r.body = std::move(text);
    return r;
}

class Server : public ::testing::Test {
  protected:
    static inline test::TempDir* root = nullptr;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        root = new test::TempDir;
        test::writeFile(*root / "index.html", "<h1>start</h1>");
        test::writeFile(*root / "b.css", "body{}");
        Result<std::uint16_t> started =
            startServer(0, test::routesWith(probeHandler, root->path), nullptr);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }
    static void TearDownTestSuite() { delete root; }

    test::HttpReply get(std::string_view target, const HeaderList& extra = {}) {
        return test::httpRequest(port, "GET", target, extra);
    }
    std::string host() { return "localhost:" + std::to_string(port); }
};

TEST_F(Server, RootServesIndex) {
    auto r = get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<h1>start</h1>");
    EXPECT_TRUE(r.has("Date"));
}

TEST_F(Server, UncleanPathsRedirectToTheCleanedPathKeepingTheQuery) {
    struct Case {
        const char *target, *location;
    } cases[] = {
        {"/a/../b.css", "/b.css"},
        {"//b.css", "/b.css"},
        {"/./b.css?x=1&y", "/b.css?x=1&y"},
        {"/sub/./dir/", "/sub/dir/"},
        {"/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd"},
        {"/api/../api/build", "/api/build"},
    };
    for (const auto& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, 301) << c.target;
        EXPECT_EQ(r.header("Location"), c.location) << c.target;
    }
}

TEST_F(Server, OnlyTheExactBuildPathReachesTheBuildHandler) {
    int before = handlerCalls;
    for (const char* method : {"GET", "PUT", "DELETE", "post"}) {
        auto r = test::httpRequest(port, method, "/api/build");
        EXPECT_EQ(r.status, 200) << method;
        EXPECT_EQ(r.body, std::string(method) + " /api/build") << method;
    }
    EXPECT_EQ(handlerCalls - before, 4);
    auto r = get("/api/build/");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(get("/api/build?x=1").body, "GET /api/build");
    EXPECT_EQ(handlerCalls - before, 5);
}

TEST_F(Server, HostCheck) {
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"localhost:" + std::to_string(port), 200},
        {"LocalHost:" + std::to_string(port), 200},
        {"127.0.0.1:" + std::to_string(port), 200},
        // The server listens on 127.0.0.1 only: [::1] names another program.
        {"[::1]:" + std::to_string(port), 403},
        {"evil.example:" + std::to_string(port), 403},
        {"localhost", 403},
        {"localhost:1", 403},
        {"127.0.0.1.evil.example:" + std::to_string(port), 403},
    };
    for (const auto& c : cases) {
        std::string req = "GET / HTTP/1.1\r\nHost: " + c.host + "\r\nConnection: close\r\n\r\n";
        auto r = test::rawRequest(port, req);
        EXPECT_EQ(r.status, c.status) << c.host;
        if (c.status == 403) {
            EXPECT_EQ(r.body, "Forbidden\n");
            EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
    // HTTP/1.0 without any Host header is served as usual.
    auto r = test::rawRequest(port, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<h1>start</h1>");
}

// Reads from s until the buffer holds one complete response with a
// Content-Length body; returns the response text.
std::string readOneResponse(tcp::socket& s, std::string& pending) {
    for (;;) {
        size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            size_t cl = pending.find("Content-Length: ");
            size_t len = cl < headEnd ? std::stoul(pending.substr(cl + 16)) : 0;
            if (pending.size() >= headEnd + 4 + len) {
                std::string one = pending.substr(0, headEnd + 4 + len);
                pending.erase(0, headEnd + 4 + len);
                return one;
            }
        }
        char buf[4096];
        boost::system::error_code ec;
        size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec) return "";
        pending.append(buf, n);
    }
}

tcp::socket connectTo(asio::io_context& io, std::uint16_t port) {
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return s;
}

TEST_F(Server, KeepAliveServesRequestsOneAfterAnother) {
    asio::io_context io;
    auto s = connectTo(io, port);
    std::string pending;
    for (int i = 0; i < 3; ++i) {
        std::string req = "GET /b.css HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
        asio::write(s, asio::buffer(req));
        std::string res = readOneResponse(s, pending);
        EXPECT_EQ(res.substr(0, 15), "HTTP/1.1 200 OK") << i;
        EXPECT_EQ(res.substr(res.size() - 6), "body{}");
    }
    // HTTP/1.0 with keep-alive asked for keeps the connection too.
    std::string req = "GET /b.css HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    asio::write(s, asio::buffer(req));
    std::string res = readOneResponse(s, pending);
    EXPECT_EQ(res.substr(0, 15), "HTTP/1.0 200 OK");
    EXPECT_NE(res.find("Connection: keep-alive"), std::string::npos);
}

TEST_F(Server, ExpectContinueIsHonoured) {
    asio::io_context io;
    auto s = connectTo(io, port);
    std::string head = "POST /api/build HTTP/1.1\r\nHost: " + host() +
                       "\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n";
    asio::write(s, asio::buffer(head));
    std::string pending;
    char buf[256];
    while (pending.find("\r\n\r\n") == std::string::npos) {
        size_t n = s.read_some(asio::buffer(buf));
        pending.append(buf, n);
    }
    EXPECT_EQ(pending, "HTTP/1.1 100 Continue\r\n\r\n");
    pending.clear();
    asio::write(s, asio::buffer(std::string("hello")));
    std::string res = readOneResponse(s, pending);
    EXPECT_NE(res.find("POST /api/build body=hello"), std::string::npos) << res;
}

TEST_F(Server, MalformedRequestsGet400AndHarmNoOne) {
    struct Case {
        std::string bytes;
        bool mayGoUnanswered;  // the server may close while the client still writes
    } cases[] = {
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), false},  // a TLS hello
        {"GET\r\n\r\n", false},
        {"GET / HTTP/9.9\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", false},
        {"GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", false},
        {"POST /api/build HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(2 << 20, 'x') + "\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        auto r = test::rawRequest(port, c.bytes, 10s);
        std::string_view shown = std::string_view(c.bytes).substr(0, 40);
        if (c.mayGoUnanswered) {
            EXPECT_TRUE(r.status == 431 || r.status == 0) << r.status << " for " << shown;
        } else {
            EXPECT_EQ(r.status, 400) << shown;
        }
    }
    EXPECT_EQ(get("/b.css").status, 200);
}

TEST_F(Server, ClientClosingMidResponseLeavesTheServerHealthy) {
    for (int i = 0; i < 3; ++i) {
        asio::io_context io;
        auto s = connectTo(io, port);
        std::string req = "GET /api/build HTTP/1.1\r\nHost: " + host() + "\r\nX-Big: 1\r\n\r\n";
        asio::write(s, asio::buffer(req));
        char buf[1024];
        s.read_some(asio::buffer(buf));  // the response has begun
        // An abortive close (RST) makes the server's next write fail at once.
        s.set_option(asio::socket_base::linger(true, 0));
        s.close();
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(get("/b.css").status, 200);
}

TEST_F(Server, ManyIdleConnectionsDoNotBlockOthers) {
    constexpr int kIdle = 500;
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(connectTo(io, port));
        // Half of them are in the middle of a request head.
        if (i % 2) asio::write(idle.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nHo")));
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(get("/b.css").status, 200);
    // Prompt here means well under the time an idle connection could hold it up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The idle connections are still open and still served.
    std::string rest = "st: " + host() + "\r\n\r\n";
    asio::write(idle[1], asio::buffer(rest));
    std::string pending;
    EXPECT_EQ(readOneResponse(idle[1], pending).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(ServerListen, PortInUseIsAnError) {
    asio::io_context io;
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    Result<std::uint16_t> started = startServer(
        taken.local_endpoint().port(), test::routesWith(probeHandler, "/nonexistent"), nullptr);
    const Error* err = errorOf(started);
    ASSERT_TRUE(err);
    EXPECT_NE(err->message.find("listen tcp 127.0.0.1:"), std::string::npos) << err->message;
}

}  // namespace
}  // namespace qh
