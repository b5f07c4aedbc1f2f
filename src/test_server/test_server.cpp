#include "test_server/test_server.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "log.h"
#include "paths.h"
#include "platform/fs.h"
#include "platform/jdk_platform.h"
#include "platform/process.h"
#include "platform/resident_process.h"
#include "test_server/free_port.h"
#include "test_server/minecraft_version.h"
#include "test_server/server_jar.h"
#include "test_server/server_properties.h"
#include "test_server/server_store.h"

namespace qh {

using json = nlohmann::ordered_json;

enum class ServerState { Stopped, Downloading, Starting, Ready, Stopping, Crashed };

namespace {

std::string_view stateName(ServerState s) {
    switch (s) {
        case ServerState::Stopped:
            return "stopped";
        case ServerState::Downloading:
            return "downloading";
        case ServerState::Starting:
            return "starting";
        case ServerState::Ready:
            return "ready";
        case ServerState::Stopping:
            return "stopping";
        case ServerState::Crashed:
            return "crashed";
    }
    return "stopped";
}

// Lines of Quillhaven's own in the console start with this.
constexpr char kOwnLine[] = "[Quillhaven] ";

// Console lines waiting for the server's standard input, at most.
constexpr size_t kMaxPendingCommands = 64;

}  // namespace

// What the studio is shown of the run whose console is kept.
struct ServerStatus {
    ServerState state = ServerState::Stopped;
    std::string project, minecraft, pluginName, memory;
    bool onlineMode = true;
    int paperBuild = 0;
    int javaMajor = 0;
    std::string javaVersion;
    std::uint16_t port = 0;
    long pid = 0;
    std::string downloadId;
    std::optional<int> exitCode;
    std::string error;
};

// One start of a server, from its request to the end of its process. The
// fields below the line are guarded by the test server's mutex.
struct Run {
    std::uint64_t number = 0;
    TestServerStart start;
    std::thread supervisor;
    std::atomic<bool> cancelQuery{false};
    // ---
    std::shared_ptr<Run> previous;  // still ending when this one was asked for
    bool stopRequested = false;
    std::chrono::steady_clock::time_point stopDeadline;
    std::string downloadId;
    ResidentChild* child = nullptr;  // while its process runs
    std::deque<std::string> input;   // console lines for its standard input
    bool processEnded = false;
    bool crashReport = false;
    bool killedAfterTimeout = false;
    bool begun = false;  // the console and the state are its
    bool finished = false;
};

struct TestServer {
    TestServerSettings settings;
    bool available = false;
    std::mutex mutex;
    std::condition_variable changed;
    // --- guarded by mutex
    ServerStatus status;
    std::uint64_t stateVersion = 1;
    std::uint64_t runNumber = 0;  // the run whose console is kept; 0 before the first
    std::uint64_t runsAsked = 0;
    ConsoleLog console;
    std::shared_ptr<Run> current;
    bool closing = false;
    bool eula = false;  // the user has agreed to Minecraft's EULA

