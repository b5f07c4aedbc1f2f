#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

#include "build_service/removal.h"
#include "build_service/scaffold.h"
#include "build_service/workspace_stage.h"
#include "layout.h"
#include "test_support.h"

namespace qh {
namespace {

class WorkspaceStage : public ::testing::Test {
  protected:
    test::ScopedLayout savedLayout;
    test::TempDir app;
    void SetUp() override { setAppDir(app.path); }
    BuildRequest request() {
        BuildRequest r;
        r.PluginName = "Demo";
        r.PackageName = "com.example.demo";
        r.MainClass = "Main";
        r.Version = "1.0";
        r.JavaCode = "package com.example.demo;\nclass Main {}\n";
        return r;
    }
    std::string project() { return app / "builds/Demo"; }
    // The workspace laid out for r; a failure fails the test.
    Workspace prepare(const BuildRequest& r) {
        StageResult<Workspace> result = prepareWorkspace(r);
        if (const StageFailure* failed = failureOf(result)) {
            ADD_FAILURE() << failed->logLine;
            return {};
        }
        return std::get<Workspace>(result);
    }
};

int modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(WorkspaceStage, LaysOutTheMavenProject) {
    Workspace ws = prepare(request());
    EXPECT_EQ(ws.projectDir, project());
    EXPECT_EQ(ws.javaSourceDir, project() + "/src/main/java/com/example/demo");
    EXPECT_EQ(ws.projectResourcesDir, project() + "/src/main/resources");
    EXPECT_EQ(test::readFile(ws.javaSourceDir + "/Main.java"), request().JavaCode);
    EXPECT_EQ(test::readFile(project() + "/pom.xml"), getPom(request()));
    EXPECT_EQ(test::readFile(ws.projectResourcesDir + "/plugin.yml"), defaultPluginYml(request()));
    EXPECT_FALSE(test::exists(ws.projectResourcesDir + "/config.yml"));
    EXPECT_EQ(modeOf(ws.javaSourceDir), 0755);
    EXPECT_EQ(modeOf(ws.javaSourceDir + "/Main.java"), 0644);
}

TEST_F(WorkspaceStage, GivenFilesAreWrittenByteForByte) {
    BuildRequest r = request();
    r.PomXml = "<project>\r\n  <x>&</x>\r\n</project>";
    r.PluginYaml = "   ";  // only blanks still counts as given
    r.ConfigYaml = "greeting: \"你好\"\n";
    r.JavaCode.clear();
    Workspace ws = prepare(r);
    EXPECT_EQ(test::readFile(project() + "/pom.xml"), r.PomXml);
    EXPECT_EQ(test::readFile(ws.projectResourcesDir + "/plugin.yml"), "   ");
    EXPECT_EQ(test::readFile(ws.projectResourcesDir + "/config.yml"), r.ConfigYaml);
    EXPECT_EQ(test::readFile(ws.javaSourceDir + "/Main.java"), "") << "empty source still written";
}

TEST_F(WorkspaceStage, OldWorkspaceIsClearedFirst) {
    test::writeFile(project() + "/target/old.jar", "old");
    test::writeFile(project() + "/src/main/resources/config.yml", "old: 1");
    Workspace ws = prepare(request());
    EXPECT_FALSE(test::exists(project() + "/target"));
    EXPECT_FALSE(test::exists(project() + "/src/main/resources/config.yml"));
}

TEST_F(WorkspaceStage, PackageShapes) {
    struct Case {
        const char* package;
        const char* javaDir;
    } cases[] = {
        {"", "/src/main/java"},
        {".a..b.", "/src/main/java/a/b"},
        {"/etc", "/src/main/java/etc"},
        {"..", "/src/main/java"},
    };
    for (const auto& c : cases) {
        BuildRequest r = request();
        r.PackageName = c.package;
        Workspace ws = prepare(r);
        EXPECT_EQ(ws.javaSourceDir, project() + c.javaDir) << c.package;
        EXPECT_TRUE(test::exists(ws.javaSourceDir + "/Main.java")) << c.package;
    }
}

struct FailureCase {
    const char* name;
    const char* plugin;   // PluginName, or "" for the usual one
    const char* package;  // PackageName, or "" for the usual one
    const char* main;     // MainClass, or "" for the usual one
    bool buildsIsFile;    // a file stands where the builds folder should be
    const char* log;      // start of the log line
    const char* text;     // the response text
};

const std::string kTooLong(300, 'N');  // longer than a file name may be
const std::string kLongPackage = "a." + kTooLong;

class WorkspaceFailure : public WorkspaceStage,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WorkspaceFailure, LogsAndAnswersPlainText500) {
    const auto& c = GetParam();
    BuildRequest r = request();
    if (*c.plugin) r.PluginName = c.plugin;
    if (*c.package) r.PackageName = c.package;
    if (*c.main) r.MainClass = c.main;
    if (c.buildsIsFile)
        test::writeFile(app / "builds", "not a folder");
    else
        test::makeDirs(app / "builds");

