// The project API through the real server: each route and method, the
// preconditions, the size limit, the sender checks, and that the build
// service and the static files are unaffected.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app_routes.h"
#include "build_service/build_service.h"
#include "http/server.h"
#include "layout.h"
#include "project_store/project_store.h"
#include "project_store/projects_service.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

std::string doc(const std::string& name) {
    return "{\"format\":\"quillhaven-project\",\"version\":1,\"project\":{\"pluginName\":\"" +
           name + "\"}}";
}

std::string fmtHex(size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

class ProjectsApi : public ::testing::Test {
  protected:
    static inline test::TempDir* app = nullptr;
    static inline std::string projectsDir;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        app = new test::TempDir;
        const Layout layout = layoutIn(app->path);
        projectsDir = layout.projectsDir;
        test::makeDirs(projectsDir);
        test::writeFile(*app / "resources/index.html", "<h1>start</h1>");
        Result<std::uint16_t> started = startServer(0, applicationRoutes(layout), nullptr);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }
    static void TearDownTestSuite() { delete app; }
    test::HttpReply call(std::string_view method, std::string_view target,
                         const HeaderList& extra = {}, std::string_view body = {}) {
        return test::httpRequest(port, method, target, extra, body);
    }
};

TEST_F(ProjectsApi, ARoundTripThroughEveryRoute) {
    EXPECT_EQ(call("GET", "/api/projects").body, "{\"projects\":[]}\n");

    auto created = call("PUT", "/api/projects/p1", {{"If-None-Match", "*"}}, doc("演示"));
    ASSERT_EQ(created.status, 201) << created.body;
    std::string etag = created.header("ETag");
    EXPECT_EQ(created.body,
              "{\"etag\":\"" + std::string("\\\"") + etag.substr(1, etag.size() - 2) + "\\\"\"}\n");

    auto got = call("GET", "/api/projects/p1");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, doc("演示"));
    EXPECT_EQ(got.header("ETag"), etag);
    EXPECT_EQ(got.header("Content-Type"), "application/json");

    auto replaced = call("PUT", "/api/projects/p1", {{"If-Match", etag}}, doc("改名"));
    EXPECT_EQ(replaced.status, 200);
    auto list = call("GET", "/api/projects");
    EXPECT_NE(list.body.find("{\"id\":\"p1\",\"name\":\"改名\",\"modified\":"), std::string::npos)
        << list.body;

    auto removed = call("DELETE", "/api/projects/p1");
    ASSERT_EQ(removed.status, 200);
    std::string trashId = removed.body.substr(12, removed.body.find('"', 12) - 12);
    EXPECT_TRUE(isTrashId(trashId)) << removed.body;
    EXPECT_EQ(call("GET", "/api/projects/p1").status, 404);
    EXPECT_NE(call("GET", "/api/trash").body.find("\"id\":\"" + trashId + "\""), std::string::npos);

    auto restored = call("POST", "/api/trash/" + trashId);
    EXPECT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(call("GET", "/api/projects/p1").body, doc("改名"));
    EXPECT_EQ(call("POST", "/api/trash/" + trashId).status, 404);

    call("DELETE", "/api/projects/p1");
    EXPECT_EQ(call("DELETE", "/api/trash").status, 200);
    EXPECT_EQ(call("GET", "/api/trash").body, "{\"projects\":[]}\n");
}

TEST_F(ProjectsApi, EveryResponseOfTheOriginForbidsFraming) {
    const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
    const std::string requests[] = {
        "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
        "HEAD /missing.png HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
        "GET /api/projects HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
        "GET /api/build HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
        "GET /a/../index.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n",
        // Answered by the server itself, before any route: a request it cannot read.
        "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n",
        "NOT HTTP AT ALL\r\n\r\n",
    };
    for (const std::string& raw : requests) {
        test::HttpReply r =
            test::rawRequest(port, raw, std::chrono::seconds(10), raw.starts_with("HEAD"));
        ASSERT_NE(r.status, 0) << raw;
        EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << raw;
        EXPECT_EQ(r.header("Content-Security-Policy"), "frame-ancestors 'none'") << raw;
    }
}

TEST_F(ProjectsApi, DocumentsTooDeepForTheStudioAreRefused) {
    auto nested = [](int depth) {
        return "{\"project\":{\"pluginName\":\"x\"},\"deep\":" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    auto ok = call("PUT", "/api/projects/deep", {}, nested(kMaxProjectDepth - 1));
    EXPECT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.reason, "Created");
    for (int depth : {kMaxProjectDepth, 20000}) {
        auto refused = call("PUT", "/api/projects/deep", {}, nested(depth));
        EXPECT_EQ(refused.status, 400) << depth;
        EXPECT_EQ(refused.body, "项目内容嵌套太深\n") << depth;
    }
    EXPECT_EQ(call("GET", "/api/projects/deep").body, nested(kMaxProjectDepth - 1))
        << "the stored document stays as it was";
    auto removed = call("DELETE", "/api/projects/deep");
    EXPECT_NE(removed.body.find(",\"dropped\":0}"), std::string::npos) << removed.body;
}