    ~TestServer() { closeTestServer(*this); }
};

namespace {

using Lock = std::unique_lock<std::mutex>;

void changedState(TestServer& s, ServerState state) {
    s.status.state = state;
    ++s.stateVersion;
    s.changed.notify_all();
}

void say(TestServer& s, std::string line) {
    appendConsoleLine(s.console, std::move(line));
    s.changed.notify_all();
}

ServerJarSettings jarSettings(const TestServer& s) {
    ServerJarSettings j;
    j.serversDir = s.settings.serversDir;
    if (!s.settings.sources.empty()) j.source = s.settings.sources.front();
    j.userAgent = s.settings.userAgent;
    j.connectTimeout = s.settings.connectTimeout;
    j.stallTimeout = s.settings.stallTimeout;
    return j;
}

// Asks the run to end (lock held): its query and download are cancelled, a
// running server is sent "stop" and watched for the time limit.
void requestStop(TestServer& s, Run& run) {
    if (run.finished || run.stopRequested) return;
    run.stopRequested = true;
    run.stopDeadline = std::chrono::steady_clock::now() + s.settings.stopTimeout;
    run.cancelQuery = true;
    if (!run.downloadId.empty() && s.settings.downloads)
        cancelDownload(*s.settings.downloads, run.downloadId);
    if (run.child) run.input.push_back("stop");
    if (s.runNumber == run.number &&
        (s.status.state == ServerState::Starting || s.status.state == ServerState::Ready))
        changedState(s, ServerState::Stopping);
    s.changed.notify_all();
}

// The end of a run that never got a process, or whose process has ended (lock held).
void finishRun(TestServer& s, Run& run, ServerState state, std::string error = {}) {
    run.finished = true;
    if (s.runNumber == run.number) {
        if (!error.empty()) {
            say(s, kOwnLine + error);
            s.status.error = std::move(error);
        }
        s.status.downloadId.clear();
        s.status.pid = 0;
        changedState(s, state);
    }
    s.changed.notify_all();
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (1u << 20)) return std::to_string((bytes + (1u << 19)) >> 20) + " MB";
    return std::to_string((bytes + 512) >> 10) + " KB";
}

// Fetches the build through the download manager; false (the run finished)
// when it could not be had.
bool download(TestServer& s, Run& run, const PaperBuild& build, CachedServerJar& jar) {
    const ServerJarSettings js = jarSettings(s);
    const std::string version = run.start.minecraft;
    const int javaMinimum = run.start.javaMajor;
    StartedDownload started = startDownload(
        *s.settings.downloads, serverJarDownloadName(version, build.id),
        [js, version, build, javaMinimum](const std::string& id, DownloadProgress& progress) {
            return runServerJarDownload(js, version, build, javaMinimum, id, progress);
        });
    {
        Lock lock(s.mutex);
        say(s, kOwnLine + std::string("正在下载 Paper ") + version + " 构建 " +
                   std::to_string(build.id) + "（" + sizeText(build.size) + "）");
        run.downloadId = started.id;
        s.status.downloadId = started.id;
        ++s.stateVersion;
        s.changed.notify_all();
        if (run.stopRequested) cancelDownload(*s.settings.downloads, started.id);
    }
    waitForDownload(*s.settings.downloads, started.id);
    DownloadStatus result;
    const bool found = findDownload(*s.settings.downloads, started.id, result);
    Lock lock(s.mutex);
    run.downloadId.clear();
    s.status.downloadId.clear();
    ++s.stateVersion;
    if (found && result.state == DownloadState::Done &&
        findCachedServerJar(s.settings.serversDir, version, build.id, jar))
        return true;
    if (run.stopRequested) {
        finishRun(s, run, ServerState::Stopped);
    } else if (found && result.state == DownloadState::Cancelled) {
        finishRun(s, run, ServerState::Stopped,
                  "Paper " + version + " 的下载已取消，服务器没有启动。");
    } else {
        finishRun(s, run, ServerState::Stopped,
                  found && !result.error.empty() ? result.error
                                                 : "无法下载 Paper " + version + "。请重试。");
    }
    return false;
}

// The checked jar of the run's version: the latest build (fetched when not
// cached), or the newest cached one when the service cannot be reached.
// False when the run has finished instead.
bool obtainJar(TestServer& s, Run& run, CachedServerJar& jar) {
    const ServerJarSettings js = jarSettings(s);
    const std::string& version = run.start.minecraft;
    PaperBuildQuery q = queryLatestPaperBuild(js, version, &run.cancelQuery);
    for (int attempt = 0;; ++attempt) {
        {
            Lock lock(s.mutex);
            if (run.stopRequested || q.cancelled) {
                finishRun(s, run, ServerState::Stopped);
                return false;
            }
            if (!q.ok) {
                if (!findCachedServerJar(js.serversDir, version, -1, jar)) {
                    finishRun(s, run, ServerState::Stopped, q.error);
                    return false;
                }
                say(s, kOwnLine + q.error + " 改用已下载的 Paper " + version + " 构建 " +
                           std::to_string(jar.record.build) + "。");
            }
        }
        if (q.ok && !findCachedServerJar(js.serversDir, version, q.build.id, jar)) {
            if (!s.settings.downloads) {
                Lock lock(s.mutex);
                finishRun(s, run, ServerState::Stopped, "无法下载 Paper " + version + "。");
                return false;
            }
            if (!download(s, run, q.build, jar)) return false;
        }
        // Checked before every start: a jar changed on disk since is not run.
        std::string actual;
        if (checkCachedServerJar(jar, &actual)) break;
        logf("Paper %s 构建 %d 未通过校验 (SHA-256 %s, 应为 %s)，已删除",
             {version, jar.record.build, actual, jar.record.sha256});
        removeCachedServerJar(js.serversDir, version, jar.record.build);
        Lock lock(s.mutex);
        if (!q.ok || attempt > 0) {
            finishRun(s, run, ServerState::Stopped,
                      "已下载的 Paper " + version + " 构建 " + std::to_string(jar.record.build) +
                          " 未通过校验（SHA-256 不符），已删除。请重新运行以重新下载。");
            return false;
        }
        say(s, kOwnLine + std::string("已下载的 Paper ") + version + " 构建 " +
                   std::to_string(jar.record.build) +
                   " 未通过校验（SHA-256 不符），已删除，重新下载。");
    }
    Lock lock(s.mutex);
    s.status.paperBuild = jar.record.build;
    ++s.stateVersion;
    s.changed.notify_all();
    return true;
}

// The server folder made ready for a start with this jar and port.
MaybeError prepareFolder(const TestServer& s, const Run& run, std::uint16_t port,
                         std::string& folder) {
    folder = serverFolderOf(s.settings.serversDir, run.start.project);
    const std::string plugins = joinPath({folder, "plugins"});
    if (MaybeError err = makeDirs(plugins)) return err;
    MinecraftVersion v;
    parseMinecraftVersion(run.start.minecraft, v);
    TestServerProperties p;
    p.port = port;
    p.onlineMode = run.start.onlineMode;
    p.motd =
        testServerMotd(run.start.pluginName.empty() ? run.start.project : run.start.pluginName);
    p.levelType = flatLevelType(v);
    const std::string propertiesPath = joinPath({folder, "server.properties"});
    std::string existing;
    readWholeFile(propertiesPath, existing);
    if (MaybeError err =
            writeWholeFile(propertiesPath, mergeProperties(existing, testServerSettings(p))))
        return err;
    if (MaybeError err = writeWholeFile(joinPath({folder, "eula.txt"}), agreedEulaFile()))
        return err;
    // The plugin goes in only now, with no server of this folder running:
    // on Windows a running server holds its plugins' jars open.
    return writeWholeFile(joinPath({plugins, run.start.project + ".jar"}), run.start.pluginJar);
}

ProcessSpec serverProcess(const TestServer& s, const Run& run, const std::string& folder,
                          const CachedServerJar& jar) {
    ProcessSpec spec;
    spec.program = joinPath({run.start.jdk.home, "bin", javaProgramName()});
    spec.args = {"-Xmx" + run.start.memory,
                 // The console is a pipe: no interactive line editing, but
                 // colours, which the studio shows.
                 "-Dterminal.jline=false", "-Dterminal.ansi=true",
                 // The console's bytes are UTF-8 whatever the system's code page.
                 "-Dfile.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                 "-jar", jar.path, "--nogui"};
    spec.workDir = folder;
    spec.env = s.settings.environment.empty() ? currentEnvironment() : s.settings.environment;
    return spec;
}

// Reads one of the child's streams into the console until it ends.
void readConsole(TestServer& s, Run& run, ResidentChild& child, ChildStream stream) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    char buf[16384];
    auto take = [&] {
        if (lines.empty()) return;
        Lock lock(s.mutex);
        for (std::string& line : lines) {
            switch (consoleSign(line)) {
                case ConsoleSign::Ready:
                    if (s.status.state == ServerState::Starting)
                        changedState(s, ServerState::Ready);
                    break;
                case ConsoleSign::CrashReport:
                    run.crashReport = true;
                    s.status.error = "服务器崩溃了，控制台中有 Minecraft 的崩溃报告。";
                    if (s.status.state != ServerState::Stopping)
                        changedState(s, ServerState::Crashed);
                    break;
                case ConsoleSign::BindFailed:
                    s.status.error =
                        "端口 " + std::to_string(s.status.port) +
                        " 已被其他程序占用，服务器无法监听。请关闭占用它的程序后重试。";
                    ++s.stateVersion;
                    break;
                case ConsoleSign::EulaRefused:
                    s.status.error = "服务器没有看到对 Minecraft EULA 的同意（eula.txt）。";
                    ++s.stateVersion;
                    break;
                case ConsoleSign::None:
                    break;
            }
            appendConsoleLine(s.console, std::move(line));
        }
        lines.clear();
        s.changed.notify_all();
    };
    for (;;) {
        long n = readResidentChild(child, stream, buf, sizeof buf);
        if (n <= 0) break;
        feedLines(splitter, std::string_view(buf, size_t(n)), lines);
        take();
    }
    std::string rest = finishLines(splitter);
    if (!rest.empty()) lines.push_back(std::move(rest));
    take();
}

// Sends queued console lines to the child until its process has ended.
void writeConsole(TestServer& s, Run& run, ResidentChild& child) {
    Lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return run.processEnded || !run.input.empty(); });
        if (run.processEnded) return;
        std::string line = std::move(run.input.front());
        run.input.pop_front();
        lock.unlock();
        // A child that has gone makes the write fail; its end is seen by the reader.
        writeResidentChild(child, line + "\n");
        lock.lock();
    }
}

