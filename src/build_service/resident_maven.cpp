// Resident Maven JVMs: started through plexus-classworlds with the shipped
// Maven's class path and our entry point (java/resident-maven), talked to in
// frames over their standard input and output (resident_protocol.h), one
// request at a time. Each JVM has three threads of its own: one that starts
// it and then reads its standard output into frames, one that keeps the end
// of its standard error for the log, and one that waits for it to be ready
// (and warms it up). A build waits on the frames with a deadline: a JVM that
// says nothing for too long, ends, or writes garbage is ended and the build
// goes to the cold runner.
#include "build_service/resident_maven.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "build_service/build_request.h"
#include "build_service/resident_protocol.h"
#include "build_service/scaffold.h"
#include "log.h"
#include "paths.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/resident_process.h"

namespace qh {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kFallbackLog = "常驻 Maven 不可用，改用普通方式构建: %v";
constexpr size_t kErrorTail = 2048;

// What a JVM's output says when something inside it broke rather than the
// build: a class that no longer links, a closed jar, memory run out. A failed
// build that says one of these runs again as a process, which answers right
// whatever it was.
constexpr std::array<std::string_view, 10> kStaleMarkers = {
    "java.lang.OutOfMemoryError",
    "java.lang.NoClassDefFoundError",
    "java.lang.NoSuchMethodError",
    "java.lang.NoSuchFieldError",
    "java.lang.AbstractMethodError",
    "java.lang.IncompatibleClassChangeError",
    "java.lang.LinkageError",
    "java.lang.ClassCastException",
    "java.lang.IllegalStateException: zip file closed",
    "java.util.zip.ZipException",
};

// How an exchange with a JVM ended.
enum class Outcome {
    Done,     // status and output are the build's
    Refused,  // the JVM would not run it; it stays usable
    Gone,     // the JVM ended by itself (idled) before answering
    Fault,    // the JVM failed: ended, hung, garbage, stale; it has been ended
    Busy,     // another request holds the JVM
};

struct Answer {
    Outcome outcome = Outcome::Fault;
    int status = 0;
    std::string output;
    std::string reason;
};

// One resident JVM.
struct Jvm {
    enum class State { Starting, Idle, Busy, Gone };

    const ResidentMavenSettings settings;
    const ProcessSpec launch;
    const bool warmUp;
    const std::vector<ResidentItem> warmUpItems;

    std::mutex m;
    std::condition_variable cv;
    ResidentChildPtr child;
    bool startTried = false;
    std::optional<Error> startError;
    bool stopping = false;
    ResidentFrameReader reader;
    std::deque<ResidentFrame> frames;
    bool outputEnded = false;
    std::string errorTail;
    State state = State::Starting;
    bool endedByItself = false;
    std::string goneReason;
    std::uint64_t nextId = 1;

    std::thread outputThread, errorThread, starterThread;

    Jvm(ResidentMavenSettings s, ProcessSpec l, bool w, std::vector<ResidentItem> items)
        : settings(std::move(s)), launch(std::move(l)), warmUp(w), warmUpItems(std::move(items)) {}

    ~Jvm() {
        {
            std::lock_guard lock(m);
            stopping = true;
            if (child) killResidentChild(*child);
        }
        cv.notify_all();
        if (starterThread.joinable()) starterThread.join();
        if (outputThread.joinable()) outputThread.join();
        if (errorThread.joinable()) errorThread.join();
        child.reset();
    }

    // Starts the child from this thread (which lives as long as the child
    // may), then turns its standard output into frames until it ends.
    void readOutput() {
        Result<ResidentChildPtr> started = startResidentChild(launch);
        {
            std::lock_guard lock(m);
            startTried = true;
            if (const Error* err = errorOf(started)) {
                startError = *err;
            } else {
                child = std::move(std::get<ResidentChildPtr>(started));
                if (stopping) killResidentChild(*child);
            }
        }
        cv.notify_all();
        if (startError) return;
        std::string chunk(64 * 1024, '\0');
        for (;;) {
            long n = readResidentChild(*child, ChildStream::Output, chunk.data(), chunk.size());
            std::lock_guard lock(m);
            if (n <= 0) {
                outputEnded = true;
                cv.notify_all();
                return;
            }
            bool wasBroken = reader.error.has_value();
            reader.feed(std::string_view(chunk.data(), size_t(n)), frames);
            if (reader.error && !wasBroken) killResidentChild(*child);
            cv.notify_all();
        }
    }

