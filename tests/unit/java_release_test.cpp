#include "build_service/java_release.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "build_service/scaffold.h"
#include "test_support.h"

namespace qh {
namespace {

// java-release.json, shared with the studio's tests: [{"what","pom","release"}].
TEST(JavaRelease, ReadFromThePom) {
    const std::string table =
        test::readFile(QH_SOURCE_DIR "/tests/fixtures/golden/java-release.json");
    auto rows = nlohmann::json::parse(table);
    ASSERT_GT(rows.size(), 0u);
    for (const auto& row : rows)
        EXPECT_EQ(javaReleaseOfPom(row.at("pom").get<std::string>()), row.at("release").get<int>())
            << row.at("what").get<std::string>();
}

TEST(JavaRelease, TheGeneratedPomIsForJava17) {
    BuildRequest r;
    r.PluginName = "Demo";
    r.PackageName = "com.example";
    r.MainClass = "Main";
    EXPECT_EQ(javaReleaseOfPom(getPom(r)), kDefaultJavaRelease);
}

}  // namespace
}  // namespace qh