// Kills the child when a stop has not ended it in time, or when the test
// server closes.
void watchChild(TestServer& s, Run& run, ResidentChild& child) {
    Lock lock(s.mutex);
    while (!run.processEnded) {
        if (s.closing) {
            killResidentChild(child);
            s.changed.wait(lock, [&] { return run.processEnded; });
            return;
        }
        if (run.stopRequested && std::chrono::steady_clock::now() >= run.stopDeadline) {
            run.killedAfterTimeout = true;
            killResidentChild(child);
            s.changed.wait(lock, [&] { return run.processEnded; });
            return;
        }
        if (run.stopRequested)
            s.changed.wait_until(lock, run.stopDeadline);
        else
            s.changed.wait(lock);
    }
}

// From here on the console and the state are the run's (lock held).
void beginRun(TestServer& s, Run& run) {
    run.begun = true;
    s.runNumber = run.number;
    s.console.lines.clear();
    s.status = ServerStatus{};
    s.status.project = run.start.project;
    s.status.minecraft = run.start.minecraft;
    s.status.pluginName = run.start.pluginName;
    s.status.memory = run.start.memory;
    s.status.onlineMode = run.start.onlineMode;
    s.status.javaMajor = run.start.jdk.major;
    s.status.javaVersion = run.start.jdk.version;
    say(s,
        kOwnLine + std::string("正在准备 Minecraft ") + run.start.minecraft + " 的 Paper 服务器…");
    changedState(s, ServerState::Downloading);
}

