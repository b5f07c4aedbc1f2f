// The static file service behind the real server on a free loopback port.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host.h"
#include "http/server.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

constexpr std::time_t kModified = 1700000000;
constexpr const char* kModifiedText = "Tue, 14 Nov 2023 22:13:20 GMT";
const std::string kSecret = "TOP-SECRET-CONTENT-7193";
const std::string kDigits = "0123456789abcdefghij";

void buildHandler(Response& r, Request&) {
    setHeader(r, "Content-Type", "text/plain");
    sendStatus(r, 200);
    writeBody(r, "build handler");
}

void setModified(const std::string& path, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

test::HttpReply rawGet(std::uint16_t port, std::string_view target, bool head = false) {
    std::string req = std::string(head ? "HEAD " : "GET ") + std::string(target) +
                      " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    return test::rawRequest(port, req, 30s, head);
}

// Lays out a served folder with a secret file beside it, outside the root.
void buildTree(const test::TempDir& dir) {
    const std::string root = dir / "root";
    test::writeFile(dir / "secret.txt", kSecret);
    test::writeFile(root + "/index.html", "<p>home</p>");
    test::writeFile(root + "/app.js", "console.log(1)\n");
    test::writeFile(root + "/Style.CSS", "p{}");
    test::writeFile(root + "/digits.txt", kDigits);
    test::writeFile(root + "/pic.qhdata", std::string("GIF89a\1\0\1\0", 10));
    test::writeFile(root + "/sub/index.html", "<p>sub</p>");
    test::writeFile(root + "/list/b.txt", "b");
    test::writeFile(root + "/list/B.txt", "B");
    test::makeDirs(root + "/list/a");
    test::makeDirs(root + "/list/c");
    test::writeFile(root + "/list/a?b#c", "odd");
    for (const char* f : {"/index.html", "/digits.txt", "/Style.CSS", "/app.js"})
        setModified(root + f, kModified);
}

class StaticFilesHttp : public ::testing::Test {
  protected:
    static inline test::TempDir* dir = nullptr;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        dir = new test::TempDir;
        buildTree(*dir);
        port = getFreePort();
        auto err = startServer(port, Routes{buildHandler, *dir / "root"}, nullptr);
        ASSERT_FALSE(err) << err->message;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    test::HttpReply get(std::string_view target, const HeaderList& extra = {}) {
        return test::httpRequest(port, "GET", target, extra);
    }
};

TEST_F(StaticFilesHttp, ServesAFile) {
    auto r = get("/digits.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kDigits);
    EXPECT_EQ(r.header("Content-Length"), "20");
    EXPECT_EQ(r.header("Last-Modified"), kModifiedText);
    EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(StaticFilesHttp, HeadHasTheLengthButNoBody) {
    auto r = test::httpRequest(port, "HEAD", "/digits.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Length"), "20");
    EXPECT_EQ(r.body, "");
    // The connection carried nothing after the head: a second request on a
    // kept-alive connection would otherwise read stray bytes.
    std::string two = "HEAD /digits.txt HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                      "\r\n\r\nGET /sub/ HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    auto first = test::rawRequest(port, two, 30s, true);
    EXPECT_EQ(first.status, 200);
}

TEST_F(StaticFilesHttp, Redirects) {
    struct Case {
        const char* target;
        const char* location;
    } cases[] = {
        {"/index.html", "./"},
        {"/index.html?q=1", "./?q=1"},
        {"/sub/index.html?a=b&c", "./?a=b&c"},
        {"/sub", "sub/"},
        {"/sub?x=y", "sub/?x=y"},
        {"/app.js/", "../app.js"},
        {"/app.js/?v=2", "../app.js?v=2"},
        {"/a/../digits.txt", "/digits.txt"},
    };
    for (const auto& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, 301) << c.target;
        EXPECT_EQ(r.header("Location"), c.location) << c.target;
    }
}

TEST_F(StaticFilesHttp, FolderIndexAndListing) {
    auto home = get("/");
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(home.body, "<p>home</p>");
    EXPECT_EQ(get("/sub/").body, "<p>sub</p>");

    auto list = get("/list/");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.header("Content-Type"), "text/html; charset=utf-8");
    std::vector<std::string> want = {
        "<a href=\"B.txt\">B.txt</a>", "<a href=\"a/\">a/</a>", "<a href=\"a%3Fb%23c\">a?b#c</a>",
        "<a href=\"b.txt\">b.txt</a>", "<a href=\"c/\">c/</a>",
    };
    size_t last = 0;
    for (const std::string& link : want) {
        size_t at = list.body.find(link);
        ASSERT_NE(at, std::string::npos) << link << "\n" << list.body;
        EXPECT_GE(at, last) << link;
        last = at;
    }
    // The escaped link leads to the file.
    EXPECT_EQ(get("/list/a%3Fb%23c").body, "odd");
}

