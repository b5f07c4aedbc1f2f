#include <gtest/gtest.h>

#include "build_service/scaffold.h"

namespace qh {
namespace {

BuildRequest demoRequest() {
    BuildRequest r;
    r.PluginName = "DemoPlugin";
    r.PackageName = "com.example.demo";
    r.MainClass = "Main";
    r.Version = "1.2.3";
    r.Author = "Alex";
    r.Website = "https://example.com";
    return r;
}

// The whole documents are compared against the shared golden files
// (golden_files_test.cpp); these check how the values are chosen.

// Extracts the text between <tag> and </tag> on the first line that holds it.
std::string element(const std::string& doc, const std::string& tag) {
    size_t b = doc.find("<" + tag + ">");
    size_t e = doc.find("</" + tag + ">", b);
    if (b == std::string::npos || e == std::string::npos) return "<missing>";
    b += tag.size() + 2;
    return doc.substr(b, e - b);
}

TEST(GetPom, ChosenValues) {
    struct Case {
        const char *plugin, *package, *group, *artifact;
        const char *wantGroup, *wantArtifact;
    } cases[] = {
        {"DemoPlugin", "com.x", "", "", "com.x", "demoplugin"},
        {"DemoPlugin", "com.x", "org.mine", "my-art", "org.mine", "my-art"},
        // The simple mapping lowers U+0130 to a plain "i", without a combining dot.
        {"ÄÖÜ-Ωmega-İ", "p", "", "", "p", "äöü-ωmega-i"},
        {"A&B<C", "", "", "", "", "a&b<c"},
    };
    for (const auto& c : cases) {
        BuildRequest r = demoRequest();
        r.PluginName = c.plugin;
        r.PackageName = c.package;
        r.GroupId = c.group;
        r.ArtifactId = c.artifact;
        std::string pom = getPom(r);
        EXPECT_EQ(element(pom, "groupId"), c.wantGroup) << c.plugin;
        EXPECT_EQ(element(pom, "artifactId"), c.wantArtifact) << c.plugin;
        EXPECT_EQ(element(pom, "finalName"), c.plugin) << "finalName keeps capitals";
    }
}

TEST(GetPom, EmptyVersionAndPackage) {
    BuildRequest r = demoRequest();
    r.Version.clear();
    r.PackageName.clear();
    std::string pom = getPom(r);
    EXPECT_NE(pom.find("\n    <version></version>\n"), std::string::npos);
    EXPECT_NE(pom.find("<Main-Class>.Main</Main-Class>"), std::string::npos);
}

TEST(DefaultPluginYml, SixLinesValuesUnchanged) {
    EXPECT_EQ(defaultPluginYml(demoRequest()),
              "name: DemoPlugin\nversion: 1.2.3\nmain: com.example.demo.Main\nauthor: Alex\n"
              "website: https://example.com\napi-version: 1.20");
    BuildRequest r = demoRequest();
    r.Version.clear();
    r.PackageName.clear();
    r.Author = "A\nextra: 1";
    EXPECT_EQ(defaultPluginYml(r),
              "name: DemoPlugin\nversion: \nmain: .Main\nauthor: A\nextra: 1\n"
              "website: https://example.com\napi-version: 1.20");
}

}  // namespace
}  // namespace qh
