// The Windows process runner against real children: a helper program,
// batch files run through cmd.exe, and the Maven stage's own command.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <thread>

#include "build_service/maven_stage.h"
#include "install_folders.h"
#include "layout.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh {
namespace {

// The helper program, built beside this test program.
std::string child() {
    std::string exe;
    executablePath(exe);
    return joinPath({dirPart(exe), QH_PROCESS_CHILD});
}

ProcessResult runChild(std::vector<std::string> args, std::string workDir = {},
                       std::vector<std::string> env = currentEnvironment()) {
    return runProcess({child(), std::move(args), std::move(workDir), std::move(env)});
}

std::string copyOf(const std::string& from, const std::string& to) {
    std::string bytes;
    EXPECT_EQ(readWholeFile(from, bytes), std::nullopt);
    EXPECT_EQ(makeDirs(dirPart(to)), std::nullopt);
    EXPECT_EQ(writeWholeFile(to, bytes), std::nullopt);
    return to;
}

using test::underWine;

TEST(WindowsProcess, ExitStatuses) {
    // [the child's exit status, the run error's text]: from 65536 up in hexadecimal
    const std::pair<long long, std::string> cases[] = {
        {1, "exit status 1"},
        {2, "exit status 2"},
        {255, "exit status 255"},
        {256, "exit status 256"},
        {9009, "exit status 9009"},
        {65535, "exit status 65535"},
        {65536, "exit status 0x10000"},
        {70000, "exit status 0x11170"},
        {3221225477LL, "exit status 0xc0000005"},
    };
    EXPECT_EQ(runChild({"exit", "0"}).error, std::nullopt);
    for (const auto& [code, text] : cases) {
        ProcessResult r = runChild({"exit", std::to_string(code)});
        EXPECT_EQ(r.error.value_or(Error{"none"}).message, text) << code;
    }
}

TEST(WindowsProcess, OutputAndErrorShareOneCaptureInOrder) {
    ProcessResult r = runChild({"interleave"});
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, "out1\nerr1\nout2\nerr2\nout3\nerr3\n");
}

TEST(WindowsProcess, LargeOutputIsReadWhileTheChildRuns) {
    ProcessResult r = runChild({"big", "3000000"});
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output.size(), 3000000u);
}

TEST(WindowsProcess, OutputBytesAreKeptAsWritten) {
    struct Case {
        const char* what;
        const char* hex;
        std::string bytes;
    } cases[] = {
        {"GBK", "B1E0D2EBCAA7B0DC0D0A", "\xB1\xE0\xD2\xEB\xCA\xA7\xB0\xDC\r\n"},
        {"UTF-8", "E7BC96E8AF91E5A4B1E8B4A50A", "编译失败\n"},
        {"NUL and high bytes", "00FF80", std::string("\0\xFF\x80", 3)},
    };
    for (const Case& c : cases) {
        ProcessResult r = runChild({"hex", c.hex});
        EXPECT_EQ(r.error, std::nullopt) << c.what;
        EXPECT_EQ(r.output, c.bytes) << c.what;
    }
}

TEST(WindowsProcess, StandardInputIsEmpty) {
    ProcessResult r = runChild({"stdin"});
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, "0\n");
}

TEST(WindowsProcess, OnlyThePipeHandlesAreInherited) {
    // An inheritable handle of the parent reaches the child only when named
    // in the child's handle list, which holds the pipe and NUL alone. Wine
    // ignores that list and passes on every inheritable handle.
    if (underWine()) GTEST_SKIP() << "Wine ignores the handle list; checked on Windows";
    test::TempDir dir;
    const std::string file = dir.path + "\\held.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE held = ::CreateFileW(win::widen(file).c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ProcessResult r = runChild({"handle", std::to_string(reinterpret_cast<std::uintptr_t>(held))});
    ::CloseHandle(held);
    EXPECT_EQ(r.error, std::nullopt);
    // The same value may name one of the child's own handles, never this file.
    EXPECT_EQ(r.output.find("held.txt"), std::string::npos) << r.output;
}