TEST_F(StaticFilesHttp, ContentTypes) {
    EXPECT_EQ(get("/Style.CSS").header("Content-Type"), "text/css; charset=utf-8");
    std::string js = get("/app.js").header("Content-Type");
    EXPECT_NE(js.find("javascript"), std::string::npos) << js;
    EXPECT_FALSE(js.starts_with("text/plain")) << js;
    EXPECT_EQ(get("/pic.qhdata").header("Content-Type"), "image/gif");
}

TEST_F(StaticFilesHttp, ByteRanges) {
    auto one = get("/digits.txt", {{"Range", "bytes=-4"}});
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.body, "ghij");
    EXPECT_EQ(one.header("Content-Range"), "bytes 16-19/20");

    auto many = get("/digits.txt", {{"Range", "bytes=0-1,5-6"}});
    EXPECT_EQ(many.status, 206);
    const std::string prefix = "multipart/byteranges; boundary=";
    std::string type = many.header("Content-Type");
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    std::string b = type.substr(prefix.size());
    std::string part = "Content-Type: text/plain; charset=utf-8\r\n";
    EXPECT_EQ(many.body, "--" + b + "\r\n" + part + "Content-Range: bytes 0-1/20\r\n\r\n01\r\n--" +
                             b + "\r\n" + part + "Content-Range: bytes 5-6/20\r\n\r\n56\r\n--" + b +
                             "--\r\n");
    EXPECT_EQ(many.header("Content-Length"), std::to_string(many.body.size()));

    auto none = get("/digits.txt", {{"Range", "bytes=50-"}});
    EXPECT_EQ(none.status, 416);
    EXPECT_EQ(none.header("Content-Range"), "bytes */20");
    EXPECT_EQ(none.header("Content-Type"), "text/plain; charset=utf-8");

    auto ignored = get("/digits.txt", {{"Range", "bytes=x-y"}});
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body, kDigits);
}

TEST_F(StaticFilesHttp, ConditionalRequests) {
    auto notModified = get("/digits.txt", {{"If-Modified-Since", kModifiedText}});
    EXPECT_EQ(notModified.status, 304);
    EXPECT_EQ(notModified.body, "");
    EXPECT_FALSE(notModified.has("Content-Type"));
    EXPECT_FALSE(notModified.has("Content-Length"));
    EXPECT_EQ(notModified.header("Last-Modified"), kModifiedText);

    EXPECT_EQ(get("/digits.txt", {{"If-None-Match", "*"}}).status, 304);
    EXPECT_EQ(get("/digits.txt", {{"If-Match", "\"v1\""}}).status, 412);
    EXPECT_EQ(get("/digits.txt", {{"If-Unmodified-Since", "Mon, 13 Nov 2023 00:00:00 GMT"}}).status,
              412);
    EXPECT_EQ(get("/digits.txt", {{"If-Modified-Since", "Mon, 13 Nov 2023 00:00:00 GMT"}}).body,
              kDigits);

    auto ranged = get("/digits.txt", {{"Range", "bytes=0-2"}, {"If-Range", kModifiedText}});
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "012");
    auto stale =
        get("/digits.txt", {{"Range", "bytes=0-2"}, {"If-Range", "Mon, 13 Nov 2023 00:00:00 GMT"}});
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.body, kDigits);
}