    // Keeps the last bytes of the child's standard error, which say why a
    // JVM would not start or died.
    void readErrors() {
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return startTried; });
            if (!child) return;
        }
        std::string chunk(4096, '\0');
        for (;;) {
            long n = readResidentChild(*child, ChildStream::Error, chunk.data(), chunk.size());
            if (n <= 0) return;
            std::lock_guard lock(m);
            errorTail.append(chunk.data(), size_t(n));
            if (errorTail.size() > kErrorTail) errorTail.erase(0, errorTail.size() - kErrorTail);
        }
    }

    // Why the JVM's output ended, with what it said last on standard error.
    std::string endedText() const {
        std::string text = "进程已退出";
        std::string tail = errorTail;
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
            tail.pop_back();
        size_t cut = tail.size() > 300 ? tail.size() - 300 : 0;
        if (!tail.empty()) text += ": " + tail.substr(cut);
        return text;
    }

    // The next frame, or why none came within limit. Ends the JVM on a
    // failure. Called with m held.
    std::optional<ResidentFrame> nextFrame(std::unique_lock<std::mutex>& lock,
                                           std::chrono::milliseconds limit, std::string& failure) {
        cv.wait_until(lock, Clock::now() + limit,
                      [&] { return !frames.empty() || outputEnded || reader.error || stopping; });
        if (!frames.empty()) {
            ResidentFrame f = std::move(frames.front());
            frames.pop_front();
            return f;
        }
        if (reader.error) {
            failure = "无法识别的应答: " + *reader.error;
        } else if (stopping) {
            failure = "已停止";
        } else if (outputEnded) {
            // Its standard error may still be coming in; a moment for it.
            cv.wait_for(lock, std::chrono::milliseconds(200));
            failure = endedText();
        } else {
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
            failure = std::to_string(seconds.count()) + " 秒内没有应答";
        }
        if (child) killResidentChild(*child);
        return std::nullopt;
    }

    // Marks the JVM as gone (and ended); m held.
    void gone(std::string reason, bool byItself) {
        state = State::Gone;
        goneReason = std::move(reason);
        endedByItself = byItself;
        if (child) killResidentChild(*child);
        cv.notify_all();
    }

    // Sends one request and waits for its answer; m held, the JVM Busy.
    Answer exchange(std::unique_lock<std::mutex>& lock, std::string_view kind,
                    const std::vector<ResidentItem>& items) {
        const std::uint64_t id = nextId++;
        std::string request = encodeResidentRequest(kind, id, items);
        lock.unlock();
        MaybeError written = writeResidentChild(*child, request);
        lock.lock();
        Answer answer;
        if (written) {
            // The JVM may have ended by itself just before; its last words say so.
            std::string failure;
            if (auto f = nextFrame(lock, std::chrono::milliseconds(500), failure);
                f && f->kind == "BYE") {
                answer.outcome = Outcome::Gone;
                answer.reason = "空闲退出";
                return answer;
            }
            answer.reason = "无法发送构建请求: " + written->message;
            return answer;
        }
        for (;;) {
            std::string failure;
            std::optional<ResidentFrame> f = nextFrame(lock, settings.silenceLimit, failure);
            if (!f) {
                answer.reason = failure;
                return answer;
            }
            if (f->kind == "BYE" && f->id == 0) {
                answer.outcome = Outcome::Gone;
                answer.reason = "空闲退出";
                return answer;
            }
            if (f->id != id) {
                answer.reason = "应答不属于本次请求: " + f->kind + " " + std::to_string(f->id);
                break;
            }
            if (f->kind == "ALIVE") continue;
            if (f->kind == "DONE") {
                std::optional<std::pair<int, std::string>> done = parseDone(f->payload);
                if (!done) {
                    answer.reason = "无法识别的应答: DONE";
                    break;
                }
                answer.outcome = Outcome::Done;
                answer.status = done->first;
                answer.output = std::move(done->second);
                return answer;
            }
            if (f->kind == "REFUSED") {
                answer.outcome = Outcome::Refused;
                answer.reason = f->payload;
                return answer;
            }
            if (f->kind == "STALE") {
                answer.reason = "状态失效: " + f->payload;
                break;
            }
            answer.reason = "无法识别的应答: " + f->kind;
            break;
        }
        if (child) killResidentChild(*child);
        return answer;
    }

    // Waits for READY, then warms up; the JVM is Idle or Gone afterwards.
    void start() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return startTried || stopping; });
        if (startError) return gone(startError->message, false);
        if (stopping) return gone("已停止", false);
        std::string failure;
        std::optional<ResidentFrame> ready = nextFrame(lock, settings.startLimit, failure);
        if (!ready) return gone("启动失败: " + failure, false);
        if (ready->kind != "READY") return gone("无法识别的应答: " + ready->kind, false);
        if (warmUp) {
            // The warm-up's own result does not matter (offline, it may miss a
            // plugin); only a JVM that fails it is not kept.
            Answer a = exchange(lock, "WARMUP", warmUpItems);
            if (a.outcome == Outcome::Fault) return gone("预热失败: " + a.reason, false);
            if (a.outcome == Outcome::Gone) return gone(a.reason, true);
        }
        state = State::Idle;
        cv.notify_all();
        logf("常驻 Maven 已就绪 (%s)", {ready->payload});
    }

    // Runs one build: waits for the start to end, then exchanges.
    Answer build(const std::vector<ResidentItem>& items) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return state != State::Starting; });
        Answer answer;
        if (state == State::Busy) {
            answer.outcome = Outcome::Busy;
            return answer;
        }
        if (state == State::Gone) {
            answer.outcome = endedByItself ? Outcome::Gone : Outcome::Fault;
            answer.reason = goneReason;
            return answer;
        }
        state = State::Busy;
        answer = exchange(lock, "BUILD", items);
        if (answer.outcome == Outcome::Fault || answer.outcome == Outcome::Gone) {
            gone(answer.reason, answer.outcome == Outcome::Gone);
        } else {
            state = State::Idle;
        }
        cv.notify_all();
        return answer;
    }

    void endAfterFault() {
        std::lock_guard lock(m);
        gone("已结束", false);
    }

    long pid() {
        std::lock_guard lock(m);
        return child && state != State::Gone ? residentChildId(*child) : 0;
    }
};

