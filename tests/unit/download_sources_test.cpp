#include <gtest/gtest.h>

#include "test_support.h"
#include "toolchains/download_sources.h"

namespace qh {
namespace {

TEST(DownloadSources, TheShippedFileNamesTheOfficialSourcesFirst) {
    DownloadSources s;
    ASSERT_FALSE(loadDownloadSources(QH_SOURCE_DIR "/resources/download-sources.json", s));
    ASSERT_GE(s.jdk.size(), 1u);
    EXPECT_EQ(s.jdk[0].id, "adoptium");
    EXPECT_EQ(s.jdk[0].api, "https://api.adoptium.net");
    EXPECT_EQ(s.jdk[0].archives, "");
    ASSERT_GE(s.server.size(), 1u);
    EXPECT_EQ(s.server[0].id, "papermc");
    EXPECT_EQ(s.server[0].api, "https://fill.papermc.io");
    EXPECT_EQ(findSource(s.jdk, ""), &s.jdk[0]);
    EXPECT_EQ(findSource(s.server, "papermc"), &s.server[0]);
    EXPECT_EQ(findSource(s.jdk, "nope"), nullptr);
    // The mirror keeps the official API for sizes and checksums.
    const DownloadSource* tuna = findSource(s.jdk, "tuna");
    ASSERT_NE(tuna, nullptr);
    EXPECT_EQ(tuna->api, "https://api.adoptium.net");
    EXPECT_EQ(tuna->archives, "https://mirrors.tuna.tsinghua.edu.cn/Adoptium");
}

TEST(DownloadSources, TheBuiltInOfficialSourcesAreTheShippedFilesFirst) {
    DownloadSources shipped;
    ASSERT_FALSE(loadDownloadSources(QH_SOURCE_DIR "/resources/download-sources.json", shipped));
    const DownloadSources official = officialDownloadSources();
    ASSERT_EQ(official.jdk.size(), 1u);
    ASSERT_EQ(official.server.size(), 1u);
    for (auto [mine, file] : {std::pair{official.jdk[0], shipped.jdk[0]},
                              std::pair{official.server[0], shipped.server[0]}}) {
        EXPECT_EQ(mine.id, file.id);
        EXPECT_EQ(mine.name, file.name);
        EXPECT_EQ(mine.api, file.api);
        EXPECT_EQ(mine.archives, file.archives);
    }
}

TEST(DownloadSources, ReadsNamesMirrorsAndLoopbackTestSources) {
    DownloadSources s;
    ASSERT_FALSE(parseDownloadSources(
        R"({"jdk":[{"id":"local","api":"http://127.0.0.1:4000/","name":"测试"},
                   {"id":"m-2","api":"https://a.example","archives":"https://b.example/x/"}],
            "server":[{"id":"papermc","api":"https://fill.papermc.io"}],
            "comment":"ignored"})",
        s));
    ASSERT_EQ(s.jdk.size(), 2u);
    EXPECT_EQ(s.jdk[0].api, "http://127.0.0.1:4000");
    EXPECT_EQ(s.jdk[0].name, "测试");
    EXPECT_EQ(s.jdk[1].name, "m-2");
    EXPECT_EQ(s.jdk[1].archives, "https://b.example/x");
}

TEST(DownloadSources, RefusesWhatCouldSendDownloadsAnywhere) {
    const char* server = R"("server":[{"id":"papermc","api":"https://fill.papermc.io"}])";
    const std::string bad[] = {
        "",
        "[]",
        "{\"jdk\":[]," + std::string(server) + "}",
        R"({"jdk":[{"id":"a","api":"https://a.example"}]})",
        "{\"jdk\":[{\"id\":\"a\",\"api\":\"http://a.example\"}]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\",\"api\":\"https://a.example\",\"archives\":\"http://"
        "b.example\"}]," +
            std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\",\"api\":\"https://a.example?x=1\"}]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"A B\",\"api\":\"https://a.example\"}]," + std::string(server) + "}",
        "{\"jdk\":[{\"api\":\"https://a.example\"}]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\"}]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\",\"api\":4}]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\",\"api\":\"https://a.example\"},{\"id\":\"a\",\"api\":\"https://"
        "b.example\"}]," +
            std::string(server) + "}",
        "{\"jdk\":[\"https://a.example\"]," + std::string(server) + "}",
        "{\"jdk\":[{\"id\":\"a\",\"api\":\"https://a.example\",\"name\":\"\"}]," +
            std::string(server) + "}",
    };
    for (const std::string& text : bad) {
        DownloadSources s;
        s.jdk.push_back({"kept", "kept", "https://kept.example", ""});
        EXPECT_TRUE(parseDownloadSources(text, s)) << text;
        ASSERT_EQ(s.jdk.size(), 1u) << "a refused file changes nothing";
        EXPECT_EQ(s.jdk[0].id, "kept");
    }
}

}  // namespace
}  // namespace qh
