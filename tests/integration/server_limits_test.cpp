// The server against hostile and careless clients: oversize and odd requests,
// message framing, time limits, and handlers that throw. Each is answered or
// cut off on its own connection while other clients go on being served.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "http/server.h"
#include "test_support.h"

namespace qh {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<int> bigWritesFailed{0};
std::mutex slowLock;

// "/api/build" here: echoes what it read, or misbehaves as a header asks.
Response probeHandler(Request& req) {
    if (findHeader(req.headers, "X-Throw")) throw std::runtime_error("handler gave up");
    Response r;
    r.headers = {{"Content-Type", "text/plain"}};
    if (findHeader(req.headers, "X-Throw-Late")) {
        r.body = StreamBody{100, [](const PieceWriter& write) -> bool {
                                write("partial");
                                throw std::runtime_error("handler gave up mid-response");
                            }};
        return r;
    }
    if (findHeader(req.headers, "X-Slow")) {
        // Longer than every limit of the connection, and holding a lock that a
        // second slow request waits for.
        std::lock_guard lock(slowLock);
        std::this_thread::sleep_for(1500ms);
    }
    if (findHeader(req.headers, "X-Big")) {
        r.headers.clear();
        r.body = StreamBody{std::uint64_t(64) << 20, [](const PieceWriter& write) {
                                if (write(std::string(64 << 20, 'b'))) return true;
                                ++bigWritesFailed;
                                return false;
                            }};
        return r;
    }
    std::string text = req.method + " " + req.path;
    if (req.method == "POST") {
        BodyResult body = req.readBody();
        if (const BodyError* broken = std::get_if<BodyError>(&body))
            text += " body error " + std::to_string(broken->status);
        else
            text += " body=" + std::to_string(std::get<std::string>(body).size());
    }
    r.body = std::move(text);
    return r;
}

// What a client saw on one connection: everything the server sent until it
// closed the connection or the client gave up waiting.
struct Seen {
    std::string text;
    bool closed = false;
    Clock::duration took{};
    int responses() const {
        int n = 0;
        for (size_t i = 0; (i = text.find("HTTP/1.", i)) != std::string::npos; ++i) ++n;
        return n;
    }
    int status() const { return text.size() >= 12 ? std::stoi(text.substr(9, 3)) : 0; }
};

// Sends the pieces one after another with a pause between them, then reads
// until the server closes the connection or wait has passed.
Seen exchange(std::uint16_t port, const std::vector<std::string>& pieces,
              Clock::duration pause = 0ms, Clock::duration wait = 10s) {
    Seen seen;
    asio::io_context io;
    beast::tcp_stream stream(io);
    auto start = Clock::now();
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    for (size_t i = 0; i < pieces.size() && !ec; ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        stream.expires_after(wait);
        asio::write(stream, asio::buffer(pieces[i]), ec);
    }
    char buf[65536];
    for (;;) {
        stream.expires_at(start + wait);
        size_t n = stream.read_some(asio::buffer(buf), ec);
        seen.text.append(buf, n);
        if (ec) {
            seen.closed = ec == asio::error::eof || ec == asio::error::connection_reset;
            break;
        }
    }
    seen.took = Clock::now() - start;
    return seen;
}

std::size_t virtualMemoryBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * std::size_t(::sysconf(_SC_PAGESIZE));
}

class ServerLimits : public ::testing::Test {
  protected:
    static inline test::TempDir* root = nullptr;
    static inline std::uint16_t port = 0;
    // Short limits, so that the tests need not wait long for them.
    static constexpr ConnectionLimits kLimits{400ms, 400ms, 400ms};

    static void SetUpTestSuite() {
        root = new test::TempDir;
        test::writeFile(*root / "a.txt", "a");
        Result<std::uint16_t> started =
            startServer(0, test::routesWith(probeHandler, root->path), nullptr, kLimits);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }
    static void TearDownTestSuite() { delete root; }