TEST(WindowsProcess, ArgumentsArriveAsListed) {
    std::vector<std::string> args = {"plain",         "with space", "",
                                     "quote\"inside", "trailing\\", "back\\\\slashes\\\"",
                                     "中文 参数",     "a&b|c<d>e^f"};
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult r = runChild(all);
    EXPECT_EQ(r.error, std::nullopt);
    std::string want;
    for (const std::string& a : args) want += "[" + a + "]\n";
    EXPECT_EQ(r.output, want);
}

TEST(WindowsProcess, EnvironmentIsTheGivenOneLastEntryWinning) {
    std::vector<std::string> env = {"SystemRoot=C:\\windows", "QH_A=1", "qh_a=2", "QH_B=中文",
                                    "QH_EMPTY="};
    ProcessResult r = runChild({"env", "QH_A", "QH_B", "QH_EMPTY", "QH_C"}, {}, env);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, "QH_A=2\nQH_B=中文\nQH_EMPTY unset\nQH_C unset\n");
}

TEST(WindowsProcess, MavenHomeIsReplacedAndTheRestInherited) {
    test::ScopedEnv inherited("Maven_Home", "C:\\old");
    test::ScopedEnv marker("QH_PROCESS_MARKER", "kept");
    std::vector<std::string> env =
        withVariable(currentEnvironment(), "MAVEN_HOME", "C:\\新\\maven");
    ProcessResult r = runChild({"env", "MAVEN_HOME", "QH_PROCESS_MARKER"}, {}, env);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, "MAVEN_HOME=C:\\新\\maven\nQH_PROCESS_MARKER=kept\n");
}

TEST(WindowsProcess, WorkingFolder) {
    test::TempDir dir;
    const std::string work = dir.path + "\\工作 (1)";
    ASSERT_EQ(makeDirs(work), std::nullopt);
    ProcessResult r = runChild({"cwd"}, work);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, work + "\n");

    const std::string missing = dir.path + "\\missing";
    r = runChild({"cwd"}, missing);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.error->message.starts_with("fork/exec " + child() + ": chdir " + missing + ": "))
        << r.error->message;
}

TEST(WindowsProcess, RunErrorTexts) {
    test::TempDir dir, emptyPath;
    test::ScopedEnv path("PATH", emptyPath.path);
    struct Case {
        std::string program;
        std::string error;
    } cases[] = {
        {"mvn", "exec: \"mvn\": executable file not found in %PATH%"},
        {"nope.exe", "exec: \"nope.exe\": executable file not found in %PATH%"},
        {"C:\\no\\such\\mvn.cmd", "exec: \"C:\\\\no\\\\such\\\\mvn.cmd\": file does not exist"},
        {"", "exec: \"\": executable file not found in %PATH%"},
    };
    for (const Case& c : cases) {
        ProcessResult r = runProcess({c.program, {}, dir.path, currentEnvironment()});
        EXPECT_EQ(r.error.value_or(Error{"none"}).message, c.error) << c.program;
        EXPECT_EQ(r.output, "");
    }
    // A file that is no program: the system's reason, after the path.
    const std::string notProgram = dir.path + "\\data.exe";
    ASSERT_EQ(writeWholeFile(notProgram, "not a program"), std::nullopt);
    ProcessResult r = runProcess({notProgram, {}, dir.path, currentEnvironment()});
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.error->message.starts_with("fork/exec " + notProgram + ": ")) << r.error->message;
    EXPECT_GT(r.error->message.size(), ("fork/exec " + notProgram + ": ").size());
}

