// The real executable, started from an install folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <thread>

#include "maven_fixture.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;background:#1e90ff\">"
    "<h1>Quillhaven test page</h1></body></html>";

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};

// What the log says when the window library was loaded but made no window.
constexpr const char* kNoWindowFromLibrary =
    "窗口组件没能创建窗口（系统的网页引擎可能没有安装，或无法启动）";

// An install folder: the executable, the window library, the window's icon
// and a start page.
struct InstallFolder {
    test::TempDir dir;
    explicit InstallFolder(bool withResources = true) {
        fs::copy_file(QH_BINARY_DIR "/quillhaven", dir / "quillhaven");
        fs::create_directories(dir / "icons/hicolor/256x256/apps");
        fs::copy_file(QH_SOURCE_DIR "/assets/quillhaven.png",
                      dir / "icons/hicolor/256x256/apps/quillhaven.png");
        std::string lib = QH_SOURCE_DIR "/node_modules/webview-bun/build/libwebview-x64.so";
        if (fs::exists(lib)) fs::copy_file(lib, dir / "libwebview.so");
        if (withResources) test::writeFile(dir / "resources/index.html", kPage);
    }
    std::string exe() const { return dir / "quillhaven"; }

    // Starts the executable without a display; true once it has said so.
    bool startHeadless(test::Child& app) const {
        test::startChild(app, exe(), {}, kNoDisplay, dir / "stderr.txt");
        return app.waitForErr("无法创建应用窗口", 20s);
    }
};

std::uint16_t portOf(const std::string& url) {
    return std::uint16_t(std::stoi(url.substr(url.rfind(':') + 1)));
}

TEST(Executable, HeadlessStartServesAndEndsOnSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        InstallFolder inst;
        test::Child app;
        ASSERT_TRUE(inst.startHeadless(app)) << app.err();

        auto log = test::logLines(app.err());
        ASSERT_EQ(log.size(), 5u) << app.err();
        EXPECT_EQ(test::logMessage(log[0]), "程序所在目录: " + inst.dir.path);
        EXPECT_EQ(test::logMessage(log[1]), "内置 Maven 不存在，将使用系统 PATH 中的 mvn");
        EXPECT_EQ(test::logMessage(log[2]), "使用 Maven 命令: mvn");
        EXPECT_EQ(test::logMessage(log[3]),
                  "没有应用窗口: 没有图形桌面（环境变量 DISPLAY 和 WAYLAND_DISPLAY 都没有设置）");
        std::smatch m;
        std::string last = test::logMessage(log[4]);
        ASSERT_TRUE(std::regex_match(
            last, m, std::regex(R"(无法创建应用窗口，请在浏览器中打开 (http://localhost:\d+))")))
            << last;

        struct stat st {};
        ASSERT_EQ(::stat((inst.dir / "builds").c_str(), &st), 0) << "builds/ is created";
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        ASSERT_EQ(::stat((inst.dir / "projects").c_str(), &st), 0) << "projects/ is created";
        EXPECT_TRUE(S_ISDIR(st.st_mode));

        auto reply = test::httpRequest(portOf(m[1].str()), "GET", "/");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, kPage);

        app.signal(sig);
        ASSERT_TRUE(app.wait(10s));
        EXPECT_EQ(app.exitStatus, 0) << "signal " << sig;
    }
}

