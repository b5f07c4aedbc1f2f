// The toolchain API over HTTP, as the studio calls it, against the local
// stand-in of the Adoptium API serving a small stand-in JDK.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app_routes.h"
#include "archive_maker.h"
#include "fake_services.h"
#include "http/server.h"
#include "test_support.h"
#include "toolchains/toolchains.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class ToolchainsApi : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeServices services;
    // The server's threads use it until the process ends.
    Toolchains& toolchains = *new Toolchains;
    std::uint16_t port = 0;

    void SetUp() override {
        test::writeTarGz(dir / "jdk17.tar.gz", test::standInJdk("jdk-17.0.99+9", "17.0.99"));
        json config = {{"jdks",
                        {{{"feature", 17},
                          {"os", "linux"},
                          {"arch", "x64"},
                          {"file", dir / "jdk17.tar.gz"},
                          {"name", "OpenJDK17U-jdk_x64_linux_hotspot_17.0.99_9.tar.gz"},
                          {"semver", "17.0.99+9"}}}},
                       {"faults", json::object()}};
        std::string err = test::startFakeServices(services, config, dir.path);
        if (err.find("cannot start node") != std::string::npos) GTEST_SKIP() << err;
        ASSERT_EQ(err, "");

        Layout layout = layoutIn(dir / "app");
        test::makeDirs(layout.resourcesDir);
        test::writeFile(layout.resourcesDir + "/download-sources.json",
                        R"({"jdk":[{"id":"local","name":"本机","api":")" + services.httpBase() +
                            R"("}],"server":[{"id":"papermc","api":"https://fill.papermc.io"}]})");
        test::LogCapture quiet;
        openApplicationToolchains(layout, toolchains);
        Result<std::uint16_t> started =
            startServer(0, applicationRoutes(layout, toolchains), nullptr);
        ASSERT_FALSE(errorOf(started)) << errorOf(started)->message;
        port = std::get<std::uint16_t>(started);
    }

    // The toolchains outlive the test for the server's threads; their
    // download threads end with it.
    void TearDown() override { closeDownloads(toolchains.downloads); }

    test::HttpReply call(std::string_view method, std::string_view target,
                         const HeaderList& extra = {}) {
        return test::httpRequest(port, method, target, extra);
    }
    json list() { return json::parse(call("GET", "/api/toolchains").body); }
};

TEST_F(ToolchainsApi, ADownloadFromRequestToListedJdk) {
    json before = list();
    ASSERT_TRUE(before["available"].get<bool>());
    EXPECT_EQ(before["sources"]["jdk"][0]["id"], "local");
    for (const auto& jdk : before["jdks"]) EXPECT_EQ(jdk["source"], "system");

    // What the dialog shows before the user agrees: the file, its size, its host.
    auto preview = call("GET", "/api/toolchains/jdk/17");
    ASSERT_EQ(preview.status, 200) << preview.body;
    json p = json::parse(preview.body);
    EXPECT_EQ(p["file"], "OpenJDK17U-jdk_x64_linux_hotspot_17.0.99_9.tar.gz");
    EXPECT_EQ(p["size"], test::readFile(dir / "jdk17.tar.gz").size());
    EXPECT_EQ(p["host"], "127.0.0.1");
    EXPECT_EQ(p["source"], "local");

    auto started = call("POST", "/api/toolchains/jdk/17");
    ASSERT_EQ(started.status, 202) << started.body;
    EXPECT_EQ(started.reason, "Accepted");
    const std::string id = json::parse(started.body)["id"];
    // Asked again while it runs: the same download.
    auto again = call("POST", "/api/toolchains/jdk/17");
    if (again.status == 202) {
        EXPECT_EQ(json::parse(again.body)["id"], id);
    }

    json now;
    for (int i = 0; i < 300; ++i) {
        now = list();
        if (!now["downloads"].empty() && now["downloads"][0]["state"] != "running") break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(now["downloads"][0]["state"], "done") << now.dump();
    EXPECT_EQ(now["downloads"][0]["id"], id);
    bool managed = false;
    for (const auto& jdk : now["jdks"])
        managed |= jdk["source"] == "managed" && jdk["major"] == 17 && jdk["version"] == "17.0.99";
    EXPECT_TRUE(managed) << now.dump();

    auto installed = call("POST", "/api/toolchains/jdk/17");
    EXPECT_EQ(installed.status, 200) << installed.body;
    EXPECT_EQ(installed.body, "{\"installed\":true}\n");
}

TEST_F(ToolchainsApi, RefusalsAndTheirForms) {
    const std::string other = "http://evil.example";
    struct Case {
        const char* method;
        std::string target;
        HeaderList headers;
        int status;
        std::string body;  // "" when only the status is checked
    } cases[] = {
        {"POST", "/api/toolchains/jdk/17", {{"Origin", other}}, 403, "Forbidden\n"},
        {"GET", "/api/toolchains", {{"Origin", other}}, 403, "Forbidden\n"},
        {"POST", "/api/toolchains/jdk/7", {}, 400, "没有这个版本的 JDK 可下载\n"},
        {"POST", "/api/toolchains/jdk/-1", {}, 400, "没有这个版本的 JDK 可下载\n"},
        {"POST", "/api/toolchains/jdk/017", {}, 400, "没有这个版本的 JDK 可下载\n"},
        {"POST", "/api/toolchains/jdk/17?source=nope", {}, 400, "没有这个下载源\n"},
        {"GET", "/api/toolchains/jdk/17?source=nope", {}, 400, "没有这个下载源\n"},
        {"DELETE", "/api/toolchains/downloads/dl-999", {}, 404, "没有正在进行的这个下载\n"},
        {"PUT", "/api/toolchains", {}, 405, ""},
        {"GET", "/api/toolchains/downloads/x", {}, 405, ""},
        {"GET", "/api/toolchains/elsewhere", {}, 404, ""},
        {"GET", "/api/toolchains/jdk/17/more", {}, 404, ""},
    };
    for (const Case& c : cases) {
        auto r = call(c.method, c.target, c.headers);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << ": " << r.body;
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body) << c.method << " " << c.target;
        }
    }
    EXPECT_TRUE(list()["downloads"].empty()) << "no refusal started a download";
}

TEST_F(ToolchainsApi, ACancelledDownloadSaysSo) {
    ASSERT_TRUE(services.setFaults({{"stallAfter", 4096}}));
    auto started = call("POST", "/api/toolchains/jdk/17");
    ASSERT_EQ(started.status, 202) << started.body;
    const std::string id = json::parse(started.body)["id"];
    auto cancelled = call("DELETE", "/api/toolchains/downloads/" + id);
    EXPECT_EQ(cancelled.status, 200) << cancelled.body;
    json now;
    for (int i = 0; i < 200; ++i) {
        now = list();
        if (now["downloads"][0]["state"] != "running") break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(now["downloads"][0]["state"], "cancelled") << now.dump();
    for (const auto& jdk : now["jdks"]) EXPECT_EQ(jdk["source"], "system");
}

}  // namespace
}  // namespace qh
