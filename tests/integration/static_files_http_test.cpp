// The static file service behind the real server on a free loopback port.
// What the service answers for each kind of request is checked without a
// socket in tests/unit/static_files_test.cpp; here is what only a client on
// the wire sees: targets as sent (percent escapes, queries, absolute form),
// the router in front of the service, redirects resolved and followed the way
// a client does, and the framing of every kind of answer on one kept-alive
// connection.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/server.h"
#include "test_support.h"

namespace qh {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

constexpr std::time_t kModified = 1700000000;
constexpr const char* kModifiedText = "Tue, 14 Nov 2023 22:13:20 GMT";
const std::string kSecret = "TOP-SECRET-CONTENT-7193";
const std::string kDigits = "0123456789abcdefghij";

Response buildHandler(Request&) {
    Response r;
    r.headers = {{"Content-Type", "text/plain"}};
    r.body = "build handler";
    return r;
}

void setModified(const std::string& path, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

test::HttpReply rawGet(std::uint16_t port, std::string_view target) {
    std::string req = "GET " + std::string(target) +
                      " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    return test::rawRequest(port, req, 30s);
}

// A request as a client writes it, with the Host header the server accepts.
std::string requestText(std::uint16_t port, std::string_view method, std::string_view target,
                        const HeaderList& headers = {}, std::string_view body = {}) {
    std::string req = std::string(method) + " " + std::string(target) +
                      " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : headers) req += name + ":" + value + "\r\n";
    if (!body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return req + "\r\n" + std::string(body);
}

// One client connection kept open across requests. Each receive reads exactly
// one response as its head frames it, so a response that sends more or fewer
// bytes than it announces spoils the one after it.
class Connection {
  public:
    explicit Connection(std::uint16_t port) : stream_(io_) {
        beast::error_code ec;
        stream_.expires_after(30s);
        stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        connected_ = !ec;
    }
    bool send(std::string_view bytes) {
        if (!connected_) return false;
        beast::error_code ec;
        stream_.expires_after(30s);
        asio::write(stream_, asio::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }
    // The next response; status 0 when none could be read.
    test::HttpReply receive(bool headRequest) {
        test::HttpReply reply;
        if (!connected_) return reply;
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.skip(headRequest);
        beast::error_code ec;
        stream_.expires_after(30s);
        http::read(stream_, buffer_, parser, ec);
        if (ec) return reply;
        const auto& res = parser.get();
        reply.status = int(res.result_int());
        for (const auto& field : res)
            reply.headers.emplace_back(std::string(field.name_string()),
                                       std::string(field.value()));
        reply.body = res.body();
        return reply;
    }

  private:
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    bool connected_ = false;
};

// The target a client asks for next when answered with location to a request
// for target: a relative reference is resolved against the target's path and
// dot segments are removed.
std::string resolveLocation(std::string_view target, std::string_view location) {
    std::string_view path = target.substr(0, target.find('?'));
    std::string joined =
        location.starts_with('/')
            ? std::string(location)
            : std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
    size_t q = joined.find('?');
    std::string query = q == std::string::npos ? "" : joined.substr(q);
    std::string_view rest = std::string_view(joined).substr(1, q == std::string::npos ? q : q - 1);
    std::vector<std::string_view> kept;
    bool endsInFolder = false;
    for (;;) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        endsInFolder = last && (segment == "." || segment == "..");
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (last) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::string_view segment : kept) out += "/" + std::string(segment);
    if (out.empty() || endsInFolder) out += "/";
    return out + query;
}

// Lays out a served folder with a secret file beside it, outside the root.
void buildTree(const test::TempDir& dir) {
    const std::string root = dir / "root";
    test::writeFile(dir / "secret.txt", kSecret);
    test::writeFile(root + "/index.html", "<p>home</p>");
    test::writeFile(root + "/app.js", "console.log(1)\n");
    test::writeFile(root + "/digits.txt", kDigits);
    test::writeFile(root + "/sub/index.html", "<p>sub</p>");
    test::writeFile(root + "/sp ace/index.html", "<p>space</p>");
    test::writeFile(root + "/list/b.txt", "b");
    test::writeFile(root + "/list/B.txt", "B");
    test::makeDirs(root + "/list/a");
    test::makeDirs(root + "/list/c");
    test::writeFile(root + "/list/a?b#c", "odd");
    for (const char* f : {"/index.html", "/digits.txt", "/app.js"})
        setModified(root + f, kModified);
}

// More than one chunk of the service's file streaming.
std::string bigContent() {
    std::string big;
    for (size_t i = 0; big.size() < 1024 * 1024 + 3; ++i) big += std::to_string(i) + ",";
    return big;
}

class StaticFilesHttp : public ::testing::Test {
  protected:
    static inline test::TempDir* dir = nullptr;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        dir = new test::TempDir;
        buildTree(*dir);
        test::writeFile(*dir / "root/big.bin", bigContent());
        Result<std::uint16_t> started =
            startServer(0, test::routesWith(buildHandler, *dir / "root"), nullptr);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    test::HttpReply get(std::string_view target, const HeaderList& extra = {}) {
        return test::httpRequest(port, "GET", target, extra);
    }
};

// Every kind of answer, one after another on one connection: each must carry
// exactly the body its head announces (none for HEAD and 304), and the
// connection must stay usable after it, also after a request body the service
// did not read. Header names and values are sent as clients may write them.
TEST_F(StaticFilesHttp, OneConnectionCarriesEveryKindOfAnswer) {
    const std::string big = bigContent();
    const std::string part = "Content-Type: text/plain; charset=utf-8\r\n";
    struct Step {
        std::string method, target;
        HeaderList headers;
        std::string requestBody;
        int status;
        std::string body;  // what a GET gets; "{b}" stands for the multipart boundary
    } steps[] = {
        {"GET", "/digits.txt", {}, "", 200, kDigits},
        {"HEAD", "/digits.txt", {}, "", 200, kDigits},
        {"GET",
         "/digits.txt",
         {{"range", "   bytes=0-1, 5-6  "}},
         "",
         206,
         "--{b}\r\n" + part + "Content-Range: bytes 0-1/20\r\n\r\n01\r\n--{b}\r\n" + part +
             "Content-Range: bytes 5-6/20\r\n\r\n56\r\n--{b}--\r\n"},
        {"GET", "/digits.txt", {{"if-modified-since", kModifiedText}}, "", 304, ""},
        {"GET",
         "/digits.txt",
         {{"Range", "bytes=0-2"}, {"If-Range", kModifiedText}},
         "",
         206,
         "012"},
        {"GET", "/digits.txt", {{"If-Match", " \"v1\""}}, "", 412, ""},
        {"GET",
         "/digits.txt",
         {{"Range", "bytes=50-"}},
         "",
         416,
         "invalid range: failed to overlap\n"},
        {"GET", "/big.bin", {}, "", 200, big},
        {"HEAD", "/big.bin", {}, "", 200, big},
        {"GET", "/sub", {}, "", 301, ""},
        {"GET",
         "/a/../digits.txt",
         {},
         "",
         301,
         "<a href=\"/digits.txt\">Moved Permanently</a>.\n\n"},
        {"GET", "/nope.js", {}, "", 404, "404 page not found\n"},
        {"PUT", "/digits.txt", {}, "new content", 405, "405 method not allowed\n"},
        {"GET", "/sub/", {}, "", 200, "<p>sub</p>"},
    };
    Connection conn(port);
    for (const Step& s : steps) {
        const std::string what = s.method + " " + s.target;
        const bool head = s.method == "HEAD";
        ASSERT_TRUE(conn.send(requestText(port, s.method, s.target, s.headers, s.requestBody)))
            << what;
        test::HttpReply r = conn.receive(head);
        ASSERT_EQ(r.status, s.status) << what;
        EXPECT_NE(r.header("Connection"), "close") << what;

        std::string want = s.body;
        const std::string multipart = "multipart/byteranges; boundary=";
        if (std::string type = r.header("Content-Type"); type.starts_with(multipart)) {
            const std::string boundary = type.substr(multipart.size());
            for (size_t at; (at = want.find("{b}")) != std::string::npos;)
                want.replace(at, 3, boundary);
        }
        if (s.status == 304) {
            EXPECT_FALSE(r.has("Content-Length")) << what;
        } else {
            EXPECT_EQ(r.header("Content-Length"), std::to_string(want.size())) << what;
        }
        EXPECT_TRUE(r.body == (head ? "" : want)) << what << ": " << r.body.substr(0, 200);
    }
    // The refused PUT changed nothing.
    EXPECT_EQ(test::readFile(*dir / "root/digits.txt"), kDigits);
}

// Requests written all at once are answered in order; a HEAD answer carries
// no body bytes that the next answer would be read from.
TEST_F(StaticFilesHttp, PipelinedRequestsAreAnsweredInOrder) {
    Connection conn(port);
    ASSERT_TRUE(conn.send(requestText(port, "HEAD", "/digits.txt") +
                          requestText(port, "GET", "/digits.txt", {{"If-None-Match", "*"}}) +
                          requestText(port, "GET", "/sub/", {{"Connection", "close"}})));
    auto first = conn.receive(true);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Length"), "20");
    EXPECT_EQ(conn.receive(false).status, 304);
    auto last = conn.receive(false);
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.body, "<p>sub</p>");
}

// Each redirect as a client sees it: the Location sent, and where resolving
// it against the request and following it (router and service alike) leads.
TEST_F(StaticFilesHttp, RedirectsLeadWhereTheyShould) {
    struct Case {
        const char* target;
        const char* location;  // of the first answer
        const char* landing;   // the body finally served
    } cases[] = {
        {"/index.html", "./", "<p>home</p>"},
        {"/index.html?q=1", "./?q=1", "<p>home</p>"},
        {"/sub/index.html?a=b&c", "./?a=b&c", "<p>sub</p>"},
        {"/sub", "sub/", "<p>sub</p>"},
        {"/sub?x=y", "sub/?x=y", "<p>sub</p>"},
        {"/sp%20ace", "sp%20ace/", "<p>space</p>"},
        {"/app.js/", "../app.js", "console.log(1)\n"},
        {"/app.js/?v=2", "../app.js?v=2", "console.log(1)\n"},
        // cleaned by the router before the service sees them
        {"/a/../digits.txt", "/digits.txt", "0123456789abcdefghij"},
        {"//sub", "/sub", "<p>sub</p>"},
        {"/%2e/sp%20ace/./", "/sp%20ace/", "<p>space</p>"},
    };
    for (const auto& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, 301) << c.target;
        EXPECT_EQ(r.header("Location"), c.location) << c.target;
        std::string next = c.target;
        for (int hop = 0; hop < 5 && r.status == 301; ++hop) {
            next = resolveLocation(next, r.header("Location"));
            r = get(next);
        }
        EXPECT_EQ(r.status, 200) << c.target << " ended at " << next;
        EXPECT_EQ(r.body, c.landing) << c.target << " ended at " << next;
    }
}

// Each link of a listing, requested as written there, reaches its entry.
TEST_F(StaticFilesHttp, ListingLinksLeadToTheirEntries) {
    auto list = get("/list/");
    ASSERT_EQ(list.status, 200);
    struct Case {
        const char* href;
        std::optional<std::string> body;  // none for a folder: its own listing
    } cases[] = {
        {"B.txt", "B"}, {"a/", {}}, {"a%3Fb%23c", "odd"}, {"b.txt", "b"}, {"c/", {}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(list.body.find("href=\"" + std::string(c.href) + "\""), std::string::npos)
            << c.href << "\n"
            << list.body;
        auto r = get("/list/" + std::string(c.href));
        EXPECT_EQ(r.status, 200) << c.href;
        if (c.body) {
            EXPECT_EQ(r.body, *c.body) << c.href;
        } else {
            EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8") << c.href;
        }
    }
}

// Hostile request targets as sent on the wire: percent escapes, paths the
// router cleans, the absolute form and overlong targets. Redirects are
// followed; none may ever bring the secret file, and each ends refused.
TEST_F(StaticFilesHttp, HostilePathsNeverReachOutsideTheRoot) {
    const std::string targets[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/.%2e/secret.txt",
        "/sub/..%2f..%2fsecret.txt",
        "/..%5csecret.txt",
        "/%5c..%5csecret.txt",
        "/..\\secret.txt",
        "/secret.txt%00.png",
        "/%00/../secret.txt",
        "/%00",
        "/C:%5csecret.txt",
        "/c%3a/secret.txt",
        "//secret.txt",
        "/" + std::string(40 * 1024, 'a'),
        "/" + std::string(40 * 1024, 'a') + "/../../secret.txt",
        "http://localhost/../secret.txt",
    };
    for (const std::string& target : targets) {
        std::string next = target;
        test::HttpReply r;
        for (int hop = 0; hop < 5 && !next.empty(); ++hop) {
            r = rawGet(port, next);
            EXPECT_NE(r.status, 0) << target.substr(0, 60);
            EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target.substr(0, 60);
            next = r.status == 301 ? resolveLocation(next, r.header("Location")) : "";
        }
        EXPECT_TRUE(r.status == 400 || r.status == 404)
            << r.status << " for " << target.substr(0, 60);
    }
}

// A server whose static root is missing still starts and still routes the
// build service.
TEST(StaticFilesHttpMissingRoot, StaticPathsAre404AndTheBuildServiceWorks) {
    test::TempDir dir;
    Result<std::uint16_t> started =
        startServer(0, test::routesWith(buildHandler, dir / "not-there"), nullptr);
    ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
    const std::uint16_t port = std::get<std::uint16_t>(started);
    auto r = rawGet(port, "/");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(rawGet(port, "/api/build").body, "build handler");
}

}  // namespace
}  // namespace qh