// The files and arguments of the warm-up build: the plugin the studio makes
// by default, built offline so that it never waits on a network.
std::vector<ResidentItem> warmUpItems() {
    BuildRequest r;
    r.PluginName = "QuillhavenWarmUp";
    r.PackageName = "quillhaven.warmup";
    r.MainClass = "WarmUp";
    r.Version = "1.0.0";
    r.Author = "Quillhaven";
    std::vector<ResidentItem> items;
    for (const char* arg : {"-o", "clean", "package", "-DskipTests", "-q"})
        items.push_back({"ARG", arg});
    auto file = [&](std::string path, std::string content) {
        items.push_back({"FILE", std::move(path)});
        items.push_back({"DATA", std::move(content)});
    };
    file("pom.xml", getPom(r));
    file("src/main/resources/plugin.yml", defaultPluginYml(r));
    file("src/main/java/quillhaven/warmup/WarmUp.java",
         "package quillhaven.warmup;\n\n"
         "import org.bukkit.plugin.java.JavaPlugin;\n\n"
         "public class WarmUp extends JavaPlugin {\n"
         "    @Override\n"
         "    public void onEnable() {\n"
         "        getLogger().info(\"ready\");\n"
         "    }\n"
         "}\n");
    return items;
}

// The resident JVM of one JDK, and how it has fared.
struct Slot {
    std::shared_ptr<Jvm> jvm;
    int faults = 0;
    bool disabled = false;
};

}  // namespace

struct ResidentMaven {
    const MavenLauncher maven;
    const ResidentMavenSettings settings;
    const ProcessRunner cold;
    std::mutex m;
    std::map<std::string, Slot> slots;  // by JAVA_HOME

    ResidentMaven(MavenLauncher mv, ResidentMavenSettings s, ProcessRunner c)
        : maven(std::move(mv)), settings(std::move(s)), cold(std::move(c)) {}

    // Whether spec is the Maven run of the shipped Maven: its launcher in
    // mavenHome/bin, our entry point beside it, and nothing in the
    // environment that gives the JVM options of its own.
    bool takes(const ProcessSpec& spec) const {
        const std::string& launcher = maven.command;
        bool direct = spec.program == launcher && launcher == joinPath({maven.home, "bin", "mvn"});
        bool viaCmd = spec.program == "cmd" && spec.args.size() >= 2 && spec.args[0] == "/c" &&
                      spec.args[1] == launcher &&
                      launcher == joinPath({maven.home, "bin", "mvn.cmd"});
        if (!direct && !viaCmd) return false;
        for (const char* name : {"MAVEN_OPTS", "MAVEN_DEBUG_OPTS", "MAVEN_ARGS"}) {
            std::optional<std::string> value = variableOf(spec.env, name);
            if (value && value->find_first_not_of(" \t\r\n") != std::string::npos) return false;
        }
        return statPath(residentMavenJar(maven.home)) == FileKind::Other &&
               statPath(residentMavenConf(maven.home)) == FileKind::Other;
    }