    test::LogCapture log;
    test::CapturedResponse out;
    StageResult<Workspace> result = prepareWorkspace(r);
    ASSERT_TRUE(failureOf(result));
    answerFailure(out.response, *failureOf(result));
    EXPECT_EQ(out.status(), 500);
    EXPECT_EQ(out.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(out.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(out.body(), std::string(c.text) + "\n");
    EXPECT_EQ(log.messages().substr(0, std::string_view(c.log).size()), c.log) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkspaceFailure,
    ::testing::Values(FailureCase{"clear", kTooLong.c_str(), "", "", false, "无法清除旧构建目录 ",
                                  "无法清除旧构建目录，请稍后重试"},
                      FailureCase{"project", "", "", "", true,
                                  "创建项目目录失败: ", "无法创建项目目录"},
                      FailureCase{"source", "", kLongPackage.c_str(), "", false,
                                  "创建源码目录失败: ", "无法创建源码目录"},
                      FailureCase{"java", "", "", kTooLong.c_str(), false,
                                  "写入 Java 文件失败: ", "无法写入 Java 源文件"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files may grow to 4 KiB at most while in scope, so that writing a larger
// one fails (with EFBIG rather than the signal that would end the test).
struct SmallFileLimit {
    rlimit saved{};
    struct sigaction savedAction {};
    SmallFileLimit() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &savedAction, nullptr);
    }
};

TEST_F(WorkspaceStage, FailedWritesOfTheProjectFilesAreAnswered) {
    const std::string big(8192, 'x');
    struct Case {
        const char* file;
        std::string pom, yml, config;
    } cases[] = {
        {"pom.xml", big, "", ""},
        {"plugin.yml", "<project/>", big, ""},
        {"config.yml", "<project/>", "name: x", big},
    };
    for (const auto& c : cases) {
        BuildRequest r = request();
        r.PomXml = c.pom;
        r.PluginYaml = c.yml;
        r.ConfigYaml = c.config;
        test::LogCapture log;
        test::CapturedResponse out;
        {
            SmallFileLimit limit;
            StageResult<Workspace> result = prepareWorkspace(r);
            ASSERT_TRUE(failureOf(result)) << c.file;
            answerFailure(out.response, *failureOf(result));
        }
        EXPECT_EQ(out.status(), 500) << c.file;
        EXPECT_EQ(out.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(out.body(), std::string("无法写入 ") + c.file + "\n");
        EXPECT_TRUE(log.messages().starts_with(std::string("写入 ") + c.file + " 失败: "))
            << log.text();
    }
}

TEST_F(WorkspaceStage, WaitsForTheBackgroundRemovalOfTheSameWorkspace) {
    // Many files make the removal take a while.
    for (int i = 0; i < 3000; ++i) test::writeFile(project() + "/junk/f" + std::to_string(i), "x");
    startBackgroundRemoval(project());
    Workspace ws = prepare(request());
    waitForRemoval(project());
    // Had the stage not waited, the removal would have taken the new files.
    EXPECT_TRUE(test::exists(ws.javaSourceDir + "/Main.java"));
    EXPECT_TRUE(test::exists(project() + "/pom.xml"));
    EXPECT_FALSE(test::exists(project() + "/junk"));
}

}  // namespace
}  // namespace qh
