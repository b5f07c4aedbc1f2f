// The static file service driven directly, without a socket: the response's
// output function collects the bytes a connection would get.
#include "http/static_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "http/response_sender.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::string_literals;

constexpr std::time_t kModified = 1700000000;
constexpr const char* kModifiedText = "Tue, 14 Nov 2023 22:13:20 GMT";
const std::string kSecret = "TOP-SECRET-CONTENT-0451";
const std::string kDigits = "0123456789abcdefghij";
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kGif = "GIF89a\1\0\1\0"s;

struct Served {
    int status = 0;
    HeaderList headers;
    std::string body;
    bool closeAfter = false;
    int writes = 0;  // calls of the output function
    std::string header(std::string_view name) const {
        auto v = findHeader(headers, name);
        return v ? std::string(*v) : std::string();
    }
    bool has(std::string_view name) const { return findHeader(headers, name).has_value(); }
};

Served serve(const std::string& root, std::string method, std::string path, HeaderList headers = {},
             std::optional<std::string> query = {}, std::function<void(int)> afterWrite = {}) {
    Request req;
    req.method = std::move(method);
    req.path = std::move(path);
    req.hasQuery = query.has_value();
    req.rawQuery = query.value_or("");
    req.headers = std::move(headers);
    std::string wire;
    Served out;
    bool reusable = sendResponse(serveStatic(req, root), {11, req.method == "HEAD", false},
                                 [&](const std::vector<std::string_view>& pieces) {
                                     for (auto p : pieces) wire.append(p);
                                     ++out.writes;
                                     if (afterWrite) afterWrite(out.writes);
                                     return true;
                                 });
    out.closeAfter = !reusable;
    size_t end = wire.find("\r\n\r\n");
    std::string_view head(wire.data(), end == std::string::npos ? wire.size() : end);
    out.status = head.size() > 12 ? std::atoi(wire.c_str() + 9) : 0;
    // The fields as the handler made them: what the connection adds itself
    // (the date) is left out.
    for (size_t pos = head.find("\r\n"); pos != std::string_view::npos;) {
        size_t next = head.find("\r\n", pos + 2);
        std::string_view line =
            head.substr(pos + 2, next == std::string_view::npos ? next : next - pos - 2);
        size_t colon = line.find(": ");
        if (colon != std::string_view::npos && line.substr(0, colon) != "Date")
            out.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        pos = next;
    }
    out.body = end == std::string::npos ? std::string() : wire.substr(end + 4);
    return out;
}

void setModified(const std::string& path, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class StaticFiles : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string root = dir / "root";

    void SetUp() override {
        test::writeFile(dir / "secret.txt", kSecret);
        test::writeFile(root + "/index.html", "<p>home</p>");
        test::writeFile(root + "/app.js", "console.log(1)\n");
        test::writeFile(root + "/Style.CSS", "p{}");
        test::writeFile(root + "/digits.txt", kDigits);
        test::writeFile(root + "/pic.qhdata", kPng);
        test::writeFile(root + "/anim.qhdata", kGif);
        test::writeFile(root + "/notes", "plain words\n");
        test::writeFile(root + "/empty.txt", "");
        test::writeFile(root + "/sub/index.html", "<p>sub</p>");
        test::writeFile(root + "/list/b.txt", "b");
        test::writeFile(root + "/list/Z", "z");
        test::writeFile(root + "/list/B.txt", "B");
        test::writeFile(root + "/list/a?b#c", "odd");
        test::makeDirs(root + "/list/a");
        test::makeDirs(root + "/list/c");
        test::makeDirs(root + "/we:ird");  // a colon never names a local file
        test::makeDirs(root + "/sp ace");
        for (const char* f : {"/index.html", "/app.js", "/Style.CSS", "/digits.txt", "/pic.qhdata",
                              "/notes", "/empty.txt", "/sub/index.html"})
            setModified(root + f, kModified);
    }
};

TEST_F(StaticFiles, ServesAFileWithItsHeaders) {
    Served s = serve(root, "GET", "/digits.txt");
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.body, kDigits);
    EXPECT_EQ(s.header("Content-Length"), "20");
    EXPECT_EQ(s.header("Last-Modified"), kModifiedText);
    EXPECT_EQ(s.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(s.writes, 1) << "head and a small body go out in one write";
}