TEST(WindowsProcess, BareNamesFollowPathAndPathext) {
    test::TempDir dir;
    const std::string bin = dir.path + "\\工具 bin";
    copyOf(child(), bin + "\\tool.exe");
    ASSERT_EQ(writeWholeFile(bin + "\\tool.cmd", "@echo cmd %*\r\n"), std::nullopt);
    ASSERT_EQ(writeWholeFile(bin + "\\other.bat", "@echo bat %*\r\n"), std::nullopt);
    struct Case {
        const char* what;
        std::string path, pathext, program;
        std::string output;  // "" for a run error
    } cases[] = {
        {"exe first", bin, ".COM;.EXE;.BAT;.CMD", "tool", "[x]\n"},
        {"cmd first", bin, ".CMD;.EXE", "tool", "cmd args x\r\n"},
        {"lower-case list", bin, ".cmd;.exe", "tool", "cmd args x\r\n"},
        {"quoted element", "\"" + bin + "\"", ".EXE", "tool", "[x]\n"},
        {"name with its extension", bin, ".EXE", "tool.cmd", "cmd args x\r\n"},
        {"extension not listed", bin, ".EXE", "other", ""},
        {"relative element skipped", "relative\\bin;" + bin, ".BAT", "other", "bat args x\r\n"},
        {"empty list means the default", bin, "", "other", "bat args x\r\n"},
        {"not on PATH", dir.path, ".EXE;.CMD", "tool", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = withVariable(currentEnvironment(), "PATH", c.path);
        env = withVariable(env, "PATHEXT", c.pathext);
        ProcessResult r = runProcess({c.program, {"args", "x"}, dir.path, env});
        if (c.output.empty()) {
            EXPECT_EQ(r.error.value_or(Error{"none"}).message,
                      "exec: \"" + c.program + "\": executable file not found in %PATH%")
                << c.what;
        } else {
            EXPECT_EQ(r.error, std::nullopt) << c.what;
            EXPECT_EQ(r.output, c.output) << c.what;
        }
    }
}

using test::InstallFolder;
using test::kInstallFolders;
using test::skipped;

// A stand-in Maven launcher: prints its arguments, then has the helper
// program beside it (which writes UTF-8 whatever the console's code page)
// print the folder it runs in and MAVEN_HOME; ends with the status given in
// QH_STATUS.
constexpr const char* kLauncher =
    "@echo off\r\n"
    "echo args=%*\r\n"
    "\"%~dp0helper.exe\" cwd\r\n"
    "\"%~dp0helper.exe\" env MAVEN_HOME\r\n"
    "exit /b %QH_STATUS%\r\n";

// A layout with the stand-in launcher under root\install, and its project folder.
struct LauncherInstall {
    Layout layout;
    MavenLauncher launcher;
    std::string project;
    LauncherInstall(const std::string& root, const char* install, const char* name,
                    const char* script)
        : layout(layoutIn(root + "\\" + install)) {
        const std::string& mavenHome = layout.mavenHome;
        launcher = {mavenHome + "\\bin\\" + name, mavenHome};
        EXPECT_EQ(makeDirs(mavenHome + "\\bin"), std::nullopt);
        EXPECT_EQ(writeWholeFile(launcher.command, script), std::nullopt);
        copyOf(child(), mavenHome + "\\bin\\helper.exe");
        project = layout.buildsDir + "\\Demo";
        EXPECT_EQ(makeDirs(project), std::nullopt);
    }
};

TEST(WindowsProcess, LauncherInAFolderWhoseNameHoldsCmdSyntax) {
    test::TempDir dir;
    for (const InstallFolder& folder : kInstallFolders) {
        if (skipped(folder)) continue;
        const char* install = folder.path;
        for (const char* name : {"mvn.cmd", "mvn.bat"}) {
            LauncherInstall inst(dir.path, install, name, kLauncher);
            for (int status : {0, 3}) {
                test::ScopedEnv code("QH_STATUS", std::to_string(status));
                ProcessResult r = runProcess(mavenProcessSpec(inst.launcher, inst.project));
                const std::string what = std::string(install) + " " + name;
                if (status == 0)
                    EXPECT_EQ(r.error, std::nullopt) << what;
                else
                    EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 3") << what;
                EXPECT_EQ(r.output, "args=clean package -DskipTests -q\r\n" + inst.project +
                                        "\nMAVEN_HOME=" + inst.layout.mavenHome + "\n")
                    << what;
            }
        }
    }
}

TEST(WindowsProcess, TheLaunchersVariableIsAlwaysTheRunnersOwn) {
    // A value the user set for the same name (in any letter case) never
    // decides what runs. The launcher's folder has a "%" in its name, which
    // reaches cmd.exe as it is (the launcher here prints before it uses
    // %~dp0, which Wine's cmd.exe would read again).
    test::TempDir dir;
    const std::string other = dir.path + "\\other.cmd";
    ASSERT_EQ(writeWholeFile(other, "@echo other\r\n"), std::nullopt);
    LauncherInstall inst(dir.path, "50% (x86)\\Quillhaven", "mvn.cmd", kLauncher);
    test::ScopedEnv code("QH_STATUS", "0");
    for (const char* name : {"QH_LAUNCHER", "qh_launcher"}) {
        ProcessSpec run = mavenProcessSpec(inst.launcher, inst.project);
        run.env.push_back(std::string(name) + "=" + other);
        ProcessResult r = runProcess(run);
        EXPECT_EQ(r.error, std::nullopt) << name;
        EXPECT_TRUE(r.output.starts_with("args=clean package -DskipTests -q\r\n")) << r.output;
        // A program that is no batch file gets the environment as given.
        run.program = child();
        run.args = {"env", "QH_LAUNCHER"};
        r = runProcess(run);
        EXPECT_EQ(r.output, "QH_LAUNCHER=" + other + "\n") << name;
    }
}

// A stand-in written the way Maven's own mvn.cmd is: its home from its own
// folder (%~dp0, the trailing backslash stripped with substrings, "..\"
// resolved by for's %%~f), the project folder from %CD%, the Java command
// with its paths quoted and the arguments passed on with %*.
constexpr const char* kMavenLikeLauncher =
    "@REM stand-in for Maven's launcher\r\n"
    "@setlocal\r\n"
    "@echo off\r\n"
    "set ERROR_CODE=0\r\n"
    "set \"MAVEN_HOME=%~dp0\"\r\n"
    ":stripMHome\r\n"
    "if not \"_%MAVEN_HOME:~-1%\"==\"_\\\" goto checkMCmd\r\n"
    "set \"MAVEN_HOME=%MAVEN_HOME:~0,-1%\"\r\n"
    "goto stripMHome\r\n"
    ":checkMCmd\r\n"
    "for %%i in (\"%MAVEN_HOME%\\..\") do set \"MAVEN_HOME=%%~fi\"\r\n"
    "if not exist \"%MAVEN_HOME%\\bin\\helper.exe\" goto error\r\n"
    "set \"EXEC_DIR=%CD%\"\r\n"
    "set \"JAVACMD=%MAVEN_HOME%\\bin\\helper.exe\"\r\n"
    "\"%JAVACMD%\" args %MAVEN_OPTS% \"-Dmaven.home=%MAVEN_HOME%\" "
    "\"-Dmaven.multiModuleProjectDirectory=%EXEC_DIR%\" %*\r\n"
    "if ERRORLEVEL 1 goto error\r\n"
    "goto end\r\n"
    ":error\r\n"
    "set ERROR_CODE=1\r\n"
    ":end\r\n"
    "exit /b %ERROR_CODE%\r\n";

TEST(WindowsProcess, MavenLikeLauncherFindsItsHomeInAnyFolder) {
    test::TempDir dir;
    for (const InstallFolder& folder : kInstallFolders) {
        if (skipped(folder)) continue;
        const char* install = folder.path;
        LauncherInstall inst(dir.path, install, "mvn.cmd", kMavenLikeLauncher);
        ProcessResult r = runProcess(mavenProcessSpec(inst.launcher, inst.project));
        EXPECT_EQ(r.error, std::nullopt) << install;
        EXPECT_EQ(r.output, "[-Dmaven.home=" + inst.layout.mavenHome +
                                "]\n[-Dmaven.multiModuleProjectDirectory=" + inst.project +
                                "]\n[clean]\n[package]\n[-DskipTests]\n[-q]\n")
            << install;
    }
}

TEST(WindowsProcess, ConcurrentRunsKeepTheirOwnOutputs) {
    std::vector<std::thread> threads;
    std::vector<ProcessResult> results(6);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = runChild({"args", std::to_string(i)}); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].error, std::nullopt);
        EXPECT_EQ(results[i].output, "[" + std::to_string(i) + "]\n");
    }
}

}  // namespace
}  // namespace qh
