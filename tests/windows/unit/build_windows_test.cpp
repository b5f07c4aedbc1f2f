// The build service's stages with Windows paths and run-error texts.
#include <gtest/gtest.h>

#include "build_service/build_service.h"
#include "build_service/delivery_stage.h"
#include "build_service/error_response.h"
#include "build_service/maven_stage.h"
#include "layout.h"
#include "log.h"
#include "test_support.h"

namespace qh {
namespace {

TEST(WindowsDelivery, JarPathUsesBackslashes) {
    test::TempDir dir;
    const std::string project = dir.path + "\\构建 (1)";
    for (const char* name : {"demo-sources.jar", "demo.jar"})
        test::writeFile(project + "\\target\\" + name, "jar");
    std::optional<std::string> found = findJar(project);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, project + "\\target\\demo.jar");
}

TEST(WindowsMavenStage, MavenHomeIsTheBundledFolder) {
    const Layout layout = layoutIn("C:\\Program Files (x86)\\Quillhaven");
    test::ScopedEnv inherited("maven_home", "C:\\old\\maven");  // any letter case is the same name
    ProcessSpec run = mavenProcessSpec({"mvn", layout.mavenHome}, "C:\\p");
    EXPECT_EQ(run.env.back(), "MAVEN_HOME=C:\\Program Files (x86)\\Quillhaven\\resources\\maven");
    for (size_t i = 0; i + 1 < run.env.size(); ++i)
        EXPECT_FALSE(run.env[i].starts_with("maven_home=") || run.env[i].starts_with("MAVEN_HOME="))
            << run.env[i];
}

TEST(WindowsMavenStage, MissingLauncherTexts) {
    test::TempDir app, emptyPath;
    test::ScopedEnv path("PATH", emptyPath.path);
    const Layout layout = layoutIn(app.path);
    const std::string project = app.path + "\\builds\\Demo";
    test::makeDirs(project);

    // No launcher on PATH: the run error names %PATH%.
    std::optional<MavenFailure> failed = runMaven(project, {"mvn", layout.mavenHome}, runProcess);
    ASSERT_TRUE(failed.has_value());
    const std::string error = "exec: \"mvn\": executable file not found in %PATH%";
    FailureAnswer answer = answerFor(*failed);
    test::CapturedResponse out(std::move(answer.response));
    EXPECT_EQ(out.status(), 500);
    EXPECT_EQ(out.body(), "{\"error\":" + jsonQuote("Maven 编译失败: " + error + "\n") + "}\n");
    EXPECT_EQ(answer.logLine, "Maven 编译失败: " + error + ", 输出: ");

    // A bundled mvn.cmd gone after start-up: cmd.exe itself is found without
    // PATH, fails (9009, "not recognized") and says why.
    failed = runMaven(project, {app.path + "\\resources\\maven\\bin\\mvn.cmd", layout.mavenHome},
                      runProcess);
    ASSERT_TRUE(failed.has_value());
    const std::string message = "Maven 编译失败: " + failed->error.message + "\n" + failed->output;
    const std::string head = "Maven 编译失败: exit status ";
    EXPECT_TRUE(message.starts_with(head)) << message;
    EXPECT_FALSE(message.starts_with(head + "0")) << message;
    EXPECT_NE(message.find("mvn.cmd"), std::string::npos)
        << "cmd.exe's own message follows: " << message;
}

}  // namespace
}  // namespace qh
