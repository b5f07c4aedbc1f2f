#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include "build_service/build_service.h"
#include "build_service/removal.h"
#include "build_service/scaffold.h"
#include "build_service/workspace_stage.h"
#include "test_support.h"

namespace qh {
namespace {

class WorkspaceStage : public ::testing::Test {
  protected:
    test::TempDir app;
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
    std::variant<Workspace, WorkspaceFailure> run(const BuildRequest& r) {
        return prepareWorkspace(app / "builds", r, diskWorkspaceFiles());
    }
    Workspace prepare(const BuildRequest& r) {
        auto result = run(r);
        if (const auto* failed = std::get_if<WorkspaceFailure>(&result)) {
            ADD_FAILURE() << answerFor(*failed).logLine;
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

class WorkspaceFailures : public WorkspaceStage,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WorkspaceFailures, LogsAndAnswersPlainText500) {
    const auto& c = GetParam();
    BuildRequest r = request();
    if (*c.plugin) r.PluginName = c.plugin;
    if (*c.package) r.PackageName = c.package;
    if (*c.main) r.MainClass = c.main;
    if (c.buildsIsFile)
        test::writeFile(app / "builds", "not a folder");
    else
        test::makeDirs(app / "builds");

    auto result = run(r);
    ASSERT_TRUE(std::holds_alternative<WorkspaceFailure>(result));
    FailureAnswer answer = answerFor(std::get<WorkspaceFailure>(result));
    test::CapturedResponse out(std::move(answer.response));
    EXPECT_EQ(out.status(), 500);
    EXPECT_EQ(out.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(out.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(out.body(), std::string(c.text) + "\n");
    EXPECT_EQ(answer.logLine.substr(0, std::string_view(c.log).size()), c.log) << answer.logLine;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkspaceFailures,
    ::testing::Values(FailureCase{"clear", kTooLong.c_str(), "", "", false, "无法清除旧构建目录 ",
                                  "无法清除旧构建目录，请稍后重试"},
                      FailureCase{"project", "", "", "", true,
                                  "创建项目目录失败: ", "无法创建项目目录"},
                      FailureCase{"source", "", kLongPackage.c_str(), "", false,
                                  "创建源码目录失败: ", "无法创建源码目录"},
                      FailureCase{"java", "", "", kTooLong.c_str(), false,
                                  "写入 Java 文件失败: ", "无法写入 Java 源文件"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a disk: each file operation in turn fails, and the stage stops
// there with the failure of that step, which is answered as the endpoint does.
TEST(WorkspaceStageWithoutDisk, EachFailingOperationEndsTheStageWithItsAnswer) {
    struct Case {
        const char* op;  // the operation that fails: "remove", "mkdir" or "write"
        int nth;         // its nth call fails
        WorkspaceStep step;
        std::string path;  // the step's folder or file
        std::string log;   // the whole log line
        std::string text;  // the response text
    } cases[] = {
        {"remove", 1, WorkspaceStep::ClearOld, "/b/Demo",
         "无法清除旧构建目录 /b/Demo: disk says no，中止本次构建",
         "无法清除旧构建目录，请稍后重试"},
        {"mkdir", 1, WorkspaceStep::ProjectDir, "/b/Demo", "创建项目目录失败: disk says no",
         "无法创建项目目录"},
        {"mkdir", 2, WorkspaceStep::SourceDir, "/b/Demo/src/main/java/com/example/demo",
         "创建源码目录失败: disk says no", "无法创建源码目录"},
        {"mkdir", 3, WorkspaceStep::ResourcesDir, "/b/Demo/src/main/resources",
         "创建资源目录失败: disk says no", "无法创建资源目录"},
        {"write", 1, WorkspaceStep::PomXml, "/b/Demo/pom.xml", "写入 pom.xml 失败: disk says no",
         "无法写入 pom.xml"},
        {"write", 2, WorkspaceStep::PluginYml, "/b/Demo/src/main/resources/plugin.yml",
         "写入 plugin.yml 失败: disk says no", "无法写入 plugin.yml"},
        {"write", 3, WorkspaceStep::ConfigYml, "/b/Demo/src/main/resources/config.yml",
         "写入 config.yml 失败: disk says no", "无法写入 config.yml"},
        {"write", 4, WorkspaceStep::JavaSource, "/b/Demo/src/main/java/com/example/demo/Main.java",
         "写入 Java 文件失败: disk says no", "无法写入 Java 源文件"},
    };
    for (const Case& c : cases) {
        std::map<std::string, int> calls;
        std::vector<std::string> done;  // what the stage did, in order
        auto op = [&](const char* name, const std::string& path) -> MaybeError {
            if (++calls[name] == c.nth && c.op == std::string_view(name))
                return Error{"disk says no"};
            done.push_back(std::string(name) + " " + path);
            return std::nullopt;
        };
        WorkspaceFiles files{
            [&](const std::string& p) { return op("remove", p); },
            [&](const std::string& p) { return op("mkdir", p); },
            [&](const std::string& p, std::string_view) { return op("write", p); },
        };
        BuildRequest r;
        r.PluginName = "Demo";
        r.PackageName = "com.example.demo";
        r.MainClass = "Main";
        r.ConfigYaml = "a: 1\n";
        auto result = prepareWorkspace("/b", r, files);
        ASSERT_TRUE(std::holds_alternative<WorkspaceFailure>(result)) << c.log;
        const WorkspaceFailure& failed = std::get<WorkspaceFailure>(result);
        EXPECT_EQ(failed.step, c.step) << c.log;
        EXPECT_EQ(failed.path, c.path) << c.log;
        // The operations run in a fixed order; none runs after the failing one.
        const size_t before = std::string_view(c.op) == "remove"  ? 0
                              : std::string_view(c.op) == "mkdir" ? size_t(c.nth)
                                                                  : size_t(3 + c.nth);
        EXPECT_EQ(done.size(), before) << c.log;

        FailureAnswer answer = answerFor(failed);
        EXPECT_EQ(answer.logLine, c.log);
        test::CapturedResponse out(std::move(answer.response));
        EXPECT_EQ(out.status(), 500) << c.log;
        EXPECT_EQ(out.header("Content-Type"), "text/plain; charset=utf-8") << c.log;
        EXPECT_EQ(out.body(), c.text + "\n") << c.log;
    }
}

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
        std::optional<FailureAnswer> answer;
        {
            SmallFileLimit limit;
            auto result = run(r);
            ASSERT_TRUE(std::holds_alternative<WorkspaceFailure>(result)) << c.file;
            answer = answerFor(std::get<WorkspaceFailure>(result));
        }
        test::CapturedResponse out(std::move(answer->response));
        EXPECT_EQ(out.status(), 500) << c.file;
        EXPECT_EQ(out.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(out.body(), std::string("无法写入 ") + c.file + "\n");
        EXPECT_TRUE(answer->logLine.starts_with(std::string("写入 ") + c.file + " 失败: "))
            << answer->logLine;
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
