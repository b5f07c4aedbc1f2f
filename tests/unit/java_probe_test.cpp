#include <gtest/gtest.h>

#include "toolchains/java_probe.h"

namespace qh {
namespace {

TEST(DownloadJavaProbe, ReadsVersionAndHomeFromTheLaunchersOutput) {
    const char* output =
        "Property settings:\r\n"
        "    file.encoding = UTF-8\r\n"
        "    java.class.path = \r\n"
        "    java.home = C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.15.6-hotspot\r\n"
        "    java.library.path = C:\\WINDOWS\\system32\r\n"
        "        C:\\WINDOWS\r\n"
        "    java.runtime.version = 17.0.15+6\r\n"
        "    java.version = 17.0.15\r\n"
        "    java.version.date = 2025-04-15\r\n"
        "\r\n"
        "openjdk version \"17.0.15\" 2025-04-15\r\n";
    std::string version, home;
    parseJavaProperties(output, version, home);
    EXPECT_EQ(version, "17.0.15");
    EXPECT_EQ(home, "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.15.6-hotspot");
    parseJavaProperties("openjdk version \"17\"\n", version, home);
    EXPECT_EQ(version, "");
    EXPECT_EQ(home, "");
}

TEST(DownloadJavaProbe, FeatureVersions) {
    const std::pair<const char*, int> cases[] = {
        {"17.0.15", 17}, {"1.8.0_392", 8}, {"21", 21}, {"22-ea", 22}, {"25.0.1", 25},
        {"11.0.2", 11},  {"1.7.0", 7},     {"", 0},    {"abc", 0},    {"1.", 0},
    };
    for (const auto& [text, major] : cases) EXPECT_EQ(javaMajor(text), major) << text;
}

}  // namespace
}  // namespace qh