// The download libraries, with the TLS, Kerberos, LDAP and ICU libraries they
// bring, are opened by the first download or digest, not by the start: an
// idle program has none of them mapped.
TEST(Executable, AnIdleProgramHasNoDownloadLibrariesLoaded) {
    InstallFolder inst;
    test::Child app;
    ASSERT_TRUE(inst.startHeadless(app)) << app.err();
    auto reply = test::httpRequest(portOf(app.err().substr(app.err().rfind("http://"))), "GET",
                                   "/api/toolchains");
    EXPECT_EQ(reply.status, 200) << reply.body;
    const std::string maps = test::readFile("/proc/" + std::to_string(app.pid) + "/maps");
    ASSERT_NE(maps.find("libstdc++"), std::string::npos) << "the maps could not be read";
    for (const char* lib : {"libcurl", "libarchive", "libcrypto", "libssl", "libgnutls"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " is loaded";
}

// The port of a headless start, from its last log line.
std::uint16_t headlessPort(const test::Child& app) {
    std::smatch m;
    std::string text = app.err();
    if (!std::regex_search(text, m, std::regex(R"(请在浏览器中打开 http://localhost:(\d+))")))
        return 0;
    return std::uint16_t(std::stoi(m[1].str()));
}

bool processAlive(int pid) {
    return ::kill(pid, 0) == 0;
}

// A bundled launcher that acts like Maven: for a source holding SLOW it
// records its pid and keeps clearing and writing target/ by its full path
// until it is stopped, as a slow build would; otherwise it leaves target/NAME.jar holding the
// source.
constexpr const char* kWorkspaceMaven = R"(#!/bin/sh
name=$(sed -n 's:.*<finalName>\(.*\)</finalName>.*:\1:p' pom.xml)
if grep -q SLOW src/main/java/Main.java; then
  echo $$ > "$QH_TEST_MARKERS/launcher.pid"
  here=$PWD
  while :; do rm -rf "$here/target"; mkdir -p "$here/target"; echo stray > "$here/target/$name.jar"; sleep 0.02; done
fi
mkdir -p target
cat src/main/java/Main.java > "target/$name.jar"
)";

TEST(Executable, MavenDoesNotOutliveTheProgram) {
    for (int sig : {SIGTERM, SIGKILL}) {
        InstallFolder inst;
        test::writeFile(inst.dir / "resources/maven/bin/mvn", kWorkspaceMaven);
        ::chmod((inst.dir / "resources/maven/bin/mvn").c_str(), 0755);
        const std::vector<std::string> env = {"QH_TEST_MARKERS=" + inst.dir.path};
        auto build = [](const std::string& code) {
            return "{\"pluginName\":\"Same\",\"packageName\":\"\",\"mainClass\":\"Main\","
                   "\"javaCode\":\"" +
                   code + "\"}";
        };

        // A build still running when the program ends.
        {
            test::Child first;
            test::startChild(first, inst.exe(), env, kNoDisplay, inst.dir / "stderr1.txt");
            ASSERT_TRUE(first.waitForErr("无法创建应用窗口", 20s)) << first.err();
            std::uint16_t port = headlessPort(first);
            auto pending = std::async(std::launch::async, [&] {
                return test::httpRequest(port, "POST", "/api/build", {}, build("SLOW"));
            });
            for (int i = 0; i < 500 && !fs::exists(inst.dir / "launcher.pid"); ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(fs::exists(inst.dir / "launcher.pid"));
            std::this_thread::sleep_for(100ms);
            int launcher = std::stoi(test::readFile(inst.dir / "launcher.pid"));
            ASSERT_TRUE(processAlive(launcher));

            first.signal(sig);
            ASSERT_TRUE(first.wait(10s));
            pending.wait();
            bool ended = false;
            for (int i = 0; i < 200 && !ended; ++i) {
                ended = !processAlive(launcher);
                if (!ended) std::this_thread::sleep_for(10ms);
            }
            EXPECT_TRUE(ended) << "the launcher outlived the program (signal " << sig << ")";
            if (!ended) ::kill(launcher, SIGKILL);
        }

        // The next start builds the same plugin undisturbed.
        test::Child second;
        test::startChild(second, inst.exe(), env, kNoDisplay, inst.dir / "stderr2.txt");
        ASSERT_TRUE(second.waitForErr("无法创建应用窗口", 20s)) << second.err();
        for (int i = 0; i < 5; ++i) {
            std::string code = "class Main { int round = " + std::to_string(i) + "; }";
            auto r = test::httpRequest(headlessPort(second), "POST", "/api/build", {}, build(code));
            ASSERT_EQ(r.status, 200) << "signal " << sig << ", round " << i << ": " << r.body;
            EXPECT_EQ(r.body, code);
        }
    }
}

TEST(Executable, BundledLauncherIsChosenAndLogged) {
    InstallFolder inst;
    test::writeFile(inst.dir / "resources/maven/bin/mvn", "#!/bin/sh\n");
    test::Child app;
    ASSERT_TRUE(inst.startHeadless(app)) << app.err();
    auto log = test::logLines(app.err());
    ASSERT_EQ(log.size(), 4u) << app.err();
    EXPECT_EQ(test::logMessage(log[1]),
              "使用 Maven 命令: " + inst.dir.path + "/resources/maven/bin/mvn");
}

TEST(Executable, MissingResourcesStillStartsAndAnswers404) {
    InstallFolder inst(false);
    test::Child app;
    ASSERT_TRUE(inst.startHeadless(app)) << app.err();
    std::string url = app.err().substr(app.err().rfind("http://"));
    auto reply = test::httpRequest(portOf(url), "GET", "/");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "404 page not found\n");
}

TEST(Executable, BuildsFolderThatCannotBeCreatedIsNoObstacle) {
    InstallFolder inst;
    test::writeFile(inst.dir / "builds", "a file in the way");
    test::Child app;
    ASSERT_TRUE(inst.startHeadless(app)) << app.err();
    EXPECT_EQ(test::logLines(app.err()).size(), 5u) << "no extra log line: " << app.err();
}

// With a desktop named, the window can still fail: for want of its library,
// or because the library cannot reach the desktop. The log says which,
// naming the file, before it gives the address.
TEST(Executable, WhyThereIsNoWindowIsLogged) {
    enum class Library { Missing, Text, Real };
    struct Case {
        const char* what;
        Library library;
        const char* because;  // what the reason says after its start
    };
    const Case cases[] = {
        {"no library", Library::Missing, "No such file or directory"},
        {"a text file in its place", Library::Text, "invalid ELF header"},
        {"a desktop that does not answer", Library::Real, kNoWindowFromLibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallFolder inst;
        // (the last case: the others have run)
        if (c.library == Library::Real && !fs::exists(inst.dir / "libwebview.so"))
            GTEST_SKIP() << "webview library not installed";
        if (c.library != Library::Real) fs::remove(inst.dir / "libwebview.so");
        if (c.library == Library::Text)
            test::writeFile(inst.dir / "libwebview.so",
                            "a text file where the window library should be, longer than the "
                            "header of a real one\n");
        test::Child app;
        // A display that is named but never answers: no Xvfb or X server has it.
        test::startChild(app, inst.exe(), {"DISPLAY=:97"}, {"WAYLAND_DISPLAY"},
                         inst.dir / "stderr.txt");
        ASSERT_TRUE(app.waitForErr("无法创建应用窗口", 30s)) << app.err();
        auto log = test::logLines(app.err());
        ASSERT_GE(log.size(), 5u) << app.err();
        // a library that does not load is named by its path
        const std::string start =
            c.library == Library::Real
                ? "没有应用窗口: " + std::string(c.because)
                : "没有应用窗口: 无法加载窗口组件: " + inst.dir.path + "/libwebview.so";
        const std::string reason = test::logMessage(log[3]);
        EXPECT_TRUE(reason.starts_with(start)) << reason;
        EXPECT_NE(reason.find(c.because), std::string::npos) << reason;
        EXPECT_TRUE(test::logMessage(log[4]).starts_with("无法创建应用窗口，请在浏览器中打开 "))
            << app.err();
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(10s));
        EXPECT_EQ(app.exitStatus, 0);
    }
}

// Ids of the running processes whose command line holds needle.
std::vector<int> processesWith(const std::string& needle) {
    std::vector<int> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(needle) != std::string::npos) pids.push_back(std::stoi(name));
    }
    return pids;
}