void supervise(TestServer& s, const std::shared_ptr<Run>& run) {
    // A server of the run before (being stopped) ends first: the folder and
    // its plugin jar are free only then.
    std::shared_ptr<Run> previous;
    {
        Lock lock(s.mutex);
        previous = run->previous;
    }
    if (previous) previous->supervisor.join();
    {
        Lock lock(s.mutex);
        run->previous.reset();
        if (!run->begun) {
            if (s.closing || s.current != run || run->stopRequested) {
                run->finished = true;
                s.changed.notify_all();
                return;
            }
            beginRun(s, *run);
        } else if (s.closing || run->stopRequested) {
            finishRun(s, *run, ServerState::Stopped);
            return;
        }
    }

    CachedServerJar jar;
    if (!obtainJar(s, *run, jar)) return;

    const std::uint16_t port = chooseServerPort(s.settings.preferredPort, s.settings.portFree);
    std::string folder;
    MaybeError prepared =
        port ? prepareFolder(s, *run, port, folder) : MaybeError(Error{"no free port"});
    if (prepared) {
        logf("无法准备测试服务器文件夹 %s: %v", {folder, prepared});
        Lock lock(s.mutex);
        finishRun(s, *run, ServerState::Stopped,
                  port ? "无法写入服务器文件夹 " + folder + "（" + prepared->message +
                             "）。请确认 Quillhaven 所在的文件夹可以写入。"
                       : std::string("本机没有可用的端口，服务器无法启动。"));
        return;
    }

    const ProcessSpec spec = serverProcess(s, *run, folder, jar);
    {
        Lock lock(s.mutex);
        if (run->stopRequested || s.closing) {
            finishRun(s, *run, ServerState::Stopped);
            return;
        }
        s.status.port = port;
        say(s, kOwnLine + std::string("启动服务器（JDK ") + run->start.jdk.version + "，端口 " +
                   std::to_string(port) + "）: java " + run->start.jdk.home);
        changedState(s, ServerState::Starting);
    }
    Result<ResidentChildPtr> started = startResidentChild(spec);
    if (const Error* err = errorOf(started)) {
        logf("无法启动测试服务器: %v", {*err});
        Lock lock(s.mutex);
        finishRun(s, *run, ServerState::Stopped,
                  "无法启动 Java（" + err->message + "）。请检查 JDK " +
                      std::to_string(run->start.jdk.major) + " 是否完整。");
        return;
    }
    ResidentChildPtr child = std::move(std::get<ResidentChildPtr>(started));
    {
        Lock lock(s.mutex);
        run->child = child.get();
        s.status.pid = residentChildId(*child);
        ++s.stateVersion;
        // A stop asked for while it was being started.
        if (run->stopRequested) run->input.push_back("stop");
        s.changed.notify_all();
    }
    logf("测试服务器已启动: %s (进程 %d, 端口 %d)", {folder, residentChildId(*child), port});

    std::thread errors([&] { readConsole(s, *run, *child, ChildStream::Error); });
    std::thread writer([&] { writeConsole(s, *run, *child); });
    std::thread watchdog([&] { watchChild(s, *run, *child); });
    readConsole(s, *run, *child, ChildStream::Output);
    const int exitCode = waitResidentChild(*child);
    errors.join();
    {
        Lock lock(s.mutex);
        run->processEnded = true;
        s.changed.notify_all();
    }
    writer.join();
    watchdog.join();

    Lock lock(s.mutex);
    run->child = nullptr;
    if (s.runNumber == run->number) s.status.exitCode = exitCode;
    logf("测试服务器已结束: %s (退出码 %d)", {folder, exitCode});
    if (run->killedAfterTimeout)
        say(s, kOwnLine + std::string("服务器在 ") +
                   std::to_string(s.settings.stopTimeout.count() / 1000) +
                   " 秒内没有停止，已强制结束。");
    if (run->stopRequested && !run->crashReport) {
        say(s, kOwnLine + std::string("服务器已停止。"));
        finishRun(s, *run, ServerState::Stopped);
        return;
    }
    std::string error = s.status.error;
    if (error.empty())
        error = "服务器意外退出（退出码 " + std::to_string(exitCode) +
                "）。请查看控制台最后几行中的错误。";
    s.status.error.clear();
    finishRun(s, *run, ServerState::Crashed, error);
}