TEST_F(ProjectsApi, RefusalsAndTheirForms) {
    call("PUT", "/api/projects/taken", {}, doc("Taken"));
    std::string current = call("GET", "/api/projects/taken").header("ETag");
    struct Case {
        const char* method;
        std::string target;
        HeaderList headers;
        std::string body;
        int status;
        std::string allow;  // the Allow header of a 405
    } cases[] = {
        {"PUT", "/api/projects/taken", {{"If-Match", "\"stale\""}}, doc("X"), 412, ""},
        {"PUT", "/api/projects/taken", {{"If-None-Match", "*"}}, doc("X"), 412, ""},
        {"PUT", "/api/projects/new1", {{"If-Match", current}}, doc("X"), 412, ""},
        {"PUT", "/api/projects/bad", {}, "{not json", 400, ""},
        {"PUT", "/api/projects/bad", {}, "", 400, ""},
        {"GET", "/api/projects/CON", {}, "", 400, ""},
        {"GET", "/api/projects/a.b", {}, "", 400, ""},
        {"GET", "/api/projects/" + std::string(65, 'a'), {}, "", 400, ""},
        {"GET", "/api/projects/none", {}, "", 404, ""},
        {"DELETE", "/api/projects/none", {}, "", 404, ""},
        {"POST", "/api/trash/none-1", {}, "", 404, ""},
        {"POST", "/api/trash/none", {}, "", 400, ""},
        {"POST", "/api/projects", {}, "", 405, "GET"},
        {"POST", "/api/projects/taken", {}, "", 405, "GET, PUT, DELETE"},
        {"PUT", "/api/trash", {}, "", 405, "GET, DELETE"},
        {"GET", "/api/trash/x-1", {}, "", 405, "POST"},
        {"PUT", "/api/projects/taken", {{"Origin", "http://evil.example"}}, doc("X"), 403, ""},
        {"GET", "/api/projects", {{"Origin", "http://[::1]:" + std::to_string(port)}}, "", 403, ""},
    };
    for (const auto& c : cases) {
        auto r = call(c.method, c.target, c.headers, c.body);
        std::string shown = std::string(c.method) + " " + c.target.substr(0, 40);
        EXPECT_EQ(r.status, c.status) << shown << ": " << r.body;
        EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << shown;
        if (!c.allow.empty()) {
            EXPECT_EQ(r.header("Allow"), c.allow) << shown;
        }
    }
    EXPECT_EQ(call("GET", "/api/projects/taken").body, doc("Taken")) << "no refusal changed it";
    EXPECT_FALSE(fs::exists(projectsDir + "/big.json"));

    // A body declared beyond 16 MiB is refused before it is sent.
    auto big = test::rawRequest(
        port, "PUT /api/projects/big HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                  "\r\nContent-Length: 16777217\r\n\r\n");
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body, "项目太大：最多 16 MiB\n");
    // One that arrives without a declared length is measured as it is.
    std::string chunked = "\"" + std::string((16u << 20) + 1, 'x') + "\"";
    auto sent = test::rawRequest(
        port, "PUT /api/projects/big HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                  "\r\nTransfer-Encoding: chunked\r\n\r\n" + fmtHex(chunked.size()) + "\r\n" +
                  chunked + "\r\n0\r\n\r\n");
    EXPECT_EQ(sent.status, 413);

    // A foreign Host is refused before any route, as for every path.
    auto foreign = test::rawRequest(port, "GET /api/projects HTTP/1.1\r\nHost: evil.example:" +
                                              std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(foreign.status, 403);
}

TEST_F(ProjectsApi, OtherPathsAndServicesAreUnaffected) {
    EXPECT_EQ(call("GET", "/").body, "<h1>start</h1>");
    EXPECT_EQ(call("GET", "/api/projects/a/b").status, 404) << "deeper paths are static files";
    EXPECT_EQ(call("GET", "/api/projectsx").status, 404);
    EXPECT_EQ(call("GET", "/api/build").status, 405) << "the build service still answers";
    auto redirected = call("GET", "/api/projects/../projects");
    EXPECT_EQ(redirected.status, 301) << "the clean-path redirect comes first";
}

TEST_F(ProjectsApi, AStoreThatCannotBeUsedSaysSo) {
    fs::rename(projectsDir, projectsDir + ".away");
    for (const char* target : {"/api/projects", "/api/projects/p1", "/api/trash"}) {
        auto r = call("GET", target);
        EXPECT_EQ(r.status, 503) << target;
        EXPECT_EQ(r.body, "项目文件夹不可用，项目只能暂存在浏览器中\n");
    }
    fs::rename(projectsDir + ".away", projectsDir);
    EXPECT_EQ(call("GET", "/api/projects").status, 200);
}

TEST_F(ProjectsApi, AFailedWriteLosesNothing) {
    call("PUT", "/api/projects/kept", {}, doc("Kept"));
    // A folder where the replacement would be written makes the write fail,
    // whoever runs the test.
    test::makeDirs(projectsDir + "/.kept.json.tmp");
    test::LogCapture log;
    auto r = call("PUT", "/api/projects/kept", {}, doc("Lost"));
    fs::remove(projectsDir + "/.kept.json.tmp");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "项目文件读写失败，请稍后重试\n");
    EXPECT_NE(log.text().find("保存项目失败: "), std::string::npos) << log.text();
    EXPECT_EQ(call("GET", "/api/projects/kept").body, doc("Kept"));
    EXPECT_EQ(call("PUT", "/api/projects/kept", {}, doc("Later")).status, 200);
}

}  // namespace
}  // namespace qh
