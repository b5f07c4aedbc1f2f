// The build service's stages with Windows paths and run-error texts.
#include <gtest/gtest.h>

#include "build_service/delivery_stage.h"
#include "build_service/maven_stage.h"
#include "build_service/stage_result.h"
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
    StageResult<std::string> found = findJar(project);
    ASSERT_FALSE(failureOf(found)) << failureOf(found)->logLine;
    EXPECT_EQ(std::get<std::string>(found), project + "\\target\\demo.jar");
}

TEST(WindowsMavenStage, MavenHomeIsTheBundledFolder) {
    test::ScopedLayout saved;
    setAppDir("C:\\Program Files (x86)\\Quillhaven");
    test::ScopedEnv inherited("maven_home", "C:\\old\\maven");  // any letter case is the same name
    ProcessSpec run = mavenProcessSpec("mvn", "C:\\p");
    EXPECT_EQ(run.env.back(), "MAVEN_HOME=C:\\Program Files (x86)\\Quillhaven\\resources\\maven");
    for (size_t i = 0; i + 1 < run.env.size(); ++i)
        EXPECT_FALSE(run.env[i].starts_with("maven_home=") || run.env[i].starts_with("MAVEN_HOME="))
            << run.env[i];
}

TEST(WindowsMavenStage, MissingLauncherTexts) {
    test::ScopedLayout saved;
    test::TempDir app, emptyPath;
    test::ScopedEnv path("PATH", emptyPath.path);
    setAppDir(app.path);
    const std::string project = app.path + "\\builds\\Demo";
    test::makeDirs(project);

    // No launcher on PATH: the run error names %PATH%.
    mavenCommand = "mvn";
    std::optional<StageFailure> failed = runMaven(project, runProcess);
    ASSERT_TRUE(failed.has_value());
    const std::string error = "exec: \"mvn\": executable file not found in %PATH%";
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->message, "Maven 编译失败: " + error + "\n");
    EXPECT_EQ(failed->logLine, "Maven 编译失败: " + error + ", 输出: ");

    // A bundled mvn.cmd gone after start-up: cmd.exe itself is found without
    // PATH, fails (9009, "not recognized") and says why.
    mavenCommand = app.path + "\\resources\\maven\\bin\\mvn.cmd";
    failed = runMaven(project, runProcess);
    ASSERT_TRUE(failed.has_value());
    const std::string head = "Maven 编译失败: exit status ";
    EXPECT_TRUE(failed->message.starts_with(head)) << failed->message;
    EXPECT_FALSE(failed->message.starts_with(head + "0")) << failed->message;
    EXPECT_NE(failed->message.find("mvn.cmd"), std::string::npos)
        << "cmd.exe's own message follows: " << failed->message;
}

}  // namespace
}  // namespace qh
