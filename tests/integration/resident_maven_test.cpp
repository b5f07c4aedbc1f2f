// Warm builds in a resident Maven JVM against the same builds as Maven
// processes: the same answers, the right jar after every change, and every
// fault of the JVM ending in the process run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "build_service/build_service.h"
#include "build_service/maven_stage.h"
#include "build_service/resident_maven.h"
#include "build_service/scaffold.h"
#include "maven_fixture.h"
#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedEnv;

constexpr const char* kFallback = "常驻 Maven 不可用，改用普通方式构建: ";

const char* kPlugin = R"java(package com.example.demo;

import org.bukkit.plugin.java.JavaPlugin;

public class Demo extends JavaPlugin {
    static final String GREETING = "GREETING";

    @Override
    public void onEnable() {
        getLogger().info(GREETING);
    }
}
)java";

// The cold runner of a ResidentMaven, counting its runs.
struct CountingRunner {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    ProcessRunner runner() const {
        return [calls = calls](const ProcessSpec& spec) {
            ++*calls;
            return runProcess(spec);
        };
    }
};

// Every regular file under dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = test::readFile(e.path().string());
    }
    return files;
}

// The entries of a jar and their bytes (the archive's own timestamps left out).
std::map<std::string, std::string> jarEntries(const std::string& jar) {
    test::TempDir unpacked;
    MaybeError err = test::unpackJar(jar, unpacked.path);
    EXPECT_FALSE(err) << err->message;
    return filesUnder(unpacked.path);
}

