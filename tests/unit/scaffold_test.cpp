#include <gtest/gtest.h>

#include "build/stages.h"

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

TEST(GetPom, AllLinesOfTheGeneratedDocument) {
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<project xmlns=\"http://maven.apache.org/POM/4.0.0\"\n"
        "         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "         xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 "
        "http://maven.apache.org/xsd/maven-4.0.0.xsd\">\n"
        "    <modelVersion>4.0.0</modelVersion>\n"
        "    <groupId>com.example.demo</groupId>\n"
        "    <artifactId>demoplugin</artifactId>\n"
        "    <version>1.2.3</version>\n"
        "    <properties>\n"
        "        <maven.compiler.source>17</maven.compiler.source>\n"
        "        <maven.compiler.target>17</maven.compiler.target>\n"
        "        <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>\n"
        "    </properties>\n"
        "    <dependencies>\n"
        "        <dependency>\n"
        "            <groupId>org.spigotmc</groupId>\n"
        "            <artifactId>spigot-api</artifactId>\n"
        "            <version>1.20.1-R0.1-SNAPSHOT</version>\n"
        "            <scope>provided</scope>\n"
        "        </dependency>\n"
        "    </dependencies>\n"
        "    <repositories>\n"
        "        <repository>\n"
        "            <id>spigot-repo</id>\n"
        "            <url>https://hub.spigotmc.org/nexus/content/repositories/snapshots/</url>\n"
        "        </repository>\n"
        "    </repositories>\n"
        "    <build>\n"
        "        <plugins>\n"
        "            <plugin>\n"
        "                <groupId>org.apache.maven.plugins</groupId>\n"
        "                <artifactId>maven-jar-plugin</artifactId>\n"
        "                <version>3.3.0</version>\n"
        "                <configuration>\n"
        "                    <archive>\n"
        "                        <manifestEntries>\n"
        "                            <Main-Class>com.example.demo.Main</Main-Class>\n"
        "                        </manifestEntries>\n"
        "                    </archive>\n"
        "                    <finalName>DemoPlugin</finalName>\n"
        "                </configuration>\n"
        "            </plugin>\n"
        "        </plugins>\n"
        "    </build>\n"
        "</project>";
    std::string pom = getPom(demoRequest());
    EXPECT_EQ(pom, expected);
    EXPECT_EQ(std::count(pom.begin(), pom.end(), '\n'), 44) << "45 lines, no final line feed";
}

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