json statusJson(const TestServer& s) {
    const ServerStatus& st = s.status;
    auto text = [](const std::string& v) { return v.empty() ? json() : json(v); };
    auto number = [](long v) { return v ? json(v) : json(); };
    const bool hasPort =
        st.port && (st.state == ServerState::Starting || st.state == ServerState::Ready ||
                    st.state == ServerState::Stopping);
    return {{"state", stateName(st.state)},
            {"run", s.runNumber ? json(s.runNumber) : json()},
            {"project", text(st.project)},
            {"minecraft", text(st.minecraft)},
            {"clientVersion", text(st.minecraft)},
            {"paperBuild", number(st.paperBuild)},
            {"javaMajor", number(st.javaMajor)},
            {"javaVersion", text(st.javaVersion)},
            {"port", hasPort ? json(st.port) : json()},
            {"address", hasPort ? json("localhost:" + std::to_string(st.port)) : json()},
            {"pid", number(st.pid)},
            {"onlineMode", st.project.empty() ? json() : json(st.onlineMode)},
            {"memory", text(st.memory)},
            {"pluginName", text(st.pluginName)},
            {"downloadId", text(st.downloadId)},
            {"exitCode", st.exitCode ? json(*st.exitCode) : json()},
            {"error", text(st.error)},
            {"eulaAgreed", s.eula},
            {"eulaLink", kMinecraftEulaLink}};
}

}  // namespace