// Whether a process runs (a zombie does not).
bool running(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(Executable, ResidentMavenServesBuildsAndEndsWithTheProgram) {
    const test::OfflineMaven& m = test::offlineMaven();
    if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
    ASSERT_EQ(m.setupError, "");
    if (!fs::exists(QH_BINARY_DIR "/resources/maven/quillhaven/resident-maven.jar"))
        GTEST_SKIP() << "the resident entry point was not built (no JDK at build time)";
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        InstallFolder inst;
        ASSERT_NE(test::layShippedMaven(m, inst.dir / "resources/maven"), "");
        test::Child app;
        ASSERT_TRUE(inst.startHeadless(app)) << app.err();
        // Started in the background and warmed up, without a build asking for it.
        ASSERT_TRUE(app.waitForErr("常驻 Maven 已就绪", 180s)) << app.err();
        std::vector<int> jvms = processesWith(
            "-Dclassworlds.conf=" + inst.dir / "resources/maven/quillhaven/resident.conf");
        ASSERT_EQ(jvms.size(), 1u);

        if (sig == SIGTERM) {
            std::string body =
                "{\"pluginName\":\"Warm\",\"packageName\":\"com.example.warm\","
                "\"mainClass\":\"Warm\",\"version\":\"1.0.0\",\"javaCode\":\"package "
                "com.example.warm; public class "
                "Warm extends org.bukkit.plugin.java.JavaPlugin {}\"}";
            auto reply = test::httpRequest(headlessPort(app), "POST", "/api/build", {}, body);
            EXPECT_EQ(reply.status, 200) << reply.body;
            EXPECT_TRUE(reply.body.starts_with("PK")) << "not a jar";
            EXPECT_EQ(app.err().find("常驻 Maven 不可用"), std::string::npos) << app.err();
        }

        app.signal(sig);
        ASSERT_TRUE(app.wait(10s));
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = !running(jvms[0]);
            if (!ended) std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(ended) << "the resident JVM outlived the program";
        if (!ended) ::kill(jvms[0], SIGKILL);
    }
}