    std::string host() { return "Host: localhost:" + std::to_string(port) + "\r\n"; }
    std::string get(const std::string& extra = "") {
        return "GET /a.txt HTTP/1.1\r\n" + host() + extra + "Connection: close\r\n\r\n";
    }
    // A request for the probe handler.
    std::string probe(const std::string& extra) {
        return "GET /api/build HTTP/1.1\r\n" + host() + extra + "Connection: close\r\n\r\n";
    }
};

TEST_F(ServerLimits, OversizeRequestsAreAnsweredWhileOthersAreServed) {
    const std::string big(64 * 1024, 'v');
    std::string manyHeaders;
    for (int i = 0; i < 10000; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"a 64 KiB Host", "GET / HTTP/1.1\r\nHost: " + big + "\r\n\r\n", 431},
        {"a 64 KiB Origin", "GET / HTTP/1.1\r\n" + host() + "Origin: " + big + "\r\n\r\n", 431},
        {"a 64 KiB Range", "GET / HTTP/1.1\r\n" + host() + "Range: bytes=" + big + "\r\n\r\n", 431},
        {"a 64 KiB header name", "GET / HTTP/1.1\r\n" + host() + big + ": x\r\n\r\n", 431},
        {"10,000 headers", "GET / HTTP/1.1\r\n" + host() + manyHeaders + "\r\n", 431},
        {"a body declared beyond the cap",
         "POST /api/build HTTP/1.1\r\n" + host() + "Content-Length: 25769803776\r\n\r\n{", 413},
        {"a chunked trailer of 64 KiB",
         "POST /api/build HTTP/1.1\r\n" + host() +
             "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n0\r\nX-Trailer: " + big + "\r\n\r\n",
         200},
    };
    std::atomic<bool> done{false};
    std::atomic<int> othersServed{0}, othersFailed{0};
    std::thread other([&] {
        do {
            Seen s = exchange(port, {get()});
            ++(s.status() == 200 ? othersServed : othersFailed);
        } while (!done);
    });
    for (const auto& c : cases) {
        Seen s = exchange(port, {c.bytes});
        EXPECT_EQ(s.status(), c.status) << c.what << ": " << s.text.substr(0, 200);
        EXPECT_TRUE(s.closed) << c.what;
    }
    done = true;
    other.join();
    EXPECT_GT(othersServed, 0);
    EXPECT_EQ(othersFailed, 0);
    EXPECT_EQ(exchange(port, {get()}).status(), 200) << "the server is still there";
}

TEST_F(ServerLimits, ADeclaredBodyTakesNoMemoryBeforeItArrives) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::size_t before = virtualMemoryBytes();
    std::string head = "POST /api/build HTTP/1.1\r\n" + host() +
                       "Content-Length: " + std::to_string(500u << 20) + "\r\n\r\n{";
    asio::write(s, asio::buffer(head));
    std::this_thread::sleep_for(200ms);  // the server reads the head and the byte
    std::size_t during = virtualMemoryBytes();
    // A new thread may add a malloc arena (64 MiB of address space) and a
    // stack; 500 MiB reserved for the body would stand far above that.
    EXPECT_LT(during, before + (300u << 20)) << "memory was taken for the declared length";
}

TEST_F(ServerLimits, FramingThatCannotBeTrustedIsRefusedAndClosed) {
    const std::string next = "GET /a.txt HTTP/1.1\r\n" + host() + "\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
        bool closed;  // the connection closes after the answer
    } cases[] = {
        {"chunked not last",
         "POST /api/build HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400,
         true},
        {"unknown coding",
         "POST /api/build HTTP/1.1\r\n" + host() + "Transfer-Encoding: xchunked\r\n\r\n", 400,
         true},
        {"a coding before chunked",
         "POST /api/build HTTP/1.1\r\n" + host() + "Transfer-Encoding: gzip, chunked\r\n\r\n", 400,
         true},
        {"two Host fields", "GET /a.txt HTTP/1.1\r\n" + host() + host() + "\r\n", 400, true},
        {"HTTP/1.1 without Host", "GET /a.txt HTTP/1.1\r\n\r\n", 400, true},
        {"HTTP/1.0 without Host", "GET /a.txt HTTP/1.0\r\n\r\n", 200, true},
        {"chunked in capitals",
         "POST /api/build HTTP/1.1\r\n" + host() +
             "Transfer-Encoding: Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         200, false},
    };
    for (const auto& c : cases) {
        // What follows on the wire is a second request: it is served only
        // when the first one's framing could be trusted.
        Seen s = exchange(
            port, {c.head + next + "GET / HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n"});
        EXPECT_EQ(s.status(), c.status) << c.what << "\n" << s.text;
        EXPECT_EQ(s.responses(), c.closed ? 1 : 3) << c.what << "\n" << s.text;
        EXPECT_TRUE(s.closed) << c.what;
    }
}