    // The command that starts the resident JVM for a build environment.
    std::optional<ProcessSpec> launchSpec(const std::vector<std::string>& env) const {
        std::string javaHome = variableOf(env, "JAVA_HOME").value_or("");
        std::vector<std::string> boot;
        listFolder(joinPath({maven.home, "boot"}), boot);
        std::erase_if(boot, [](const std::string& name) {
            return !name.starts_with("plexus-classworlds-") || !name.ends_with(".jar");
        });
        if (boot.empty()) return std::nullopt;
        std::sort(boot.begin(), boot.end());
        ProcessSpec spec;
        // As Maven's launcher: JAVA_HOME's java, else the one on PATH.
        spec.program = javaHome.empty() ? "java" : joinPath({javaHome, "bin", "java"});
        spec.args = settings.jvmOptions;
        for (std::string arg : std::initializer_list<std::string>{
                 "-classpath",
                 joinPath({maven.home, "boot", boot.front()}),
                 "-Dclassworlds.conf=" + residentMavenConf(maven.home),
                 "-Dmaven.home=" + maven.home,
                 "-Dlibrary.jansi.path=" + joinPath({maven.home, "lib", "jansi-native"}),
                 std::string("org.codehaus.plexus.classworlds.launcher.Launcher"),
                 std::to_string(settings.idleLimit.count()),
             })
            spec.args.push_back(std::move(arg));
        spec.workDir = maven.home;
        spec.env = env;
        return spec;
    }

    // A new JVM for env, starting in the background.
    std::shared_ptr<Jvm> launch(const std::vector<std::string>& env, bool warmUp) const {
        std::optional<ProcessSpec> spec = launchSpec(env);
        if (!spec) {
            // Nothing to start: a JVM that failed at once.
            ProcessSpec none;
            none.env = env;
            auto jvm = std::make_shared<Jvm>(settings, std::move(none), false,
                                             std::vector<ResidentItem>{});
            std::lock_guard lock(jvm->m);
            jvm->gone("boot/ 中没有 plexus-classworlds", false);
            return jvm;
        }
        auto jvm = std::make_shared<Jvm>(settings, std::move(*spec), warmUp,
                                         warmUp ? warmUpItems() : std::vector<ResidentItem>{});
        Jvm* j = jvm.get();
        j->outputThread = std::thread([j] { j->readOutput(); });
        j->errorThread = std::thread([j] { j->readErrors(); });
        j->starterThread = std::thread([j] { j->start(); });
        return jvm;
    }

    // Starts a JVM for env in the background unless one runs for its JDK.
    void startFor(const std::vector<std::string>& env) {
        std::string key = variableOf(env, "JAVA_HOME").value_or("");
        std::shared_ptr<Jvm> old;
        {
            std::lock_guard lock(m);
            Slot& slot = slots[key];
            if (slot.disabled) return;
            if (slot.jvm && !isGone(*slot.jvm) && slot.jvm->launch.env == env) return;
            old = std::move(slot.jvm);
            slot.jvm = launch(env, true);
        }
        // An old JVM ends outside the lock: its threads are joined.
    }

    static bool isGone(Jvm& jvm) {
        std::lock_guard lock(jvm.m);
        return jvm.state == Jvm::State::Gone;
    }