std::shared_ptr<TestServer> openTestServer(TestServerSettings settings, MaybeError* error) {
    auto s = std::make_shared<TestServer>();
    s->settings = std::move(settings);
    s->console.capacity = s->settings.scrollback ? s->settings.scrollback : 1;
    MaybeError err = openServerStore(s->settings.serversDir);
    s->available = !err;
    s->eula = s->available && eulaAgreed(s->settings.serversDir);
    if (error) *error = err;
    return s;
}

bool testServerAvailable(const TestServer& server) {
    return server.available;
}

void closeTestServer(TestServer& s) {
    std::shared_ptr<Run> last;
    {
        Lock lock(s.mutex);
        s.closing = true;
        for (Run* r = s.current.get(); r; r = r->previous.get()) {
            r->stopRequested = true;
            r->cancelQuery = true;
            if (!r->downloadId.empty() && s.settings.downloads)
                cancelDownload(*s.settings.downloads, r->downloadId);
            if (r->child) killResidentChild(*r->child);
        }
        last = s.current;
        s.changed.notify_all();
    }
    if (last && last->supervisor.joinable()) last->supervisor.join();
}

bool eulaAgreed(TestServer& server) {
    Lock lock(server.mutex);
    return server.eula;
}

MaybeError agreeToEula(TestServer& server) {
    if (!server.available) return Error{"the servers folder is not available"};
    MaybeError err = recordEulaAgreement(server.settings.serversDir);
    Lock lock(server.mutex);
    // Agreed for this run even when it could not be remembered for the next.
    if (!server.eula) {
        server.eula = true;
        ++server.stateVersion;
        server.changed.notify_all();
    }
    return err;
}

