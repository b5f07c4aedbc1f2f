#include <gtest/gtest.h>

#include "toolchains/adoptium.h"

namespace qh {
namespace {

// The answer's shape as the API documents it (BinaryAssetView), with the
// fields the API sends that the program does not use.
const char* kLinuxAnswer = R"([
  {
    "binary": {
      "architecture": "x64",
      "download_count": 1822334,
      "heap_size": "normal",
      "image_type": "jdk",
      "installer": null,
      "jvm_impl": "hotspot",
      "os": "linux",
      "package": {
        "checksum": "A9F2C7B4E1D0FF0A4A23D7C07E3B1B8F6CE0FAE7D40D0B3F8C50B7EE7C0B6F1D",
        "checksum_link": "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.15%2B6/OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz.sha256.txt",
        "download_count": 1822334,
        "link": "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.15%2B6/OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz",
        "metadata_link": "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.15%2B6/OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz.json",
        "name": "OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz",
        "signature_link": "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.15%2B6/OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz.sig",
        "size": 191960012
      },
      "project": "jdk",
      "scm_ref": "jdk-17.0.15+6_adopt",
      "updated_at": "2025-04-17T08:49:58Z"
    },
    "release_link": "https://github.com/adoptium/temurin17-binaries/releases/tag/jdk-17.0.15%2B6",
    "release_name": "jdk-17.0.15+6",
    "vendor": "eclipse",
    "version": {
      "build": 6,
      "major": 17,
      "minor": 0,
      "openjdk_version": "17.0.15+6",
      "security": 15,
      "semver": "17.0.15+6"
    }
  }
])";

TEST(DownloadAdoptium, AsksForTheNewestGaJdkOfThisPlatform) {
    EXPECT_EQ(adoptiumLatestUrl("https://api.adoptium.net", 21, "windows", "x64"),
              "https://api.adoptium.net/v3/assets/latest/21/hotspot"
              "?architecture=x64&image_type=jdk&os=windows&vendor=eclipse");
}

TEST(DownloadAdoptium, ReadsTheArchiveOfTheAnswer) {
    JdkRelease r;
    ReleaseParseResult p = parseAdoptiumLatest(kLinuxAnswer, 17, "linux", "x64", r);
    ASSERT_EQ(p.result, ReleaseParse::Ok) << p.detail;
    EXPECT_EQ(r.major, 17);
    EXPECT_EQ(r.name, "OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz");
    EXPECT_EQ(r.size, 191960012u);
    EXPECT_EQ(r.sha256, "a9f2c7b4e1d0ff0a4a23d7c07e3b1b8f6ce0fae7d40d0b3f8c50b7ee7c0b6f1d");
    EXPECT_EQ(r.semver, "17.0.15+6");
    EXPECT_EQ(r.openjdkVersion, "17.0.15+6");
    EXPECT_EQ(r.releaseName, "jdk-17.0.15+6");
    EXPECT_TRUE(r.link.starts_with("https://github.com/adoptium/temurin17-binaries/"));
}

std::string asset(const std::string& os, const std::string& name, int security,
                  const std::string& extra = "", const std::string& checksum = std::string(64, 'c'),
                  const std::string& link = "https://example.com/") {
    return R"({"binary":{"os":")" + os + R"(","architecture":"x64","image_type":"jdk",)" + extra +
           R"("jvm_impl":"hotspot","package":{"name":")" + name + R"(","link":")" + link + name +
           R"(","size":1000,"checksum":")" + checksum + R"("}},"version":{"major":21,"minor":0,)" +
           R"("security":)" + std::to_string(security) + R"(,"semver":"21.0.)" +
           std::to_string(security) + R"(+6"}})";
}

TEST(DownloadAdoptium, PicksTheNewestUsableArchive) {
    const std::string list = "[" + asset("windows", "old.zip", 6) + "," +
                             asset("windows", "new.zip", 7) + "," +
                             asset("windows", "newer.msi", 8) + "," +
                             asset("windows", "big-heap.zip", 9, R"("heap_size":"large",)") + "," +
                             asset("linux", "linux.tar.gz", 9) + "]";
    JdkRelease r;
    ASSERT_EQ(parseAdoptiumLatest(list, 21, "windows", "x64", r).result, ReleaseParse::Ok);
    EXPECT_EQ(r.name, "new.zip");
    EXPECT_EQ(r.semver, "21.0.7+6");
}

TEST(DownloadAdoptium, AnswersWithoutAUsableArchive) {
    struct Case {
        std::string json;
        ReleaseParse result;
    };
    const Case cases[] = {
        {"<html>maintenance</html>", ReleaseParse::NotJson},
        {R"({"errorMessage":"Not found"})", ReleaseParse::NotJson},
        {"[]", ReleaseParse::NoArchive},
        {R"([{"release_name":"jdk-21.0.7+6","version":{"major":21}}])", ReleaseParse::NoArchive},
        {R"([{"binary":{"os":"windows","architecture":"x64","image_type":"jdk"}}])",
         ReleaseParse::NoArchive},
        {"[" + asset("linux", "x.tar.gz", 7) + "]", ReleaseParse::NoArchive},  // another system
        {"[" + asset("windows", "x.tar.gz", 7) + "]", ReleaseParse::NoArchive},
        {"[" + asset("windows", "x.zip", 7, "", "zz") + "]", ReleaseParse::NoArchive},
        {"[" + asset("windows", "x.zip", 7, "", std::string(64, 'g')) + "]",
         ReleaseParse::NoArchive},
        {"[" + asset("windows", "x.zip", 7, "", std::string(64, 'c'), "http://example.com/") + "]",
         ReleaseParse::NoArchive},
        {"[" + asset("windows", "../x.zip", 7) + "]", ReleaseParse::NoArchive},
        {"[" + asset("windows", "x.zip", 7, R"("image_type":"jre",)") + "]",
         ReleaseParse::NoArchive},
    };
    for (const Case& c : cases) {
        JdkRelease r;
        EXPECT_EQ(parseAdoptiumLatest(c.json, 21, "windows", "x64", r).result, c.result) << c.json;
    }
}

TEST(DownloadAdoptium, MirrorsKeepTheFileName) {
    EXPECT_EQ(mirrorArchiveUrl("https://mirrors.tuna.tsinghua.edu.cn/Adoptium", 17, "linux", "x64",
                               "OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz"),
              "https://mirrors.tuna.tsinghua.edu.cn/Adoptium/17/jdk/x64/linux/"
              "OpenJDK17U-jdk_x64_linux_hotspot_17.0.15_6.tar.gz");
    EXPECT_EQ(mirrorArchiveUrl("https://m.example", 21, "windows", "x64", "a+b.zip"),
              "https://m.example/21/jdk/x64/windows/a%2Bb.zip");
    EXPECT_EQ(mirrorArchiveUrl("https://m.example", 21, "windows", "x64", "../../x.zip"), "");
    EXPECT_EQ(mirrorArchiveUrl("https://m.example", 21, "windows", "x64", "a/b.zip"), "");
}

}  // namespace
}  // namespace qh