bool alive(int pid) {
    // A zombie counts as gone: it runs no more.
    std::string stat;
    try {
        stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (...) {
        return false;
    }
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool endsWithin(int pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (alive(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The fallback lines of a log, without their prefix.
std::vector<std::string> fallbacks(const std::string& messages) {
    std::vector<std::string> out;
    for (const std::string& line : test::logLines(messages)) {
        if (line.starts_with(kFallback)) out.push_back(line.substr(std::string(kFallback).size()));
    }
    return out;
}

// An installation's resources/maven holding the shipped Maven, and a build
// folder beside it; PATH without the fixture's wrapper, so only the
// distribution's own settings keep the builds offline.
class ResidentMavenTest : public ::testing::Test {
  protected:
    test::TempDir app;
    std::optional<ScopedEnv> path;
    MavenLauncher maven;
    std::string builds;

    void SetUp() override {
        const test::OfflineMaven& m = test::offlineMaven();
        if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
        ASSERT_EQ(m.setupError, "");
        if (!fs::exists(QH_BINARY_DIR "/resources/maven/quillhaven/resident-maven.jar"))
            GTEST_SKIP() << "the resident entry point was not built (no JDK at build time)";
        maven.home = app / "resources/maven";
        maven.command = test::layShippedMaven(m, maven.home);
        ASSERT_NE(maven.command, "");
        builds = app / "builds";
        path.emplace("PATH", "/usr/bin:/bin");
    }

    static BuildRequest request(const std::string& name, const std::string& javaCode = kPlugin) {
        BuildRequest r;
        r.PluginName = name;
        r.PackageName = "com.example.demo";
        r.MainClass = "Demo";
        r.Version = "1.0.0";
        r.Author = "tests";
        r.JavaCode = javaCode;
        return r;
    }

    // A resident Maven whose first JVM has started and warmed up.
    std::shared_ptr<ResidentMaven> warmResident(const CountingRunner& cold,
                                                ResidentMavenSettings settings = {}) {
        auto resident = makeResidentMaven(maven, settings, cold.runner());
        startResidentMaven(resident);
        EXPECT_GT(waitForResidentMaven(*resident, javaHome(), 180s), 0) << "no resident JVM";
        return resident;
    }

    static std::string javaHome() {
        const char* h = std::getenv("JAVA_HOME");
        return h ? h : "";
    }
};

// The missing dependency's folder in the local repository: Maven records
// there that it found nothing, which changes what the next run says.
void forgetMissingArtifact() {
    std::error_code ec;
    fs::remove_all(test::offlineMaven().dir + "/repo/com/example/missing", ec);
}

TEST_F(ResidentMavenTest, ColdAndWarmBuildsAnswerAlike) {
    CountingRunner cold;
    test::LogCapture log;
    auto resident = warmResident(cold);
    ProcessRunner warm = residentMavenRunner(resident);

    struct Case {
        const char* what;
        BuildRequest request;
        bool succeeds;
    };
    BuildRequest good = request("Good");
    BuildRequest compileError = request("CompileError");
    compileError.JavaCode.replace(compileError.JavaCode.find("getLogger()"), 11, "getLoggr()");
    BuildRequest missing = request("MissingDependency");
    missing.PomXml = getPom(missing);
    missing.PomXml.replace(missing.PomXml.find("<dependencies>"), 14,
                           "<dependencies><dependency><groupId>com.example</groupId>"
                           "<artifactId>missing</artifactId><version>1.0</version>"
                           "</dependency>");
    BuildRequest badPom = request("BadPom");
    badPom.PomXml = getPom(badPom);
    badPom.PomXml.replace(badPom.PomXml.find("</project>"), 10, "<unclosed></project>");
    BuildRequest chinese = request("中文插件");
    chinese.JavaCode.replace(chinese.JavaCode.find("getLogger()"), 11, "获取日志()");
    const Case cases[] = {
        {"a good plugin", good, true},
        {"a compile error", compileError, false},
        {"a missing dependency", missing, false},
        {"a pom that is no XML", badPom, false},
        {"a Chinese name and a Chinese identifier that does not compile", chinese, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string project = test::prepareProject(builds, c.request);
        ASSERT_NE(project, "");
        forgetMissingArtifact();
        int coldBefore = *cold.calls;
        ProcessResult processRun = runProcess(mavenProcessSpec(maven, project));
        std::map<std::string, std::string> processJar;
        if (c.succeeds)
            processJar = jarEntries(project + "/target/" + c.request.PluginName + ".jar");

        fs::remove_all(project + "/target");
        forgetMissingArtifact();
        ProcessResult warmRun = warm(mavenProcessSpec(maven, project));
        EXPECT_EQ(*cold.calls, coldBefore) << "the build did not run warm";

        EXPECT_EQ(warmRun.error.value_or(Error{"none"}).message,
                  processRun.error.value_or(Error{"none"}).message);
        EXPECT_EQ(warmRun.output, processRun.output);
        if (c.succeeds) {
            ASSERT_FALSE(processRun.error) << processRun.output;
            std::map<std::string, std::string> warmJar =
                jarEntries(project + "/target/" + c.request.PluginName + ".jar");
            EXPECT_TRUE(warmJar.contains("com/example/demo/Demo.class"));
            EXPECT_EQ(warmJar, processJar);
        } else {
            ASSERT_TRUE(processRun.error);
            ASSERT_TRUE(warmRun.error);
            // The answers a user sees: each run judged by the Maven stage.
            auto answerTo = [&](const ProcessResult& run) {
                std::optional<MavenFailure> failed =
                    runMaven(project, maven, [&](const ProcessSpec&) { return run; });
                EXPECT_TRUE(failed);
                FailureAnswer answer = answerFor(*failed);
                return std::pair(test::CapturedResponse(std::move(answer.response)).body(),
                                 answer.logLine);
            };
            auto fromProcess = answerTo(processRun);
            EXPECT_EQ(answerTo(warmRun), fromProcess);
            EXPECT_TRUE(
                fromProcess.first.starts_with("{\"error\":\"Maven 编译失败: exit status 1\\n"))
                << fromProcess.first;
        }
    }
    forgetMissingArtifact();
    EXPECT_EQ(fallbacks(log.messages()), std::vector<std::string>{});
}

TEST_F(ResidentMavenTest, EveryJarIsRightAcrossProjectsAndChanges) {
    CountingRunner cold;
    test::LogCapture log;
    auto resident = warmResident(cold);
    ProcessRunner warm = residentMavenRunner(resident);

    // Builds r warm and returns its jar's entries.
    auto build = [&](const BuildRequest& r) {
        std::string project = test::prepareProject(builds, r);
        ProcessResult run = warm(mavenProcessSpec(maven, project));
        EXPECT_FALSE(run.error) << r.PluginName << ": " << run.output;
        return jarEntries(project + "/target/" + r.PluginName + ".jar");
    };
    auto holds = [](const std::string& bytes, const std::string& text) {
        return bytes.find(text) != std::string::npos;
    };

    BuildRequest a = request("Alpha");
    a.JavaCode.replace(a.JavaCode.find("\"GREETING\""), 10, "\"alpha-1\"");
    BuildRequest b = request("Beta");
    b.PackageName = "com.example.beta";
    b.MainClass = "Beta";
    b.JavaCode =
        "package com.example.beta;\n"
        "public class Beta extends org.bukkit.plugin.java.JavaPlugin {\n"
        "    static final String GREETING = \"beta-1\";\n"
        "}\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto alpha = build(a);
        EXPECT_TRUE(holds(alpha["com/example/demo/Demo.class"], "alpha-1"));
        EXPECT_FALSE(alpha.contains("com/example/beta/Beta.class"));
        EXPECT_TRUE(holds(alpha["plugin.yml"], "name: Alpha"));
        auto beta = build(b);
        EXPECT_TRUE(holds(beta["com/example/beta/Beta.class"], "beta-1"));
        EXPECT_FALSE(beta.contains("com/example/demo/Demo.class"));
        EXPECT_TRUE(holds(beta["plugin.yml"], "main: com.example.beta.Beta"));
    }

    // Alpha changes: its Java, its plugin.yml, then its pom (a new dependency
    // the new Java uses).
    a.JavaCode.replace(a.JavaCode.find("\"alpha-1\""), 9, "\"alpha-2\"");
    auto changedJava = build(a);
    EXPECT_TRUE(holds(changedJava["com/example/demo/Demo.class"], "alpha-2"));
    EXPECT_FALSE(holds(changedJava["com/example/demo/Demo.class"], "alpha-1"));

    a.PluginYaml = defaultPluginYml(a) + "\ndescription: second edition\n";
    auto changedYml = build(a);
    EXPECT_EQ(changedYml["plugin.yml"], a.PluginYaml);

    a.PomXml = getPom(a);
    a.PomXml.replace(a.PomXml.find("<dependencies>"), 14,
                     "<dependencies><dependency><groupId>com.github.MilkBowl</groupId>"
                     "<artifactId>VaultAPI</artifactId><version>1.7</version>"
                     "<scope>provided</scope></dependency>");
    a.JavaCode =
        "package com.example.demo;\n"
        "import net.milkbowl.vault.economy.Economy;\n"
        "public class Demo extends org.bukkit.plugin.java.JavaPlugin {\n"
        "    static final String GREETING = \"alpha-3\";\n"
        "    Economy economy;\n"
        "}\n";
    auto changedPom = build(a);
    EXPECT_TRUE(
        holds(changedPom["com/example/demo/Demo.class"], "net/milkbowl/vault/economy/Economy"));
    EXPECT_TRUE(holds(changedPom["com/example/demo/Demo.class"], "alpha-3"));
    EXPECT_TRUE(holds(changedPom["META-INF/maven/com.example.demo/alpha/pom.xml"], "VaultAPI"));

    // Without the dependency again, the same Java no longer compiles.
    a.PomXml = getPom(a);
    std::string project = test::prepareProject(builds, a);
    ProcessResult without = warm(mavenProcessSpec(maven, project));
    ASSERT_TRUE(without.error);
    EXPECT_NE(without.output.find("net.milkbowl.vault.economy does not exist"), std::string::npos)
        << without.output;

    EXPECT_EQ(*cold.calls, 0);
    EXPECT_EQ(fallbacks(log.messages()), std::vector<std::string>{});
}

// A stand-in java for JAVA_HOME: a Maven process (the launcher's m2.conf)
// runs the real java; as a resident Maven it misbehaves as QH_STANDIN_MODE
// says, after answering the warm-up well.
constexpr const char* kStandInJava = R"(#!/bin/bash
case " $* " in
  *"/quillhaven/resident.conf "*) ;;
  *) exec REAL_JAVA "$@" ;;
esac
echo $$ >> "$QH_STANDIN_PIDS"
case "$QH_STANDIN_MODE" in
  exit-at-start) echo "Error: Could not find or load main class ResidentMaven" >&2; exit 1 ;;
  silent-at-start) exec sleep 1000 ;;
esac
frame() { printf 'QHRM1 %s %s %s\n%s' "$1" "$2" "${#3}" "$3"; }
frame READY 0 "java=0.0-standin"
while IFS=' ' read -r magic kind id length; do
  head -c "$length" > /dev/null
  if [ "$kind" = WARMUP ]; then frame DONE "$id" "0
"; continue; fi
  case "$QH_STANDIN_MODE" in
    killed) kill -9 $$ ;;
    silent) exec sleep 1000 ;;
    garbage) echo "Listening for transport dt_socket at address: 5005" ;;
    partial) printf 'QHRM1 DONE %s 100\n0\n[INFO]' "$id"; exit 0 ;;
    wrong-id) frame DONE 999 "0
