#include "build_service/java_release.h"

#include <gtest/gtest.h>

#include <string>

#include "build_service/scaffold.h"

namespace qh {
namespace {

std::string pom(const std::string& properties, const std::string& plugin = "") {
    return "<project>\n  <properties>\n" + properties + "  </properties>\n  <build><plugins>\n" +
           plugin + "  </plugins></build>\n</project>\n";
}

std::string compilerPlugin(const std::string& configuration) {
    return "<plugin>\n<groupId>org.apache.maven.plugins</groupId>\n"
           "<artifactId>maven-compiler-plugin</artifactId>\n<version>3.11.0</version>\n"
           "<configuration>" +
           configuration + "</configuration>\n</plugin>\n";
}

TEST(JavaRelease, ReadFromThePom) {
    struct Case {
        const char* what;
        std::string pom;
        int release;
    } cases[] = {
        {"source and target",
         pom("<maven.compiler.source>21</maven.compiler.source>\n"
             "<maven.compiler.target>21</maven.compiler.target>\n"),
         21},
        {"release first",
         pom("<maven.compiler.release>17</maven.compiler.release>\n"
             "<maven.compiler.target>21</maven.compiler.target>\n"),
         17},
        {"the old form of 8", pom("<maven.compiler.target>1.8</maven.compiler.target>\n"), 8},
        {"a property of the pom",
         pom("<java.version>25</java.version>\n"
             "<maven.compiler.target>${java.version}</maven.compiler.target>\n"),
         25},
        {"blanks around the value", pom("<maven.compiler.target>\n  16 \n</maven.compiler.target>"),
         16},
        {"the plugin's release wins",
         pom("<maven.compiler.target>17</maven.compiler.target>",
             compilerPlugin("<release>21</release>")),
         21},
        {"the plugin's target", pom("", compilerPlugin("<source>11</source><target>11</target>")),
         11},
        {"a commented-out setting does not count",
         pom("<!-- <maven.compiler.target>21</maven.compiler.target> -->\n"
             "<maven.compiler.target>17</maven.compiler.target>"),
         17},
        {"an unknown property", pom("<maven.compiler.target>${nope}</maven.compiler.target>"), 0},
        {"a property that names itself",
         pom("<v>${v}</v><maven.compiler.target>${v}</maven.compiler.target>"), 0},
        {"not a number", pom("<maven.compiler.target>latest</maven.compiler.target>"), 0},
        {"nothing said", pom(""), 0},
        {"not a pom", "hello", 0},
        {"cut short", "<project><properties><maven.compiler.target>21", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(javaReleaseOfPom(c.pom), c.release) << c.what;
}

TEST(JavaRelease, TheGeneratedPomIsForJava17) {
    BuildRequest r;
    r.PluginName = "Demo";
    r.PackageName = "com.example";
    r.MainClass = "Main";
    EXPECT_EQ(javaReleaseOfPom(getPom(r)), 17);
}

}  // namespace
}  // namespace qh