// Runs a command and returns its standard output.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool haveCommand(const std::string& name) {
    return ::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

#ifdef QH_CLOSE_WINDOW
// The executable showing its window on a private X display.
class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveCommand("Xvfb") || !haveCommand("xdotool") || !haveCommand("import"))
            GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
        if (!fs::exists(inst.dir / "libwebview.so"))
            GTEST_SKIP() << "webview library not installed";

        // Xvfb picks a free display number itself and reports it.
        std::string displayFile = inst.dir / "display.txt";
        std::string xvfbCmd = "Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>" +
                              displayFile + " >/dev/null 2>&1 & echo $!";
        xvfbPid = std::stoi(capture(xvfbCmd));
        for (int i = 0; i < 100 && display.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            std::string text = fs::exists(displayFile) ? test::readFile(displayFile) : "";
            if (!text.empty() && text.back() == '\n')
                display = ":" + text.substr(0, text.size() - 1);
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        env = "DISPLAY=" + display + " ";
        // The program is started only once the display answers a client, so
        // that a window it cannot open is the program's fault, not the display's.
        ASSERT_TRUE(displayAnswers()) << "Xvfb's display " << display << " does not answer";
    }

    bool displayAnswers() {
        for (int i = 0; i < 100; ++i) {
            if (::system((env + "xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) == 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // What a test tells when the program showed no window.
    std::string noWindow() {
        return std::string("no window titled Quillhaven (the display ") +
               (displayAnswers() ? "answers" : "does not answer") + ")\n" + app.err();
    }
    void TearDown() override {
        if (xvfbPid > 0) ::kill(xvfbPid, SIGTERM);
    }

    // Starts the executable showing page; the window's id once it is there.
    std::string start(const std::string& page) {
        test::writeFile(inst.dir / "resources/index.html", page);
        std::string window = startOnce();
        // On a loaded machine GTK has been seen, rarely, to give up on a
        // display that answers every other client, before the program
        // could do anything about it. What is tested here is what the
        // program does with a window, so one more start is allowed for
        // that case alone, and said in the output; a second refusal fails.
        if (window.empty() && app.err().find(kNoWindowFromLibrary) != std::string::npos &&
            displayAnswers()) {
            std::cerr << "GTK made no window on an answering display; starting once more:\n"
                      << app.err();
            app.signal(SIGKILL);
            app.wait(10s);
            app.exitStatus = -1;
            window = startOnce();
        }
        return window;
    }

    std::string startOnce() {
        test::startChild(app, inst.exe(), {"DISPLAY=" + display}, {"WAYLAND_DISPLAY"},
                         inst.dir / "stderr.txt");
        std::string window;
        for (int i = 0; i < 300 && window.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            window = capture(env + "xdotool search --name '^Quillhaven$' 2>/dev/null | head -1");
            while (!window.empty() && window.back() == '\n') window.pop_back();
            // The program has given up on the window: no point waiting.
            if (window.empty() && app.err().find("无法创建应用窗口") != std::string::npos) break;
        }
        return window;
    }

    // Waits until the window shows the page's blue background; the colour seen.
    std::string waitForBlue(const std::string& window) {
        std::string shot = inst.dir / "window.png";
        std::string pixel;
        for (int i = 0; i < 300; ++i) {
            capture(env + "import -window " + window + " " + shot + " 2>/dev/null");
            pixel = capture("convert " + shot + " -format '%[hex:p{640,600}]' info: 2>/dev/null");
            if (pixel.find("1E90FF") != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        return pixel;
    }

    // Closes the window the way a window manager does.
    bool close(const std::string& window) {
        return ::system((env + QH_CLOSE_WINDOW " " + window).c_str()) == 0;
    }

    InstallFolder inst;
    test::Child app;
    int xvfbPid = 0;
    std::string display;
    std::string env;
};

TEST_F(Window, ShowsTheStartPageAndClosingEndsTheProcess) {
    std::string window = start(kPage);
    ASSERT_FALSE(window.empty()) << noWindow();
    EXPECT_EQ(app.err().find("无法创建应用窗口"), std::string::npos);

    // The window can be found a moment before the toolkit has given it its size.
    std::string geometry;
    for (int i = 0; i < 100; ++i) {
        geometry = capture(env + "xdotool getwindowgeometry " + window);
        if (geometry.find("Geometry: 1280x800") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(geometry.find("Geometry: 1280x800"), std::string::npos) << geometry;

    // The window carries the application icon: GTK hands the window manager
    // its pixels as _NET_WM_ICON, which a window without one lacks.
    if (haveCommand("xprop")) {
        std::string icon = capture(env + "xprop -id " + window + " _NET_WM_ICON");
        EXPECT_TRUE(icon.starts_with("_NET_WM_ICON(CARDINAL) =")) << icon.substr(0, 200);
        EXPECT_NE(icon.find("Icon ("), std::string::npos) << icon.substr(0, 200);
    }

    // The page paints its background blue; wait until the window shows it.
    std::string pixel = waitForBlue(window);
    EXPECT_NE(pixel.find("1E90FF"), std::string::npos) << "pixel " << pixel;
    fs::create_directories(QH_SOURCE_DIR "/test-artifacts/screenshots");
    fs::copy_file(inst.dir / "window.png", QH_SOURCE_DIR "/test-artifacts/screenshots/window.png",
                  fs::copy_options::overwrite_existing);

    ASSERT_TRUE(close(window));
    ASSERT_TRUE(app.wait(20s)) << "closing the window ends the process";
    EXPECT_EQ(app.exitStatus, 0);
}

// A page that saves a project into the store when asked before the window
// closes, taking its time about it: closing must wait for the save.
constexpr const char* kSavingPage = R"(<!doctype html><html>
<body style="margin:0;background:#1e90ff"><script>
window.quillhavenBeforeClose = async () => {
  await new Promise((resolve) => setTimeout(resolve, 700));
  await fetch('/api/projects/closing', {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json', 'If-None-Match': '*' },
    body: JSON.stringify({ saved: 'when the window closed' }),
  });
};
</script></body></html>)";

// A page whose save never ends: the window closes anyway.
constexpr const char* kStuckPage = R"(<!doctype html><html>
<body style="margin:0;background:#1e90ff"><script>
window.quillhavenBeforeClose = () => new Promise(() => {});
</script></body></html>)";

TEST_F(Window, ClosingLetsThePageSaveFirst) {
    std::string window = start(kSavingPage);
    ASSERT_FALSE(window.empty()) << noWindow();
    ASSERT_NE(waitForBlue(window).find("1E90FF"), std::string::npos);

    ASSERT_TRUE(close(window));
    ASSERT_TRUE(app.wait(20s)) << "the window closes once the page has saved";
    EXPECT_EQ(app.exitStatus, 0);
    std::string saved = inst.dir / "projects/closing.json";
    ASSERT_TRUE(fs::exists(saved)) << app.err();
    EXPECT_NE(test::readFile(saved).find("when the window closed"), std::string::npos);
}

TEST_F(Window, APageThatNeverFinishesSavingDoesNotKeepTheWindowOpen) {
    std::string window = start(kStuckPage);
    ASSERT_FALSE(window.empty()) << noWindow();
    ASSERT_NE(waitForBlue(window).find("1E90FF"), std::string::npos);

    ASSERT_TRUE(close(window));
    ASSERT_TRUE(app.wait(20s)) << "the window closes after its deadline";
    EXPECT_EQ(app.exitStatus, 0);
}
#endif

}  // namespace
}  // namespace qh