TEST_F(StaticFiles, HeadGivesTheHeadersWithoutTheBody) {
    Served get = serve(root, "GET", "/digits.txt");
    Served head = serve(root, "HEAD", "/digits.txt");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    for (const char* h : {"Content-Length", "Content-Type", "Last-Modified", "Accept-Ranges"})
        EXPECT_EQ(head.header(h), get.header(h)) << h;
}

TEST_F(StaticFiles, Redirects) {
    struct Case {
        const char* path;
        std::optional<std::string> query;
        const char* location;
    } cases[] = {
        {"/index.html", {}, "./"},
        {"/index.html", "q=1&r", "./?q=1&r"},
        {"/sub/index.html", {}, "./"},
        {"/sub/index.html", "a=b&c", "./?a=b&c"},
        {"/missing/index.html", {}, "./"},
        {"/sub", {}, "sub/"},
        {"/sub", "a=b", "sub/?a=b"},
        {"/list", {}, "list/"},
        {"/sp ace", {}, "sp%20ace/"},
        {"/app.js/", {}, "../app.js"},
        {"/app.js/", "v=2", "../app.js?v=2"},
    };
    for (const auto& c : cases) {
        Served s = serve(root, "GET", c.path, {}, c.query);
        EXPECT_EQ(s.status, 301) << c.path;
        EXPECT_EQ(s.header("Location"), c.location) << c.path;
    }
}

TEST_F(StaticFiles, FolderGetsItsIndexOrAListing) {
    Served home = serve(root, "GET", "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(home.body, "<p>home</p>");
    EXPECT_EQ(home.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(home.header("Last-Modified"), kModifiedText);

    EXPECT_EQ(serve(root, "GET", "/sub/").body, "<p>sub</p>");

    Served list = serve(root, "GET", "/list/");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.header("Content-Type"), "text/html; charset=utf-8");
    // Byte order of the names; folders end in a slash; a name that is not a
    // plain URL path is escaped in its link and shown as it is.
    const char* links[] = {
        "<a href=\"B.txt\">B.txt</a>",     "<a href=\"Z\">Z</a>",         "<a href=\"a/\">a/</a>",
        "<a href=\"a%3Fb%23c\">a?b#c</a>", "<a href=\"b.txt\">b.txt</a>", "<a href=\"c/\">c/</a>",
    };
    size_t last = 0;
    for (const char* link : links) {
        size_t at = list.body.find(link);
        ASSERT_NE(at, std::string::npos) << link << "\n" << list.body;
        EXPECT_GT(at, last) << link;
        last = at;
    }

    Served head = serve(root, "HEAD", "/list/");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.header("Content-Length"), std::to_string(list.body.size()));
}

TEST_F(StaticFiles, ContentTypes) {
    // By extension, letter case aside; else sniffed from the first bytes.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/Style.CSS", "text/css; charset=utf-8"},
        {"/pic.qhdata", "image/png"},
        {"/anim.qhdata", "image/gif"},
        {"/notes", "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serve(root, "GET", c.path).header("Content-Type"), c.type) << c.path;
    std::string js = serve(root, "GET", "/app.js").header("Content-Type");
    EXPECT_NE(js.find("javascript"), std::string::npos) << js;
    EXPECT_FALSE(js.starts_with("text/plain")) << js;
    Served empty = serve(root, "GET", "/empty.txt");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("Content-Length"), "0");
}

