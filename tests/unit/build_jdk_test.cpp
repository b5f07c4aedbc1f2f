// Each build runs Maven on the JDK its pom asks for: the endpoint driven
// directly, with a stand-in process runner that records what it was asked to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "build_service/build_service.h"
#include "test_support.h"

namespace qh {
namespace {

std::string body(const std::string& pomXml) {
    std::string pom;
    for (char c : pomXml) {
        if (c == '"')
            pom += "\\\"";
        else if (c == '\n')
            pom += "\\n";
        else
            pom += c;
    }
    return R"({"pluginName":"Demo","packageName":"com.example","mainClass":"Main",)"
           R"("version":"1.0","javaCode":"class Main {}","pomXml":")" +
           pom + "\"}";
}

std::string pomFor(int release) {
    return "<project>\n<properties>\n<maven.compiler.source>" + std::to_string(release) +
           "</maven.compiler.source>\n<maven.compiler.target>" + std::to_string(release) +
           "</maven.compiler.target>\n</properties>\n</project>\n";
}

// The value of name in env ("" when absent); the last entry counts.
std::string valueOf(const std::vector<std::string>& env, const std::string& name) {
    std::string value;
    for (const std::string& e : env)
        if (e.starts_with(name + "=")) value = e.substr(name.size() + 1);
    return value;
}

TEST(BuildJdk, MavenRunsOnTheJdkThePomAsksFor) {
    struct Case {
        const char* what;
        std::string pom;              // "" for the generated one (Java 17)
        std::optional<BuildJdk> jdk;  // what the toolchains offer
        int asked;                    // the release the build asks them for (0: not asked)
        std::string javaHome;         // JAVA_HOME Maven gets ("" : the environment's own)
        std::string logged;           // a line the build logs ("" : no JDK line)
    } cases[] = {
        {"generated pom, JDK 17 there", "", BuildJdk{17, "17.0.15", "/opt/jdk-17"}, 17,
         "/opt/jdk-17", "使用 JDK 17.0.15: /opt/jdk-17"},
        {"Java 21 target, JDK 21 there", pomFor(21), BuildJdk{21, "21.0.13", "/opt/jdk 21"}, 21,
         "/opt/jdk 21", "使用 JDK 21.0.13: /opt/jdk 21"},
        {"Java 21 target, none fits", pomFor(21), std::nullopt, 21, "",
         "没有找到 Java 21 或更高版本的 JDK，使用系统环境中的 Java"},
        {"a pom that names no release", "<project/>", BuildJdk{17, "17.0.15", "/opt/jdk-17"}, 0, "",
         ""},
    };
    for (const Case& c : cases) {
        test::TempDir app;
        test::ScopedEnv inherited("JAVA_HOME", "/inherited/jdk");
        test::ScopedEnv path("PATH", "/usr/bin:/bin");
        std::vector<ProcessSpec> started;
        int asked = 0;
        BuildSetup setup{app / "builds",
                         {"mvn", app / "resources/maven"},
                         [&](const ProcessSpec& spec) {
                             started.push_back(spec);
                             return ProcessResult{"", Error{"exit status 1"}};
                         },
                         diskWorkspaceFiles(),
                         [&](int release) {
                             asked = release;
                             return c.jdk;
                         },
                         nullptr,
                         ""};
        Request req;
        req.method = "POST";
        req.path = "/api/build";
        req.readBody = [&]() -> BodyResult { return body(c.pom); };
        test::LogCapture log;
        test::CapturedResponse out(handleBuild(req, setup));
        EXPECT_EQ(out.status(), 500) << c.what;
        ASSERT_EQ(started.size(), 1u) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        const std::vector<std::string>& env = started[0].env;
        if (c.javaHome.empty()) {
            EXPECT_EQ(valueOf(env, "JAVA_HOME"), "/inherited/jdk") << c.what;
            EXPECT_EQ(valueOf(env, "PATH"), "/usr/bin:/bin") << c.what;
        } else {
            EXPECT_EQ(valueOf(env, "JAVA_HOME"), c.javaHome) << c.what;
            EXPECT_EQ(valueOf(env, "PATH"), c.javaHome + "/bin:/usr/bin:/bin") << c.what;
            EXPECT_EQ(std::count_if(env.begin(), env.end(),
                                    [](const std::string& e) { return e.starts_with("PATH="); }),
                      1)
                << c.what;
        }
        const std::string messages = log.messages();
        if (c.logged.empty())
            EXPECT_EQ(messages.find("JDK"), std::string::npos) << c.what << "\n" << messages;
        else
            EXPECT_NE(messages.find(c.logged + "\n"), std::string::npos) << c.what << "\n"
                                                                         << messages;
    }
}

}  // namespace
}  // namespace qh
