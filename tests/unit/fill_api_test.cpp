// Reading the answers of PaperMC's download service (Fill v3).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_server/fill_api.h"

namespace qh {
namespace {

using json = nlohmann::json;

const std::string kSha = "b1d8f6bfa1b6101fa8e947b53041cb3bdf5540e7b83b6547ca19ba7edefeb083";

json build() {
    return json::parse(R"({"id":129,"time":"2026-09-23T18:49:01Z","channel":"STABLE",
        "commits":[{"sha":"0123","time":"2026-09-23T18:48:33Z","message":"A change"}],
        "downloads":{"server:default":{"name":"paper-26.2-129.jar",
          "checksums":{"sha256":")" +
                       kSha + R"("},"size":64522678,
          "url":"https://fill-data.papermc.io/v1/objects/)" +
                       kSha + R"(/paper-26.2-129.jar"}}})");
}

TEST(FillApi, Addresses) {
    EXPECT_EQ(fillVersionUrl("https://fill.papermc.io", "1.21.4"),
              "https://fill.papermc.io/v3/projects/paper/versions/1.21.4");
    EXPECT_EQ(fillLatestBuildUrl("http://127.0.0.1:9", "26.1"),
              "http://127.0.0.1:9/v3/projects/paper/versions/26.1/builds/latest");
}

TEST(FillApi, ReadsTheLatestBuildsServerJar) {
    PaperBuild b;
    ASSERT_EQ(parseFillBuild(build().dump(), b).result, FillParse::Ok);
    EXPECT_EQ(b.id, 129);
    EXPECT_EQ(b.channel, "STABLE");
    EXPECT_EQ(b.name, "paper-26.2-129.jar");
    EXPECT_EQ(b.size, 64522678u);
    EXPECT_EQ(b.sha256, kSha);
    EXPECT_EQ(b.url, "https://fill-data.papermc.io/v1/objects/" + kSha + "/paper-26.2-129.jar");

    json upper = build();
    std::string shout = kSha;
    for (char& c : shout) c = char(std::toupper(static_cast<unsigned char>(c)));
    upper["downloads"]["server:default"]["checksums"]["sha256"] = shout;
    ASSERT_EQ(parseFillBuild(upper.dump(), b).result, FillParse::Ok);
    EXPECT_EQ(b.sha256, kSha) << "compared in lower case";
}

TEST(FillApi, RefusesBuildsThatCannotBeFetchedSafely) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        FillParse expected;
    };
    auto dl = [](json& j) -> json& { return j["downloads"]["server:default"]; };
    const Case cases[] = {
        {"no download of the server", [](json& j) { j["downloads"] = json::object(); },
         FillParse::NoDownload},
        {"only another download",
         [](json& j) {
             j["downloads"] = {{"mojang-mappings", j["downloads"]["server:default"]}};
         },
         FillParse::NoDownload},
        {"no id", [](json& j) { j.erase("id"); }, FillParse::BadField},
        {"negative id", [](json& j) { j["id"] = -1; }, FillParse::BadField},
        {"plain http elsewhere",
         [&](json& j) { dl(j)["url"] = "http://fill-data.papermc.io/x.jar"; }, FillParse::BadField},
        {"no url", [&](json& j) { dl(j).erase("url"); }, FillParse::BadField},
        {"short checksum", [&](json& j) { dl(j)["checksums"]["sha256"] = "abc"; },
         FillParse::BadField},
        {"checksum not hex", [&](json& j) { dl(j)["checksums"]["sha256"] = std::string(64, 'g'); },
         FillParse::BadField},
        {"no checksum", [&](json& j) { dl(j).erase("checksums"); }, FillParse::BadField},
        {"zero size", [&](json& j) { dl(j)["size"] = 0; }, FillParse::BadField},
        {"negative size", [&](json& j) { dl(j)["size"] = -5; }, FillParse::BadField},
        {"too large", [&](json& j) { dl(j)["size"] = kMaxServerJar + 1; }, FillParse::BadField},
        {"name with a path", [&](json& j) { dl(j)["name"] = "../paper.jar"; }, FillParse::BadField},
        {"name with a backslash", [&](json& j) { dl(j)["name"] = "a\\paper.jar"; },
         FillParse::BadField},
        {"name not a jar", [&](json& j) { dl(j)["name"] = "paper.exe"; }, FillParse::BadField},
        {"hidden name", [&](json& j) { dl(j)["name"] = ".jar"; }, FillParse::BadField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json j = build();
        c.change(j);
        PaperBuild b;
        EXPECT_EQ(parseFillBuild(j.dump(), b).result, c.expected);
    }
    PaperBuild b;
    EXPECT_EQ(parseFillBuild("<html>maintenance</html>", b).result, FillParse::NotJson);
    EXPECT_EQ(parseFillBuild("[]", b).result, FillParse::NotJson);
}

TEST(FillApi, ReadsTheVersionsMinimumJava) {
    struct Case {
        const char* body;
        FillParse result;
        int java;
    };
    const Case cases[] = {
        {R"({"version":{"id":"1.21.4","support":{"status":"SUPPORTED"},"java":{"version":{"minimum":21},"flags":{"recommended":["-XX:+UseG1GC"]}}},"builds":[232,231]})",
         FillParse::Ok, 21},
        {R"({"version":{"id":"26.1","java":{"version":{"minimum":25}}},"builds":[]})",
         FillParse::Ok, 25},
        {R"({"version":{"id":"1.8.8"},"builds":[445]})", FillParse::Ok, 0},
        {R"({"version":{"id":"1.8.8","java":{"flags":{}}},"builds":[445]})", FillParse::Ok, 0},
        {R"({"version":{"id":"x","java":{"version":{"minimum":"21"}}}})", FillParse::BadField, 0},
        {R"({"version":{"id":"x","java":{"version":{"minimum":3}}}})", FillParse::BadField, 0},
        {R"({"builds":[1]})", FillParse::BadField, 0},
        {R"({"error":"not_found","message":"Version not found."})", FillParse::BadField, 0},
        {"not json", FillParse::NotJson, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        int java = -1;
        EXPECT_EQ(parseFillVersion(c.body, java).result, c.result);
        EXPECT_EQ(java, c.java);
    }
}

}  // namespace
}  // namespace qh