" ;;
    stale) frame STALE "$id" "metaspace exhausted"; exit 3 ;;
    stale-output) frame DONE "$id" "1
[ERROR] java.lang.NoClassDefFoundError: org/apache/maven/plugin/Mojo
" ;;
    refused) frame REFUSED "$id" ".mvn/jvm.config" ;;
  esac
done
)";

class ResidentMavenFaults : public ResidentMavenTest {
  protected:
    test::TempDir jdk;
    std::optional<ScopedEnv> javaHomeEnv, pidsEnv, modeEnv;

    void SetUp() override {
        ResidentMavenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Result<std::string> realJava = resolveProgram({"java", {}, "", currentEnvironment()});
        ASSERT_FALSE(errorOf(realJava));
        std::string script = kStandInJava;
        script.replace(script.find("REAL_JAVA"), 9, fs::canonical(std::get<std::string>(realJava)));
        test::writeFile(jdk / "bin/java", script);
        ::chmod((jdk / "bin/java").c_str(), 0755);
        javaHomeEnv.emplace("JAVA_HOME", jdk.path);
        pidsEnv.emplace("QH_STANDIN_PIDS", jdk / "pids");
    }

    std::vector<int> standInPids() const {
        std::vector<int> pids;
        if (!fs::exists(jdk / "pids")) return pids;
        for (const std::string& line : test::logLines(test::readFile(jdk / "pids")))
            pids.push_back(std::stoi(line));
        return pids;
    }