ServerJava chooseServerJava(TestServer& s, const std::string& minecraft) {
    ServerJava out;
    MinecraftVersion v;
    if (!parseMinecraftVersion(minecraft, v)) {
        out.error = "不认识的 Minecraft 版本：" + minecraft;
        return out;
    }
    ServerJarSettings js = jarSettings(s);
    // Asked while the start request waits: a short limit.
    js.connectTimeout = std::min(js.connectTimeout, std::chrono::milliseconds(10000));
    js.stallTimeout = std::min(js.stallTimeout, std::chrono::milliseconds(15000));
    PaperVersionQuery q;
    if (!js.source.api.empty()) q = queryPaperVersion(js, minecraft);
    if (q.unknownVersion) {
        out.unknownVersion = true;
        out.error = q.error;
        return out;
    }
    CachedServerJar cached;
    if (q.ok && q.javaMinimum)
        out.major = q.javaMinimum;
    else if (findCachedServerJar(s.settings.serversDir, minecraft, -1, cached) &&
             cached.record.javaMinimum)
        out.major = cached.record.javaMinimum;
    else
        out.major = javaForMinecraft(v);
    std::vector<JdkInfo> jdks = s.settings.jdks ? s.settings.jdks() : std::vector<JdkInfo>();
    const JdkInfo* jdk = chooseJdk(jdks, out.major);
    if (!jdk) {
        out.error = "Minecraft " + minecraft + " 的 Paper 服务器需要 JDK " +
                    std::to_string(out.major) + " 或更新的版本，本机还没有。请先下载 JDK " +
                    std::to_string(out.major) + "。";
        return out;
    }
    out.jdk = *jdk;
    out.ok = true;
    return out;
}

StartOutcome startTestServer(const std::shared_ptr<TestServer>& server, TestServerStart start,
                             std::string* runningProject) {
    TestServer& s = *server;
    Lock lock(s.mutex);
    if (s.closing || !s.available) return StartOutcome::Unavailable;
    // One server at a time: another project's is not ended without the user's word.
    if (s.current && !s.current->finished && s.current->start.project != start.project) {
        if (runningProject) *runningProject = s.current->start.project;
        return StartOutcome::OtherProjectRuns;
    }
    auto run = std::make_shared<Run>();
    run->number = ++s.runsAsked;
    run->start = std::move(start);
    run->previous = s.current;
    if (run->previous) requestStop(s, *run->previous);
    s.current = run;
    // With nothing to wait for, the state is the new run's at once.
    if (!run->previous || run->previous->finished) beginRun(s, *run);
    // The supervisor is joined by the next run's, or by closeTestServer; the
    // test server outlives it (its destructor closes it).
    run->supervisor = std::thread([&s, run] { supervise(s, run); });
    return StartOutcome::Started;
}

bool stopTestServer(TestServer& s) {
    Lock lock(s.mutex);
    if (!s.current || s.current->finished || s.current->stopRequested) return false;
    requestStop(s, *s.current);
    return true;
}

CommandOutcome sendServerCommand(TestServer& s, const std::string& line) {
    Lock lock(s.mutex);
    Run* run = s.current.get();
    if (!run || !run->child || run->processEnded || run->stopRequested ||
        s.runNumber != run->number)
        return CommandOutcome::NotRunning;
    if (run->input.size() >= kMaxPendingCommands) return CommandOutcome::Busy;
    run->input.push_back(line);
    say(s, "> " + line);
    return CommandOutcome::Sent;
}

json testServerStatus(TestServer& s) {
    Lock lock(s.mutex);
    return statusJson(s);
}

ConsoleUpdate waitForConsole(TestServer& s, ConsoleCursor& cursor,
                             std::chrono::milliseconds timeout, size_t maxLines) {
    ConsoleUpdate u;
    Lock lock(s.mutex);
    auto news = [&] {
        const std::uint64_t last = s.console.nextNumber - 1;
        return s.closing || s.runNumber != cursor.run || cursor.after < last ||
               s.stateVersion != cursor.stateVersion;
    };
    s.changed.wait_for(lock, timeout, news);
    u.closing = s.closing;
    if (s.runNumber != cursor.run) {
        u.reset = true;
        cursor.run = s.runNumber;
        cursor.after = 0;
    }
    u.run = cursor.run;
    u.lines = consoleLinesAfter(s.console, cursor.after);
    if (u.lines.size() > maxLines) u.lines.resize(maxLines);
    if (!u.lines.empty()) cursor.after = u.lines.back().number;
    if (u.reset || s.stateVersion != cursor.stateVersion) {
        u.status = statusJson(s);
        cursor.stateVersion = s.stateVersion;
    }
    return u;
}

}  // namespace qh