TEST_F(StaticFiles, SingleRanges) {
    struct Case {
        const char* range;
        const char* contentRange;
        std::string body;
    } cases[] = {
        {"bytes=2-5", "bytes 2-5/20", "2345"},    {"bytes=15-", "bytes 15-19/20", "fghij"},
        {"bytes=-3", "bytes 17-19/20", "hij"},    {"bytes=18-99", "bytes 18-19/20", "ij"},
        {"bytes=0-0,40-50", "bytes 0-0/20", "0"},
    };
    for (const auto& c : cases) {
        Served s = serve(root, "GET", "/digits.txt", {{"Range", c.range}});
        EXPECT_EQ(s.status, 206) << c.range;
        EXPECT_EQ(s.header("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(s.body, c.body) << c.range;
        EXPECT_EQ(s.header("Content-Length"), std::to_string(c.body.size())) << c.range;
        EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8") << c.range;
    }
}

TEST_F(StaticFiles, SeveralRangesMakeAMultipartBody) {
    Served s = serve(root, "GET", "/digits.txt", {{"Range", "bytes=10-12, 0-1,-2"}});
    ASSERT_EQ(s.status, 206);
    const std::string prefix = "multipart/byteranges; boundary=";
    std::string type = s.header("Content-Type");
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    std::string boundary = type.substr(prefix.size());
    EXPECT_GE(boundary.size(), 16u);
    const std::string partType = "Content-Type: text/plain; charset=utf-8\r\n";
    std::string want = "--" + boundary + "\r\n" + partType +
                       "Content-Range: bytes 10-12/20\r\n\r\nabc"
                       "\r\n--" +
                       boundary + "\r\n" + partType +
                       "Content-Range: bytes 0-1/20\r\n\r\n01"
                       "\r\n--" +
                       boundary + "\r\n" + partType +
                       "Content-Range: bytes 18-19/20\r\n\r\nij"
                       "\r\n--" +
                       boundary + "--\r\n";
    EXPECT_EQ(s.body, want);
    EXPECT_EQ(s.header("Content-Length"), std::to_string(want.size()));
    EXPECT_FALSE(s.has("Content-Range"));

    // A fresh boundary for each answer.
    Served again = serve(root, "GET", "/digits.txt", {{"Range", "bytes=0-1,3-4"}});
    EXPECT_NE(again.header("Content-Type"), type);
}

TEST_F(StaticFiles, RangesThatGetTheWholeFile) {
    for (const char* range :
         {"bytes=0-9,5-15", "bytes=abc", "bytes=x-y", "pages=1-2", "bytes=5-1"}) {
        Served s = serve(root, "GET", "/digits.txt", {{"Range", range}});
        EXPECT_EQ(s.status, 200) << range;
        EXPECT_EQ(s.body, kDigits) << range;
        EXPECT_FALSE(s.has("Content-Range")) << range;
    }
    // HEAD and other methods have no byte ranges.
    Served head = serve(root, "HEAD", "/digits.txt", {{"Range", "bytes=0-1"}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "20");
}

TEST_F(StaticFiles, UnsatisfiableRange) {
    for (const char* range : {"bytes=20-30", "bytes=50-"}) {
        Served s = serve(root, "GET", "/digits.txt", {{"Range", range}});
        EXPECT_EQ(s.status, 416) << range;
        EXPECT_EQ(s.header("Content-Range"), "bytes */20") << range;
        EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8") << range;
        EXPECT_EQ(s.header("X-Content-Type-Options"), "nosniff") << range;
        EXPECT_EQ(s.body, "invalid range: failed to overlap\n") << range;
    }
}

TEST_F(StaticFiles, IfRangeGatesTheRange) {
    struct Case {
        const char* ifRange;
        int status;
    } cases[] = {
        {kModifiedText, 206},
        {"Tue, 14 Nov 2023 22:13:21 GMT", 200},
        {"Mon, 13 Nov 2023 00:00:00 GMT", 200},
        {"\"some-tag\"", 200},
        {"garbage", 200},
    };
    for (const auto& c : cases) {
        Served s =
            serve(root, "GET", "/digits.txt", {{"Range", "bytes=0-3"}, {"If-Range", c.ifRange}});
        EXPECT_EQ(s.status, c.status) << c.ifRange;
        EXPECT_EQ(s.body, c.status == 206 ? "0123" : kDigits) << c.ifRange;
    }
}

TEST_F(StaticFiles, ConditionalRequests) {
    struct Case {
        const char* name;
        const char* method;
        HeaderList headers;
        int status;
    } cases[] = {
        {"If-None-Match star", "GET", {{"If-None-Match", "*"}}, 304},
        {"If-None-Match star on HEAD", "HEAD", {{"If-None-Match", "*"}}, 304},
        {"If-None-Match other tag", "GET", {{"If-None-Match", "\"x\""}}, 200},
        {"If-Modified-Since equal", "GET", {{"If-Modified-Since", kModifiedText}}, 304},
        {"If-Modified-Since earlier",
         "GET",
         {{"If-Modified-Since", "Tue, 14 Nov 2023 22:13:19 GMT"}},
         200},
        {"If-Modified-Since invalid", "GET", {{"If-Modified-Since", "never"}}, 200},
        {"If-Match star", "GET", {{"If-Match", "*"}}, 200},
        {"If-Match tag", "GET", {{"If-Match", "\"x\""}}, 412},
        {"If-Unmodified-Since earlier",
         "GET",
         {{"If-Unmodified-Since", "Mon, 13 Nov 2023 00:00:00 GMT"}},
         412},
        {"If-Unmodified-Since equal", "GET", {{"If-Unmodified-Since", kModifiedText}}, 200},
        {"If-Match before If-None-Match",
         "GET",
         {{"If-Match", "\"x\""}, {"If-None-Match", "*"}},
         412},
    };
    for (const auto& c : cases) {
        Served s = serve(root, c.method, "/digits.txt", c.headers);
        EXPECT_EQ(s.status, c.status) << c.name;
        if (c.status == 304) {
            EXPECT_EQ(s.body, "") << c.name;
            EXPECT_FALSE(s.has("Content-Type")) << c.name;
            EXPECT_FALSE(s.has("Content-Length")) << c.name;
            EXPECT_EQ(s.header("Last-Modified"), kModifiedText) << c.name;
        }
        if (c.status == 412) {
            EXPECT_EQ(s.body, "") << c.name;
        }
        if (c.status == 200 && std::string(c.method) == "GET") {
            EXPECT_EQ(s.body, kDigits) << c.name;
        }
    }
}

TEST_F(StaticFiles, MissingFilesAndFolders) {
    for (const char* path : {"/nope.txt", "/nope/", "/sub/nope", "/app.js/x", "/list/a/nope"}) {
        Served s = serve(root, "GET", path);
        EXPECT_EQ(s.status, 404) << path;
        EXPECT_EQ(s.body, "404 page not found\n") << path;
        EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8") << path;
        EXPECT_EQ(s.header("X-Content-Type-Options"), "nosniff") << path;
        EXPECT_FALSE(s.has("Last-Modified")) << path;
        EXPECT_FALSE(s.has("Accept-Ranges")) << path;
    }
}

TEST_F(StaticFiles, MissingRootAnswers404Everywhere) {
    for (const char* path : {"/", "/index.html/", "/x.js", "/a/b/"}) {
        Served s = serve(dir / "no-such-root", "GET", path);
        EXPECT_EQ(s.status, 404) << path;
        EXPECT_EQ(s.body, "404 page not found\n") << path;
    }
}

TEST_F(StaticFiles, NamedPipeIsNotServed) {
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
    EXPECT_EQ(serve(root, "GET", "/pipe").status, 404);
}

TEST_F(StaticFiles, OnlyReadingMethods) {
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "get"}) {
        Served s = serve(root, method, "/digits.txt");
        EXPECT_EQ(s.status, 405) << method;
        EXPECT_EQ(s.header("Allow"), "GET, HEAD") << method;
        EXPECT_EQ(s.body.find(kDigits), std::string::npos) << method;
    }
}

TEST_F(StaticFiles, HostilePathsNeverLeaveTheRoot) {
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {"/../secret.txt", 404},
        {"/../../secret.txt", 404},
        {"/sub/../../secret.txt", 404},
        {"../secret.txt", 404},
        {"/..\\secret.txt", 404},
        {"/\\..\\secret.txt", 404},
        {"/C:/secret.txt", 404},
        {"/C:", 404},
        {"/c:\\secret.txt", 404},
        {"/we:ird/", 404},
        {"/app.js::$DATA", 404},
        {"/CON", 404},
        {"/con.txt", 404},
        {"/sub/NUL", 404},
        {"/LPT1/x", 404},
        {"/AUX/secret.txt", 404},
        {"/secret.txt\0.png"s, 404},
        {"/\0/../secret.txt"s, 404},
        {"/" + std::string(100 * 1024, 'a'), 404},
        {"/" + std::string(300, 'a') + "/../../secret.txt", 404},
        {"/" + std::string(20000, '.') + "/secret.txt", 404},
        // ".." stops at the root: these are the root folder itself
        {"/..", 200},
        {"/../", 200},
        {"..", 200},
        // and this the file inside it
        {"/../digits.txt", 200},
    };
    for (const auto& c : cases) {
        Served s = serve(root, "GET", c.path);
        EXPECT_EQ(s.body.find(kSecret), std::string::npos) << c.path.substr(0, 60);
        EXPECT_EQ(s.status, c.status) << c.path.substr(0, 60);
    }
}