TEST_F(ServerLimits, IdleAndSlowClientsAreCutOffAtTheLimits) {
    // A connection that never sends a byte.
    Seen idle = exchange(port, {});
    EXPECT_TRUE(idle.closed);
    EXPECT_EQ(idle.text, "") << "an idle connection is closed without an answer";
    EXPECT_GE(idle.took, 350ms);
    EXPECT_LT(idle.took, 5s);

    // A head that arrives one byte every 100 ms never completes in time.
    std::string head = get();
    std::vector<std::string> bytes;
    for (char c : head) bytes.emplace_back(1, c);
    Seen trickle = exchange(port, bytes, 100ms, 10s);
    EXPECT_EQ(trickle.status(), 408) << trickle.text;
    EXPECT_TRUE(trickle.closed);
    EXPECT_LT(trickle.took, 5s);

    // A body that stops halfway: the handler's read fails with 408.
    Seen body = exchange(
        port, {"POST /api/build HTTP/1.1\r\n" + host() + "Content-Length: 100\r\n\r\n{\"a\":"});
    EXPECT_EQ(body.status(), 200);
    EXPECT_NE(body.text.find("POST /api/build body error 408"), std::string::npos) << body.text;
    EXPECT_TRUE(body.closed);
    EXPECT_LT(body.took, 5s);
}

TEST_F(ServerLimits, AReaderThatStallsIsCutOffAndHoldsUpNoOne) {
    int failedBefore = bigWritesFailed;
    asio::io_context io;
    tcp::socket stalled(io);
    stalled.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::string req = "GET /api/build HTTP/1.1\r\n" + host() + "X-Big: 1\r\n\r\n";
    asio::write(stalled, asio::buffer(req));
    // Never read: the server's write stops making progress and is given up.
    for (int i = 0; i < 100 && bigWritesFailed == failedBefore; ++i) {
        EXPECT_EQ(exchange(port, {get()}).status(), 200);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(bigWritesFailed, failedBefore + 1);
}

TEST_F(ServerLimits, WorkInsideAHandlerIsNeverCutOff) {
    // Both take longer than every limit; the second also waits for the first.
    auto first =
        std::async(std::launch::async, [&] { return exchange(port, {probe("X-Slow: 1\r\n")}); });
    auto second =
        std::async(std::launch::async, [&] { return exchange(port, {probe("X-Slow: 1\r\n")}); });
    EXPECT_EQ(first.get().status(), 200);
    Seen later = second.get();
    EXPECT_EQ(later.status(), 200);
    EXPECT_GE(later.took, 1500ms);
}

TEST_F(ServerLimits, AThrowingHandlerEndsOnlyItsOwnConnection) {
    {
        test::LogCapture log;
        Seen s = exchange(port, {probe("X-Throw: 1\r\n")});
        EXPECT_EQ(s.status(), 500);
        EXPECT_NE(s.text.find("500 Internal Server Error\n"), std::string::npos) << s.text;
        EXPECT_TRUE(s.closed);
        EXPECT_NE(log.text().find("handler gave up"), std::string::npos) << log.text();
    }
    {
        // The response had begun: the connection closes, with no second answer.
        test::LogCapture log;
        Seen s = exchange(port, {probe("X-Throw-Late: 1\r\n")});
        EXPECT_EQ(s.status(), 200);
        EXPECT_EQ(s.responses(), 1);
        EXPECT_TRUE(s.closed);
    }
    EXPECT_EQ(exchange(port, {get()}).status(), 200);
}

}  // namespace
}  // namespace qh
