// The resident Maven on Windows against a stand-in java.exe: the Maven run
// of the shipped mvn.cmd goes to it when it speaks the protocol, to the
// process run (a stand-in Maven behind mvn.cmd) whenever it does not, and no
// stand-in outlives the resident Maven or the program's end.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>

#include "build_service/maven_stage.h"
#include "build_service/resident_maven.h"
#include "layout.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

std::string besideTests(const char* name) {
    std::string exe;
    executablePath(exe);
    return joinPath({dirPart(exe), name});
}

void copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    ASSERT_EQ(readWholeFile(from, bytes), std::nullopt) << from;
    ASSERT_EQ(makeDirs(dirPart(to)), std::nullopt);
    ASSERT_EQ(writeWholeFile(to, bytes), std::nullopt);
}

// Whether the process ends within limit (true when it is already gone).
bool endsWithin(DWORD pid, DWORD limitMs) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = ::WaitForSingleObject(h, limitMs) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

// An installation whose resources\maven is a shipped Maven in form (mvn.cmd
// running the stand-in Maven, a classworlds jar, the resident entry point's
// files) in a folder with blanks, parentheses and Chinese, a JDK folder whose
// bin\java.exe is the stand-in java, and a project.
class WindowsResident : public ::testing::Test {
  protected:
    test::TempDir root;
    Layout layout = layoutIn(root.path + "\\Program Files (x86)\\Quillhaven 工具");
    MavenLauncher maven;
    std::string jdk = root.path + "\\jdk";
    std::string project;
    std::optional<test::ScopedEnv> javaHome, pids, mode;
    std::shared_ptr<std::atomic<int>> coldCalls = std::make_shared<std::atomic<int>>(0);

    void SetUp() override {
        const std::string home = layout.mavenHome;
        maven = {home + "\\bin\\mvn.cmd", home};
        copyFile(besideTests(QH_PROCESS_CHILD), home + "\\bin\\helper.exe");
        test::writeFile(maven.command,
                        "@echo off\r\n\"%~dp0helper.exe\" maven %*\r\nexit /b %ERRORLEVEL%\r\n");
        test::writeFile(home + "\\boot\\plexus-classworlds-2.x.jar", "");
        test::writeFile(residentMavenJar(home), "");
        test::writeFile(residentMavenConf(home), "");
        copyFile(besideTests(QH_STANDIN_JAVA), jdk + "\\bin\\java.exe");
        project = layout.buildsDir + "\\Demo";
        test::writeFile(project + "\\src\\main\\java\\com\\example\\Main.java", "class Main {}");
        javaHome.emplace("JAVA_HOME", jdk);
        pids.emplace("QH_STANDIN_PIDS", root.path + "\\pids.txt");
    }

    std::shared_ptr<ResidentMaven> resident() {
        ResidentMavenSettings s;
        s.startLimit = 10s;
        s.silenceLimit = 3s;
        auto calls = coldCalls;
        return makeResidentMaven(maven, s, [calls](const ProcessSpec& spec) {
            ++*calls;
            return runProcess(spec);
        });
    }

    std::vector<DWORD> standIns() const {
        std::vector<DWORD> out;
        std::string path = root.path + "\\pids.txt";
        if (!test::exists(path)) return out;
        for (const std::string& line : test::logLines(test::readFile(path)))
            out.push_back(DWORD(std::stoul(line)));
        return out;
    }
};

TEST_F(WindowsResident, WarmWhenItSpeaksTheProtocolTheProcessRunWhenNot) {
    struct Case {
        const char* mode;
        const char* jar;     // what the build leaves
        const char* reason;  // what the fallback line says ("" for none)
    } cases[] = {
        {"good", "warm jar of Demo", ""},
        {"exit-at-start", "jar of Demo", "Could not find or load main class"},
        {"silent-at-start", "jar of Demo", "启动失败: 10 秒内没有应答"},
        {"killed", "jar of Demo", "进程已退出"},
        {"silent", "jar of Demo", "3 秒内没有应答"},
        {"garbage", "jar of Demo", "无法识别的应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mode.emplace("QH_STANDIN_MODE", c.mode);
        removeAll(root.path + "\\pids.txt");
        removeAll(project + "\\target");
        *coldCalls = 0;
        {
            test::LogCapture log;
            auto r = resident();
            startResidentMaven(r);
            waitForResidentMaven(*r, jdk, 60s);
            ProcessResult run = residentMavenRunner(r)(mavenProcessSpec(maven, project));
            EXPECT_EQ(run.error, std::nullopt) << run.output;
            EXPECT_EQ(test::readFile(project + "\\target\\Demo.jar"), c.jar);
            EXPECT_EQ(*coldCalls, std::string_view(c.reason).empty() ? 0 : 1);
            std::string said = log.messages();
            if (std::string_view(c.reason).empty()) {
                EXPECT_EQ(said.find("常驻 Maven 不可用"), std::string::npos) << said;
            } else {
                EXPECT_NE(said.find(std::string("常驻 Maven 不可用，改用普通方式构建: ")),
                          std::string::npos)
                    << said;
                EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            }
            EXPECT_FALSE(standIns().empty());
        }
        for (DWORD pid : standIns()) EXPECT_TRUE(endsWithin(pid, 10000)) << pid;
    }
}

TEST_F(WindowsResident, TheProgramsEndEndsTheResidentJvm) {
    mode.emplace("QH_STANDIN_MODE", "good");
    auto r = resident();
    startResidentMaven(r);
    long pid = waitForResidentMaven(*r, jdk, 60s);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(endsWithin(DWORD(pid), 200));
    endChildProcesses();
    EXPECT_TRUE(endsWithin(DWORD(pid), 10000));
}

}  // namespace
}  // namespace qh