    ProcessResult run(const ProcessSpec& spec) {
        if (!takes(spec)) return cold(spec);
        const std::string key = variableOf(spec.env, "JAVA_HOME").value_or("");
        std::shared_ptr<Jvm> jvm;
        {
            std::lock_guard lock(m);
            Slot& slot = slots[key];
            if (slot.disabled) return cold(spec);
            // A JVM that has failed or ended answers for that itself.
            if (slot.jvm && slot.jvm->launch.env == spec.env) jvm = slot.jvm;
        }
        if (!jvm) {
            // None to take it: this build runs as a process, and a JVM starts
            // for the next one once it is done (not alongside it, on a machine
            // whose cores the build needs).
            ProcessResult result = cold(spec);
            startFor(spec.env);
            return result;
        }

        std::vector<ResidentItem> items;
        items.push_back({"DIR", spec.workDir});
        // The arguments after the launcher ("cmd /c LAUNCHER" on Windows).
        size_t first = spec.program == "cmd" ? 2 : 0;
        for (size_t i = first; i < spec.args.size(); ++i) items.push_back({"ARG", spec.args[i]});
        for (const std::string& e : spec.env) items.push_back({"ENV", e});
        Answer answer = jvm->build(items);

        if (answer.outcome == Outcome::Done && answer.status != 0) {
            for (std::string_view marker : kStaleMarkers) {
                if (answer.output.find(marker) == std::string::npos) continue;
                answer.outcome = Outcome::Fault;
                answer.reason = "输出显示状态失效: " + std::string(marker);
                jvm->endAfterFault();
                break;
            }
        }
        switch (answer.outcome) {
            case Outcome::Done: {
                {
                    std::lock_guard lock(m);
                    slots[key].faults = 0;
                }
                ProcessResult result;
                result.output = std::move(answer.output);
                if (answer.status != 0)
                    result.error = Error{"exit status " + std::to_string(answer.status)};
                return result;
            }
            case Outcome::Busy:
                return cold(spec);
            case Outcome::Refused:
                logf(kFallbackLog, {Error{answer.reason}});
                return cold(spec);
            case Outcome::Gone: {
                ProcessResult result = cold(spec);
                startFor(spec.env);
                return result;
            }
            case Outcome::Fault:
                break;
        }
        logf(kFallbackLog, {Error{answer.reason}});
        bool again = true;
        {
            std::lock_guard lock(m);
            Slot& slot = slots[key];
            if (++slot.faults >= settings.faultLimit) {
                slot.disabled = true;
                again = false;
                logf("常驻 Maven 连续 %d 次出错，本次运行不再使用", {slot.faults});
            }
        }
        ProcessResult result = cold(spec);
        if (again) startFor(spec.env);
        return result;
    }
};

std::vector<std::string> defaultResidentJvmOptions() {
    // The serial collector and the first-tier compiler alone: the smallest
    // footprint, and on two busy cores the fastest builds too (no C2
    // compiler threads competing with the build). The heap starts small and
    // is capped; what Maven loads for a plugin build stays far below the caps.
    return {"-XX:+UseSerialGC",
            "-XX:TieredStopAtLevel=1",
            "-Xms32m",
            "-Xmx256m",
            "-Xss1m",
            "-XX:ReservedCodeCacheSize=64m",
            "-XX:MaxMetaspaceSize=256m"};
}

std::shared_ptr<ResidentMaven> makeResidentMaven(MavenLauncher maven,
                                                 ResidentMavenSettings settings,
                                                 ProcessRunner cold) {
    return std::make_shared<ResidentMaven>(std::move(maven), std::move(settings), std::move(cold));
}

std::string residentMavenJar(const std::string& mavenHome) {
    return joinPath({mavenHome, "quillhaven", "resident-maven.jar"});
}

std::string residentMavenConf(const std::string& mavenHome) {
    return joinPath({mavenHome, "quillhaven", "resident.conf"});
}

ProcessRunner residentMavenRunner(std::shared_ptr<ResidentMaven> resident) {
    return [resident](const ProcessSpec& spec) { return resident->run(spec); };
}

void startResidentMaven(const std::shared_ptr<ResidentMaven>& resident) {
    startResidentMaven(resident, mavenProcessSpec(resident->maven, "").env);
}

void startResidentMaven(const std::shared_ptr<ResidentMaven>& resident,
                        const std::vector<std::string>& env) {
    ProcessSpec probe = mavenProcessSpec(resident->maven, "");
    probe.env = env;
    if (!resident->takes(probe)) return;
    resident->startFor(env);
}

long waitForResidentMaven(ResidentMaven& resident, const std::string& javaHome,
                          std::chrono::milliseconds limit) {
    std::shared_ptr<Jvm> jvm;
    {
        std::lock_guard lock(resident.m);
        auto found = resident.slots.find(javaHome);
        if (found == resident.slots.end() || !found->second.jvm) return 0;
        jvm = found->second.jvm;
    }
    {
        std::unique_lock lock(jvm->m);
        jvm->cv.wait_for(lock, limit, [&] { return jvm->state != Jvm::State::Starting; });
    }
    return jvm->pid();
}

}  // namespace qh