    static ResidentMavenSettings quick() {
        ResidentMavenSettings s;
        s.startLimit = 5s;
        s.silenceLimit = 2s;
        return s;
    }
};

TEST_F(ResidentMavenFaults, EveryFaultEndsInTheProcessRun) {
    struct Case {
        const char* mode;
        const char* reason;  // what the fallback line says
        bool keepsJvm;       // the JVM stays usable
    } cases[] = {
        {"exit-at-start", "Could not find or load main class ResidentMaven", false},
        {"silent-at-start", "启动失败: 5 秒内没有应答", false},
        {"killed", "进程已退出", false},
        {"silent", "2 秒内没有应答", false},
        {"garbage", "无法识别的应答: not a frame header", false},
        {"partial", "进程已退出", false},
        {"wrong-id", "应答不属于本次请求: DONE 999", false},
        {"stale", "状态失效: metaspace exhausted", false},
        {"stale-output", "输出显示状态失效: java.lang.NoClassDefFoundError", false},
        {"refused", ".mvn/jvm.config", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        modeEnv.emplace("QH_STANDIN_MODE", c.mode);
        fs::remove(jdk / "pids");
        CountingRunner cold;
        {
            test::LogCapture log;
            auto resident = makeResidentMaven(maven, quick(), cold.runner());
            startResidentMaven(resident);
            waitForResidentMaven(*resident, jdk.path, 30s);
            std::string project = test::prepareProject(builds, request("Fault"));
            ProcessResult run = residentMavenRunner(resident)(mavenProcessSpec(maven, project));
            EXPECT_FALSE(run.error) << run.output;
            EXPECT_TRUE(fs::exists(project + "/target/Fault.jar"));
            EXPECT_EQ(*cold.calls, 1);
            std::vector<std::string> said = fallbacks(log.messages());
            ASSERT_EQ(said.size(), 1u) << log.messages();
            EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
            std::vector<int> pids = standInPids();
            ASSERT_FALSE(pids.empty());
            EXPECT_EQ(alive(pids.front()), c.keepsJvm);
        }
        // With the resident Maven gone, so is every stand-in it started.
        for (int pid : standInPids()) EXPECT_TRUE(endsWithin(pid, 5s)) << pid;
    }
}

TEST_F(ResidentMavenFaults, AJdkThatKeepsFailingIsGivenUp) {
    modeEnv.emplace("QH_STANDIN_MODE", "exit-at-start");
    CountingRunner cold;
    test::LogCapture log;
    auto resident = makeResidentMaven(maven, quick(), cold.runner());
    startResidentMaven(resident);
    std::string project = test::prepareProject(builds, request("Fault"));
    for (int i = 0; i < 5; ++i) {
        waitForResidentMaven(*resident, jdk.path, 30s);
        ProcessResult run = residentMavenRunner(resident)(mavenProcessSpec(maven, project));
        EXPECT_FALSE(run.error) << run.output;
    }
    EXPECT_EQ(*cold.calls, 5);
    EXPECT_EQ(fallbacks(log.messages()).size(), 3u) << log.messages();
    EXPECT_NE(log.messages().find("常驻 Maven 连续 3 次出错，本次运行不再使用"), std::string::npos);
    EXPECT_EQ(standInPids().size(), 3u) << "a JVM was started after the third fault";
}

TEST_F(ResidentMavenTest, AKilledJvmIsReplacedAfterTheBuildItFailed) {
    CountingRunner cold;
    test::LogCapture log;
    ResidentMavenSettings settings;
    auto resident = warmResident(cold, settings);
    ProcessRunner warm = residentMavenRunner(resident);
    long first = waitForResidentMaven(*resident, javaHome(), 1s);
    ASSERT_GT(first, 0);

    std::string project = test::prepareProject(builds, request("Killed"));
    auto pending =
        std::async(std::launch::async, [&] { return warm(mavenProcessSpec(maven, project)); });
    // Killed once the build is under way: Maven has begun to write target/.
    for (int i = 0; i < 3000 && !fs::exists(project + "/target"); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(project + "/target"));
    ::kill(pid_t(first), SIGKILL);
    ProcessResult run = pending.get();
    EXPECT_FALSE(run.error) << run.output;
    EXPECT_TRUE(fs::exists(project + "/target/Killed.jar"));
    EXPECT_EQ(*cold.calls, 1);
    EXPECT_EQ(fallbacks(log.messages()).size(), 1u) << log.messages();

    // A new JVM started once the process run was done; the next build is warm.
    long second = waitForResidentMaven(*resident, javaHome(), 180s);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    ProcessResult again = warm(mavenProcessSpec(maven, project));
    EXPECT_FALSE(again.error) << again.output;
    EXPECT_EQ(*cold.calls, 1);
}

TEST_F(ResidentMavenTest, AnIdleJvmEndsItselfAndTheNextBuildStartsAnother) {
    CountingRunner cold;
    test::LogCapture log;
    ResidentMavenSettings settings;
    settings.idleLimit = 3s;
    auto resident = warmResident(cold, settings);
    long first = waitForResidentMaven(*resident, javaHome(), 1s);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(endsWithin(int(first), 30s)) << "the JVM did not end by itself";

    // Not a fault: the build runs as a process without a word, and a JVM
    // starts again after it.
    std::string project = test::prepareProject(builds, request("Idle"));
    ProcessResult run = residentMavenRunner(resident)(mavenProcessSpec(maven, project));
    EXPECT_FALSE(run.error) << run.output;
    EXPECT_EQ(*cold.calls, 1);
    EXPECT_EQ(fallbacks(log.messages()), std::vector<std::string>{});
    EXPECT_GT(waitForResidentMaven(*resident, javaHome(), 180s), 0);
}

TEST_F(ResidentMavenTest, OtherMavensRunAsProcesses) {
    std::atomic<int> calls = 0;
    auto stub = [&](const ProcessSpec&) {
        ++calls;
        return ProcessResult{};
    };
    std::string project = test::prepareProject(builds, request("Other"));
    ProcessSpec shipped = mavenProcessSpec(maven, project);

    struct Case {
        const char* what;
        MavenLauncher launcher;
        std::optional<std::string> mavenOpts;
        bool withoutEntryPoint;
    };
    const Case cases[] = {
        {"Maven on PATH", {"mvn", maven.home}, std::nullopt, false},
        {"a launcher outside the distribution",
         {test::offlineMaven().distribution + "/bin/mvn", maven.home},
         std::nullopt,
         false},
        {"options for the JVM in MAVEN_OPTS", maven, "-Xmx1g", false},
        {"a distribution without the entry point", maven, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedEnv> opts;
        if (c.mavenOpts) opts.emplace("MAVEN_OPTS", *c.mavenOpts);
        if (c.withoutEntryPoint) fs::rename(maven.home + "/quillhaven", maven.home + "/away");
        calls = 0;
        auto resident = makeResidentMaven(c.launcher, {}, stub);
        startResidentMaven(resident);
        ProcessSpec spec = mavenProcessSpec(c.launcher, project);
        residentMavenRunner(resident)(spec);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(waitForResidentMaven(*resident, javaHome(), 1s), 0) << "a JVM was started";
        if (c.withoutEntryPoint) fs::rename(maven.home + "/away", maven.home + "/quillhaven");
    }
}

}  // namespace
}  // namespace qh