TEST_F(StaticFiles, LargeFileIsStreamedWhole) {
    std::string big;
    for (size_t i = 0; big.size() < 1024 * 1024 + 3; ++i) big += std::to_string(i) + ",";
    test::writeFile(root + "/big.bin", big);
    Served s = serve(root, "GET", "/big.bin");
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.header("Content-Length"), std::to_string(big.size()));
    EXPECT_TRUE(s.body == big);
    EXPECT_GT(s.writes, 1);
    EXPECT_FALSE(s.closeAfter);

    Served part = serve(root, "GET", "/big.bin", {{"Range", "bytes=1000-600000"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_TRUE(part.body == big.substr(1000, 599001));
}

TEST_F(StaticFiles, FileThatShrinksWhileSentClosesTheConnection) {
    const std::string path = root + "/shrinking.bin";
    test::writeFile(path, std::string(2 * 1024 * 1024, 'x'));
    // After the first write has gone out, the file loses most of its bytes.
    Served s = serve(root, "GET", "/shrinking.bin", {}, {}, [&](int writes) {
        if (writes == 1) {
            ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
        }
    });
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.header("Content-Length"), std::to_string(2 * 1024 * 1024));
    EXPECT_LT(s.body.size(), 2u * 1024 * 1024);
    EXPECT_TRUE(s.closeAfter);
}

// A Served as text, to cross the pipe from a child process: the status, the
// header names and values one a line, a blank line, then the body.
std::string flatten(const Served& s) {
    std::string text = std::to_string(s.status) + "\n";
    for (const auto& [name, value] : s.headers) text += name + "\n" + value + "\n";
    return text + "\n" + s.body;
}

Served unflatten(std::string_view text) {
    Served s;
    auto line = [&] {
        size_t end = text.find('\n');
        std::string_view got = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return std::string(got);
    };
    std::string status = line();
    s.status = status.empty() ? -1 : std::stoi(status);
    for (std::string name = line(); !name.empty(); name = line())
        s.headers.emplace_back(name, line());
    s.body = std::string(text);
    return s;
}

// What serveStatic answers for a GET of path when the process may not read
// what it is denied. Root reads any file, so as root the request is served in
// a child process that has given up root for the "nobody" user and group.
Served serveWithoutPrivileges(const std::string& root, const std::string& path) {
    if (::geteuid() != 0) return serve(root, "GET", path);
    Served failed;
    failed.status = -1;
    int fds[2];
    if (::pipe(fds) != 0) return failed;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        constexpr uid_t kNobody = 65534;
        Served s;
        s.status = -2;
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            s = serve(root, "GET", path);
        std::string text = flatten(s);
        for (size_t done = 0; done < text.size();) {
            ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; child > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return text.empty() ? failed : unflatten(text);
}

TEST_F(StaticFiles, RefusedAccessIs403) {
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    test::writeFile(root + "/locked.txt", "x");
    test::writeFile(root + "/locked/index.html", "x");
    test::makeDirs(root + "/closed/inner");
    for (const char* f : {"/locked.txt", "/locked/index.html"})
        ASSERT_EQ(::chmod((root + f).c_str(), 0), 0);
    ASSERT_EQ(::chmod((root + "/closed").c_str(), 0), 0);

    Served open = serveWithoutPrivileges(root, "/digits.txt");
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.body, kDigits);

    // The plain-text error form, without the validators of the file it replaces.
    Served locked = serveWithoutPrivileges(root, "/locked.txt");
    EXPECT_EQ(locked.status, 403);
    EXPECT_EQ(locked.body, "403 Forbidden\n");
    EXPECT_EQ(locked.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(locked.has("Last-Modified"));

    // An index that exists but cannot be read is not replaced by a listing.
    EXPECT_EQ(serveWithoutPrivileges(root, "/locked/").status, 403);
    EXPECT_EQ(serveWithoutPrivileges(root, "/closed/inner/").status, 403);
    EXPECT_EQ(serveWithoutPrivileges(root, "/closed/").status, 403);
}

}  // namespace
}  // namespace qh
