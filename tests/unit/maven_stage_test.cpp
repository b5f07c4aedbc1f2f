#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_service/build_service.h"
#include "build_service/maven_stage.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ScopedEnv;

const std::vector<std::string> kGoals = {"clean", "package", "-DskipTests", "-q"};

std::vector<std::string> plus(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(MavenProcessSpec, CommandForms) {
    struct Case {
        std::string launcher;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"C:\\Tools\\App\\resources\\maven\\bin\\mvn.cmd", "cmd",
         plus({"/c", "C:\\Tools\\App\\resources\\maven\\bin\\mvn.cmd"}, kGoals)},
        {"/opt/app/resources/maven/bin/mvn.cmd", "cmd",
         plus({"/c", "/opt/app/resources/maven/bin/mvn.cmd"}, kGoals)},
        {".cmd", "cmd", plus({"/c", ".cmd"}, kGoals)},  // exactly four bytes
        // The suffix test is byte-exact and case-sensitive.
        {"C:\\App\\resources\\maven\\bin\\mvn.CMD", "C:\\App\\resources\\maven\\bin\\mvn.CMD",
         kGoals},
        {"C:\\App\\resources\\maven\\bin\\mvn.Cmd", "C:\\App\\resources\\maven\\bin\\mvn.Cmd",
         kGoals},
        {"C:\\App\\resources\\maven\\bin\\mvn.bat", "C:\\App\\resources\\maven\\bin\\mvn.bat",
         kGoals},
        {"/opt/app/resources/maven/bin/mvn", "/opt/app/resources/maven/bin/mvn", kGoals},
        {"mvn", "mvn", kGoals},
        {"cmd", "cmd", kGoals},
        {"md", "md", kGoals},
        {"", "", kGoals},
        {"mvn.cmd ", "mvn.cmd ", kGoals},
        {"mvn.cmdx", "mvn.cmdx", kGoals},
    };
    for (const Case& c : cases) {
        ProcessSpec run = mavenProcessSpec({c.launcher, "/opt/maven"}, "/work/builds/Demo");
        EXPECT_EQ(run.program, c.program) << c.launcher;
        EXPECT_EQ(run.args, c.args) << c.launcher;
        EXPECT_EQ(run.workDir, "/work/builds/Demo") << c.launcher;
    }
}

TEST(MavenProcessSpec, EnvironmentIsTheProcesssWithMavenHomeReplaced) {
    ScopedEnv inherited("MAVEN_HOME", "/inherited/maven");
    ScopedEnv marker("QH_MAVEN_STAGE_MARKER", "x=y");
    for (const char* launcher : {"mvn", "/x/mvn.cmd"}) {
        ProcessSpec run = mavenProcessSpec({launcher, "/opt/quill app/resources/maven"}, "/p");
        ASSERT_FALSE(run.env.empty());
        EXPECT_EQ(run.env.back(), "MAVEN_HOME=/opt/quill app/resources/maven");
        EXPECT_EQ(std::count_if(run.env.begin(), run.env.end(),
                                [](const std::string& e) { return e.starts_with("MAVEN_HOME="); }),
                  1);
        std::vector<std::string> others = currentEnvironment();
        std::erase_if(others, [](const std::string& e) { return e.starts_with("MAVEN_HOME="); });
        EXPECT_EQ(std::vector<std::string>(run.env.begin(), run.env.end() - 1), others)
            << "the rest is the process's environment, in its order";
    }
}

// Runs the stage in a scratch installation with a stand-in process runner
// that records what it was asked to start and answers with a given outcome.
class MavenStage : public ::testing::Test {
  protected:
    test::TempDir app;
    std::string project;
    MavenLauncher maven;
    std::vector<ProcessSpec> started;

    void SetUp() override {
        project = app / "builds/Demo";
        maven = {app / "resources/maven/bin/mvn", app / "resources/maven"};
    }
    ProcessRunner answering(std::string output, MaybeError error) {
        return [this, output, error](const ProcessSpec& asked) {
            started.push_back(asked);
            return ProcessResult{output, error};
        };
    }
    // Runs the stage; a failure is answered as the endpoint does.
    std::optional<FailureAnswer> run(const ProcessRunner& runner) {
        std::optional<MavenFailure> failed = runMaven(project, maven, runner);
        if (!failed) return std::nullopt;
        return answerFor(*failed);
    }
};