TEST_F(StaticFilesHttp, MissingFile) {
    auto r = get("/nope.js");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(get("/api/build/").status, 404);
    EXPECT_EQ(get("/api/build").body, "build handler");
}

TEST_F(StaticFilesHttp, WritingMethodsAreRefused) {
    auto r = test::httpRequest(port, "PUT", "/digits.txt", {}, "new content");
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.header("Allow"), "GET, HEAD");
    EXPECT_EQ(test::readFile(*dir / "root/digits.txt"), kDigits);
}

// Hostile request targets, as sent on the wire. Redirects with an absolute
// location are followed; none may ever bring the secret file.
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
        "/C:/secret.txt",
        "/C:%5csecret.txt",
        "/c%3a/secret.txt",
        "/CON",
        "/con.txt",
        "/AUX/secret.txt",
        "//secret.txt",
        "/" + std::string(100 * 1024, 'a'),
        "/" + std::string(100 * 1024, 'a') + "/../../secret.txt",
        "/" + std::string(20000, '.') + "/secret.txt",
        "http://localhost/../secret.txt",
    };
    for (const std::string& target : targets) {
        std::string next = target;
        for (int hop = 0; hop < 5 && !next.empty(); ++hop) {
            auto r = rawGet(port, next);
            EXPECT_NE(r.status, 0) << target.substr(0, 60);
            EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target.substr(0, 60);
            std::string location = r.header("Location");
            next = r.status == 301 && location.starts_with('/') ? location : "";
        }
    }
}

class StaticFilesHttpMissingRoot : public ::testing::Test {};

TEST_F(StaticFilesHttpMissingRoot, EveryPathIs404) {
    test::TempDir dir;
    std::uint16_t port = getFreePort();
    auto err = startServer(port, Routes{buildHandler, dir / "not-there"}, nullptr);
    ASSERT_FALSE(err) << err->message;
    for (const char* target : {"/", "/index.html/", "/app.js", "/sub/"}) {
        auto r = rawGet(port, target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_EQ(r.body, "404 page not found\n") << target;
    }
    EXPECT_EQ(rawGet(port, "/api/build").body, "build handler");
}

// A file the server may not read is answered 403. Root reads any file, so
// when the tests run as root the server runs in a child process that has
// given up root for the unprivileged "nobody" user and group.
TEST(StaticFilesHttpAccess, UnreadableFileIs403) {
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    const std::string root = dir / "root";
    test::writeFile(root + "/open.txt", "open");
    test::writeFile(root + "/locked.txt", "locked");
    ASSERT_EQ(::chmod((root + "/locked.txt").c_str(), 0), 0);
    std::uint16_t port = getFreePort();

    pid_t child = -1;
    if (::geteuid() == 0) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
            if (startServer(port, Routes{buildHandler, root}, nullptr)) ::_exit(4);
            for (;;) ::pause();
        }
    } else {
        ASSERT_FALSE(startServer(port, Routes{buildHandler, root}, nullptr));
    }

    test::HttpReply open;
    for (int i = 0; i < 100 && open.status == 0; ++i) {
        open = rawGet(port, "/open.txt");
        if (open.status == 0) std::this_thread::sleep_for(50ms);
    }
    auto locked = rawGet(port, "/locked.txt");
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.body, "open");
    EXPECT_EQ(locked.status, 403);
    EXPECT_EQ(locked.body, "403 Forbidden\n");
    EXPECT_EQ(locked.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(locked.has("Last-Modified"));
}

}  // namespace
}  // namespace qh
