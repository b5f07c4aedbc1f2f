// quillhaven.exe itself under Wine, started from an install folder whose
// path holds spaces, parentheses and Chinese. Wine has no WebView2 runtime,
// so the window library loads but makes no window: the program takes the
// no-window path, opens the browser (which the test prefix records instead
// of starting one) and shows its message box.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <thread>

#include "paths.h"
#include "platform/exe_path.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPage = "<!doctype html><h1>Quillhaven test page</h1>";
constexpr const char* kSecret = "secret outside the resources";

// The build folder: this program is in <build>\tests\windows.
std::string buildDir() {
    std::string exe;
    executablePath(exe);
    return dirPart(dirPart(dirPart(exe)));
}

std::string copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    EXPECT_EQ(readWholeFile(from, bytes), std::nullopt) << from;
    EXPECT_EQ(makeDirs(dirPart(to)), std::nullopt);
    EXPECT_EQ(writeWholeFile(to, bytes), std::nullopt);
    return to;
}

std::uint16_t portOf(const std::string& log) {
    std::smatch m;
    static const std::regex url(R"(http://localhost:(\d+))");
    return std::regex_search(log, m, url) ? std::uint16_t(std::stoi(m[1])) : 0;
}

// True once the recorded browser was asked for the program's address, or at
// once when the test does not record the browser.
bool browserAsked(std::uint16_t port) {
    const char* record = std::getenv("QH_BROWSER_RECORD");
    if (!record) return true;
    const std::string url = "http://localhost:" + std::to_string(port);
    for (int i = 0; i < 300; ++i) {
        if (test::exists(record) && test::readFile(record).find(url) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// An installation: the executable, the window library, a start page, and
// optionally a stand-in Maven (the helper program behind mvn.cmd).
struct Install {
    test::TempDir root;
    std::string dir;
    explicit Install(bool withMaven = false) {
        dir = root.path + "\\Program Files (x86)\\Quillhaven 工具";
        copyFile(buildDir() + "\\quillhaven.exe", dir + "\\quillhaven.exe");
        copyFile(QH_WEBVIEW_DLL, dir + "\\libwebview.dll");
        test::writeFile(dir + "\\resources\\index.html", kPage);
        test::writeFile(dir + "\\resources\\data.txt", "0123456789");
        test::writeFile(root.path + "\\Program Files (x86)\\secret.txt", kSecret);
        if (withMaven) {
            const std::string bin = dir + "\\resources\\maven\\bin";
            copyFile(buildDir() + "\\tests\\windows\\" QH_PROCESS_CHILD, bin + "\\helper.exe");
            test::writeFile(
                bin + "\\mvn.cmd",
                "@echo off\r\n\"%~dp0helper.exe\" maven %*\r\nexit /b %ERRORLEVEL%\r\n");
        }
    }
    std::string exe() const { return dir + "\\quillhaven.exe"; }
    std::string errPath() const { return root.path + "\\stderr.txt"; }

    // Starts the program; true once it has logged the no-window line.
    bool start(test::Child& app) const {
        test::startChild(app, exe(), {}, {}, errPath());
        return app.waitForErr("无法创建应用窗口", 60s);
    }
};

// The program's message box, once it is up.
HWND findMessageBox(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (HWND box = ::FindWindowW(L"#32770", L"Quillhaven")) return box;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

TEST(WindowsExecutable, StartsWithoutAWindowServesAndEndsWhenTheBoxIsClosed) {
    Install inst;
    test::Child app;
    ASSERT_TRUE(inst.start(app)) << app.err();
    auto log = test::logLines(app.err());
    ASSERT_GE(log.size(), 5u) << app.err();
    EXPECT_EQ(test::logMessage(log[0]), "程序所在目录: " + inst.dir);
    EXPECT_EQ(test::logMessage(log[1]), "内置 Maven 不存在，将使用系统 PATH 中的 mvn");
    EXPECT_EQ(test::logMessage(log[2]), "使用 Maven 命令: mvn");
    // Wine has no WebView2 runtime: the library loads and makes no window.
    EXPECT_EQ(test::logMessage(log[3]),
              "没有应用窗口: 窗口组件没能创建窗口（系统的网页引擎可能没有安装，或无法启动）");
    const std::uint16_t port = portOf(log[4]);
    ASSERT_NE(port, 0) << log[4];
    const std::string url = "http://localhost:" + std::to_string(port);
    EXPECT_EQ(test::logMessage(log[4]), "无法创建应用窗口，请在浏览器中打开 " + url);
    EXPECT_EQ(statPath(inst.dir + "\\builds"), FileKind::Folder);

    // The URL answers while the box is open.
    auto r = test::httpRequest(port, "GET", "/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kPage);

    EXPECT_TRUE(browserAsked(port)) << "no browser was asked for " << url;

    HWND box = findMessageBox(30s);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_FALSE(app.wait(300ms)) << "the program ended while its box was open";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(app.wait(30s));
    EXPECT_EQ(app.exitStatus, 0);
}

// Starts the program with no handles and no console, as a double click
// does, with the environment given ("" entries: the test's own).
struct Detached {
    win::Handle process;
    Detached(const std::string& exe, const std::vector<std::string>& env) {
        std::wstring wexe = win::widen(exe);
        std::wstring line = L"\"" + wexe + L"\"";
        std::wstring block;
        for (const std::string& e : env) {
            block += win::widen(e);
            block += L'\0';
        }
        block += L'\0';
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(::CreateProcessW(wexe.c_str(), line.data(), nullptr, nullptr, FALSE,
                                     DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT,
                                     env.empty() ? nullptr : block.data(), nullptr, &si, &pi));
        process.h = pi.hProcess;
        ::CloseHandle(pi.hThread);
    }
    ~Detached() {
        ::TerminateProcess(process.h, 1);
        ::WaitForSingleObject(process.h, 10000);
    }
};

// The log file's text once it holds the no-window line (or after a minute).
std::string logOnceStarted(const std::string& logPath) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        if (test::exists(logPath)) text = test::readFile(logPath);
        if (text.find("无法创建应用窗口") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    return text;
}

void expectStartLines(const std::string& text, const Install& inst) {
    auto log = test::logLines(text);
    ASSERT_EQ(log.size(), 5u) << text;
    EXPECT_EQ(test::logMessage(log[0]), "程序所在目录: " + inst.dir);
    EXPECT_EQ(test::logMessage(log[1]), "内置 Maven 不存在，将使用系统 PATH 中的 mvn");
    EXPECT_EQ(test::logMessage(log[2]), "使用 Maven 命令: mvn");
    EXPECT_TRUE(test::logMessage(log[3]).starts_with("没有应用窗口: "));
    EXPECT_TRUE(test::logMessage(log[4]).starts_with(
        "无法创建应用窗口，请在浏览器中打开 http://localhost:"));
}

TEST(WindowsExecutable, WithoutStandardErrorTheLogGoesBesideTheProgram) {
    Install inst;
    Detached app(inst.exe(), {});
    expectStartLines(logOnceStarted(inst.dir + "\\quillhaven.log"), inst);
}

TEST(WindowsExecutable, LogGoesUnderLocalAppDataWhenTheProgramsFolderTakesNoLog) {
    // quillhaven.log beside the program cannot be opened for writing: a
    // folder has the name (Wine honours neither a read-only folder, which
    // Windows ignores for new files anyway, nor access lists).
    Install inst;
    ASSERT_EQ(makeDirs(inst.dir + "\\quillhaven.log"), std::nullopt);
    test::TempDir local;
    const std::string localAppData = local.path + "\\用户 (本地)";
    ASSERT_EQ(makeDirs(localAppData), std::nullopt);
    std::vector<std::string> env = currentEnvironment();
    std::erase_if(env, [](const std::string& e) {
        return ::CompareStringOrdinal(win::widen(e.substr(0, 13)).c_str(), -1, L"LOCALAPPDATA=", -1,
                                      TRUE) == CSTR_EQUAL;
    });
    env.push_back("LOCALAPPDATA=" + localAppData);
    Detached app(inst.exe(), env);
    // The Quillhaven folder under it is made by the program.
    expectStartLines(logOnceStarted(localAppData + "\\Quillhaven\\quillhaven.log"), inst);
    EXPECT_EQ(statPath(inst.dir + "\\quillhaven.log"), FileKind::Folder);
}

TEST(WindowsExecutable, BundledLauncherIsChosenAndLogged) {
    Install inst(true);
    test::Child app;
    ASSERT_TRUE(inst.start(app)) << app.err();
    auto log = test::logLines(app.err());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(test::logMessage(log[1]),
              "使用 Maven 命令: " + inst.dir + "\\resources\\maven\\bin\\mvn.cmd");
}

TEST(WindowsExecutable, AMissingWindowLibraryIsNamed) {
    Install inst;
    const std::string library = inst.dir + "\\libwebview.dll";
    ASSERT_EQ(removeAll(library), std::nullopt);
    test::Child app;
    ASSERT_TRUE(inst.start(app)) << app.err();
    auto log = test::logLines(app.err());
    ASSERT_GE(log.size(), 5u) << app.err();
    // the path, then the system's own words for a file that is not there
    const std::string reason = test::logMessage(log[3]);
    const std::string named = "没有应用窗口: 无法加载窗口组件 " + library + ": ";
    EXPECT_TRUE(reason.starts_with(named)) << reason;
    EXPECT_GT(reason.size(), named.size()) << reason;
    EXPECT_TRUE(test::logMessage(log[4]).starts_with("无法创建应用窗口，请在浏览器中打开 "));
}

// Whether the process ends within limit (true when it is already gone).
bool endsWithin(DWORD pid, DWORD limitMs) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = ::WaitForSingleObject(h, limitMs) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

TEST(WindowsExecutable, ResidentMavenBuildsAndEndsWithTheProgram) {
    // The program's end, closed by its box or ended abruptly.
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "box closed" : "process ended");
        Install inst(true);
        const std::string home = inst.dir + "\\resources\\maven";
        test::writeFile(home + "\\boot\\plexus-classworlds-2.x.jar", "");
        test::writeFile(home + "\\quillhaven\\resident-maven.jar", "");
        test::writeFile(home + "\\quillhaven\\resident.conf", "");
        const std::string jdk = inst.root.path + "\\jdk";
        copyFile(buildDir() + "\\tests\\windows\\" QH_STANDIN_JAVA, jdk + "\\bin\\java.exe");
        const std::string pids = inst.root.path + "\\pids.txt";
        test::Child app;
        test::startChild(app, inst.exe(),
                         {"JAVA_HOME=" + jdk, "QH_STANDIN_MODE=good", "QH_STANDIN_PIDS=" + pids},
                         {}, inst.errPath());
        ASSERT_TRUE(app.waitForErr("常驻 Maven 已就绪", 60s)) << app.err();
        ASSERT_TRUE(test::exists(pids));
        const DWORD jvm = DWORD(std::stoul(test::readFile(pids)));
        EXPECT_FALSE(endsWithin(jvm, 100));

        if (closed) {
            auto built = test::httpRequest(
                portOf(app.err()), "POST", "/api/build", {},
                "{\"pluginName\":\"Demo\",\"packageName\":\"com.example\",\"mainClass\":"
                "\"Main\",\"version\":\"1.0\",\"javaCode\":\"class Main {}\"}");
            EXPECT_EQ(built.status, 200) << built.body;
            EXPECT_EQ(built.body, "warm jar of Demo");
            HWND box = findMessageBox(30s);
            ASSERT_NE(box, nullptr) << "no message box";
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        } else {
            app.signal(9);
        }
        ASSERT_TRUE(app.wait(30s));
        EXPECT_TRUE(endsWithin(jvm, 10000)) << "the resident JVM outlived the program";
        EXPECT_EQ(test::readFile(pids), std::to_string(jvm) + "\n") << "it was started again";
    }
}

class WindowsExecutableServing : public ::testing::Test {
  protected:
    static inline Install* inst = nullptr;
    static inline test::Child* app = nullptr;
    static inline std::uint16_t port = 0;

    static void SetUpTestSuite() {
        inst = new Install(true);
        app = new test::Child;
        ASSERT_TRUE(inst->start(*app)) << app->err();
        port = portOf(app->err());
    }
    static void TearDownTestSuite() {
        delete app;
        delete inst;
    }
    static std::string body(const std::string& code) {
        return "{\"pluginName\":\"Demo\",\"packageName\":\"com.example\",\"mainClass\":\"Main\","
               "\"version\":\"1.0\",\"javaCode\":\"" +
               code + "\"}";
    }
};

TEST_F(WindowsExecutableServing, RangesAndConditionals) {
    auto whole = test::httpRequest(port, "GET", "/data.txt");
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    const std::string lastModified = whole.header("Last-Modified");
    EXPECT_FALSE(lastModified.empty());

    struct Case {
        HeaderList headers;
        int status;
        std::string body;
    } cases[] = {
        {{{"Range", "bytes=2-5"}}, 206, "2345"},
        {{{"Range", "bytes=-3"}}, 206, "789"},
        {{{"Range", "bytes=20-"}}, 416, ""},
        {{{"If-Modified-Since", lastModified}}, 304, ""},
        {{{"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 412, ""},
        {{{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200, "0123456789"},
    };
    for (const Case& c : cases) {
        auto r = test::httpRequest(port, "GET", "/data.txt", c.headers);
        EXPECT_EQ(r.status, c.status) << c.headers[0].first << ": " << c.headers[0].second;
        if (c.status != 416) {
            EXPECT_EQ(r.body, c.body) << c.headers[0].first;
        }
    }
}

TEST_F(WindowsExecutableServing, HostilePathsNeverLeaveTheResources) {
    const std::string targets[] = {
        "/../secret.txt",
        "/..%5csecret.txt",
        "/%5c..%5csecret.txt",
        "/..\\secret.txt",
        "/C:/Windows/win.ini",
        "/C:%5cWindows%5cwin.ini",
        "/c%3a/windows/win.ini",
        "/data.txt::$DATA",
        "/data.txt:stream",
        "/data.txt%3a%3a$DATA",
        "/CON",
        "/con.txt",
        "/AUX/secret.txt",
        "/NUL",
        "/COM1",
        "/LPT1.txt",
        "/%5c%5c.%5cNUL",
        "//./NUL",
        "/%5c%5c?%5cC:%5cwindows%5cwin.ini",
        "/..%2f..%2fsecret.txt",
        "/data.txt.",
    };
    for (const std::string& target : targets) {
        auto r = test::rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: localhost:" +
                                            std::to_string(port) + "\r\nConnection: close\r\n\r\n");
        EXPECT_NE(r.status, 0) << target;
        EXPECT_NE(r.status, 200) << target;
        EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target;
        EXPECT_EQ(r.body.find("[fonts]"), std::string::npos) << target;
    }
}

TEST_F(WindowsExecutableServing, HostAndOriginChecks) {
    auto wrongHost =
        test::rawRequest(port, "GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(wrongHost.status, 403);
    auto foreign = test::httpRequest(port, "POST", "/api/build",
                                     {{"Origin", "http://evil.example"}}, body("class Main {}"));
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.body, "Forbidden\n");
}

TEST_F(WindowsExecutableServing, BuildsDeliverTheJarOrMavensOutput) {
    auto ok = test::httpRequest(port, "POST", "/api/build", {}, body("class Main {}"));
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.body, "jar of Demo");
    EXPECT_EQ(ok.header("Content-Disposition"), "attachment; filename=\"Demo.jar\"");

    for (const char* marker : {"FAIL_GBK", "FAIL_UTF8"}) {
        auto failed = test::httpRequest(port, "POST", "/api/build", {},
                                        body(std::string("class Main { ") + marker + " }"));
        EXPECT_EQ(failed.status, 500) << marker;
        EXPECT_EQ(failed.header("Content-Type"), "application/json") << marker;
        EXPECT_EQ(
            failed.body,
            "{\"error\":\"Maven 编译失败: exit status 1\\n[ERROR] Main.java:[3,1] 找不到符号" +
                std::string(std::string_view(marker) == "FAIL_GBK" ? "\\r" : "") + "\\n\"}\n")
            << marker;
    }
}

}  // namespace
}  // namespace qh