TEST_F(MavenStage, FailedRunsAnswerWithTheDecodedOutput) {
    struct Case {
        const char* what;
        std::string output;  // the bytes Maven wrote
        std::string error;   // the runner's error text
        std::string body;    // the exact JSON response body
        std::string log;     // the exact log entry, timestamp removed
    } cases[] = {
        {"UTF-8 output is kept", "[ERROR] 编译失败 <Main.java> & more\n", "exit status 1",
         "{\"error\":\"Maven 编译失败: exit status 1\\n[ERROR] 编译失败 \\u003cMain.java\\u003e "
         "\\u0026 more\\n\"}\n",
         "Maven 编译失败: exit status 1, 输出: [ERROR] 编译失败 <Main.java> & more\n"},
        {"GBK output is decoded", "\261\340\322\353\264\355\316\363: Main.java\n", "exit status 2",
         "{\"error\":\"Maven 编译失败: exit status 2\\n编译错误: Main.java\\n\"}\n",
         "Maven 编译失败: exit status 2, 输出: 编译错误: Main.java\n"},
        {"bytes that are neither become U+FFFD", "ok \377", "exit status 1",
         "{\"error\":\"Maven 编译失败: exit status 1\\nok \xEF\xBF\xBD\"}\n",
         "Maven 编译失败: exit status 1, 输出: ok \xEF\xBF\xBD\n"},
        {"no output", "", "exit status 1", "{\"error\":\"Maven 编译失败: exit status 1\\n\"}\n",
         "Maven 编译失败: exit status 1, 输出: \n"},
        {"escapes", "out \"q\"\nerr \\ \t\r\nlast", "exit status 1",
         "{\"error\":\"Maven 编译失败: exit status 1\\nout \\\"q\\\"\\nerr \\\\ \\t\\r\\nlast\"}\n",
         "Maven 编译失败: exit status 1, 输出: out \"q\"\nerr \\ \t\r\nlast\n"},
        {"killed by a signal", "started\n", "signal: killed",
         "{\"error\":\"Maven 编译失败: signal: killed\\nstarted\\n\"}\n",
         "Maven 编译失败: signal: killed, 输出: started\n"},
    };
    for (const Case& c : cases) {
        std::optional<FailureAnswer> answer = run(answering(c.output, Error{c.error}));
        ASSERT_TRUE(answer) << c.what;
        // As the logger writes it: a line feed ends the entry unless it has one.
        std::string logged = answer->logLine;
        if (!logged.ends_with('\n')) logged += '\n';
        EXPECT_EQ(logged, c.log) << c.what;
        test::CapturedResponse out(std::move(answer->response));
        EXPECT_EQ(out.status(), 500) << c.what;
        EXPECT_EQ(out.header("Content-Type"), "application/json") << c.what;
        EXPECT_EQ(out.body(), c.body) << c.what;
    }
}

TEST_F(MavenStage, LauncherRunsInTheWorkspaceWithMavenHome) {
    ScopedEnv inherited("MAVEN_HOME", "/inherited/maven");
    EXPECT_FALSE(run(answering("", std::nullopt)));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, maven.command);
    EXPECT_EQ(started[0].args, kGoals);
    EXPECT_EQ(started[0].workDir, project);
    EXPECT_EQ(started[0].env.back(), "MAVEN_HOME=" + app.path + "/resources/maven");
}

TEST_F(MavenStage, MissingLauncher) {
    test::TempDir emptyPath;
    ScopedEnv path("PATH", emptyPath.path);
    test::makeDirs(project);
    struct Case {
        std::string command;
        std::string error;
    } cases[] = {
        {"mvn", "exec: \"mvn\": executable file not found in $PATH"},
        {app / "resources/maven/bin/mvn",
         "exec: \"" + app.path + "/resources/maven/bin/mvn\": file does not exist"},
    };
    for (const Case& c : cases) {
        maven.command = c.command;
        std::optional<FailureAnswer> answer = run(runProcess);
        ASSERT_TRUE(answer) << c.command;
        test::CapturedResponse out(std::move(answer->response));
        EXPECT_EQ(out.status(), 500);
        std::string quotedError = c.error;  // the error in JSON: each " and \ escaped
        for (size_t i = 0; (i = quotedError.find_first_of("\"\\", i)) != std::string::npos; i += 2)
            quotedError.insert(i, "\\");
        EXPECT_EQ(out.body(), "{\"error\":\"Maven 编译失败: " + quotedError + "\\n\"}\n");
        EXPECT_EQ(answer->logLine, "Maven 编译失败: " + c.error + ", 输出: ");
    }
}

TEST_F(MavenStage, SuccessIsNoFailureAndLogsNothing) {
    test::LogCapture log;
    EXPECT_FALSE(run(answering("[INFO] BUILD SUCCESS\nwarning\n", std::nullopt)));
    EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace qh
