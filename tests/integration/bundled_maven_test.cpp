// The Maven distribution that the install carries in resources/maven: what
// `cmake --install` puts there, the command line its launcher bin/mvn gives
// Java from any install folder, the launcher's errors, and a real build by the
// installed program with nothing but Java on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "maven_fixture.h"
#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build tree installed once per test program, into a folder whose name
// holds blanks, parentheses and Chinese.
struct Install {
    std::string skipReason, error;
    test::TempDir root;
    std::string dir;
    Install() {
#ifndef QH_BUNDLED_MAVEN
        skipReason = "the build carries no Maven (QH_BUNDLE_MAVEN=OFF)";
#else
        dir = root / "Quill haven (测试)";
        ProcessResult x = runProcess({QH_CMAKE_COMMAND,
                                      {"--install", QH_BINARY_DIR, "--prefix", dir},
                                      root.path,
                                      currentEnvironment()});
        if (x.error) error = "cmake --install failed: " + x.error->message + "\n" + x.output;
#endif
    }
};

const Install& installed() {
    static const Install inst;
    return inst;
}

class BundledMaven : public ::testing::Test {
  protected:
    void SetUp() override {
        const Install& inst = installed();
        if (!inst.skipReason.empty()) GTEST_SKIP() << inst.skipReason;
        ASSERT_EQ(inst.error, "");
        home = inst.dir + "/resources/maven";
    }
    std::string home;
};

TEST_F(BundledMaven, InstallCarriesTheDistribution) {
    struct stat st {};
    ASSERT_EQ(::stat((home + "/bin/mvn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the launcher must stay executable";
    for (const char* file :
         {"bin/mvn.cmd", "bin/m2.conf", "boot/plexus-classworlds-2.x.jar", "lib/maven-core-3.x.jar",
          "lib/maven-embedder-3.x.jar", "lib/maven-resolver-impl.jar", "lib/wagon-http-shaded.jar",
          "conf/settings.xml", "conf/logging/simplelogger.properties", "LICENSE", "NOTICE",
          "licenses/PACKAGES.txt", "licenses/libsisu-inject-java.copyright.txt"}) {
        ASSERT_EQ(::lstat((home + "/" + file).c_str(), &st), 0) << file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file << " is a link or folder, not a file";
    }
    // m2.conf names lib/ and conf/logging relative to maven.home, which the launchers set.
    std::string conf = test::readFile(home + "/bin/m2.conf");
    EXPECT_NE(conf.find("load       ${maven.home}/lib/*.jar"), std::string::npos) << conf;
    EXPECT_NE(conf.find("set maven.conf default ${maven.home}/conf"), std::string::npos) << conf;
    EXPECT_NE(test::readFile(home + "/LICENSE").find("Apache License"), std::string::npos);
    EXPECT_NE(test::readFile(home + "/NOTICE").find("Apache Maven"), std::string::npos);
    // cmd.exe wants CRLF line ends, and reads the batch file in the console's code page:
    // ASCII only.
    std::string cmd = test::readFile(home + "/bin/mvn.cmd");
    EXPECT_EQ(std::regex_search(cmd, std::regex("[^\r]\n")), false) << "a line without CR";
    for (unsigned char c : cmd) ASSERT_LT(c, 0x80) << "a byte beyond ASCII in mvn.cmd";
    // No jar anywhere is a link: the distribution stands on its own.
    for (const auto& entry : fs::recursive_directory_iterator(home))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
}

// A stand-in for Java: prints each argument in brackets and its working
// folder, and ends with the status in QH_JAVA_STATUS. Uses the shell's own
// commands only (PATH may be empty).
constexpr const char* kJavaStandIn = R"sh(#!/bin/sh
for a in "$@"; do printf '[%s]\n' "$a"; done
printf 'cwd=%s\n' "$(pwd)"
exit "${QH_JAVA_STATUS:-0}"
)sh";

// A copy of the launcher's part of the distribution (bin/ and boot/) under
// root/folder/maven, a stand-in JDK and a project folder.
struct LauncherCopy {
    std::string home, launcher, jdk, project;
    LauncherCopy(const std::string& from, const std::string& root, const std::string& folder) {
        home = root + "/" + folder + "/maven";
        fs::create_directories(home);
        for (const char* part : {"bin", "boot"})
            fs::copy(from + "/" + part, home + "/" + part, fs::copy_options::recursive);
        launcher = home + "/bin/mvn";
        jdk = root + "/" + folder + "/jdk (stand-in)";
        test::writeFile(jdk + "/bin/java", kJavaStandIn);
        ::chmod((jdk + "/bin/java").c_str(), 0755);
        project = root + "/" + folder + "/builds/Demo 插件";
        fs::create_directories(project);
    }
    ProcessResult run(std::vector<std::string> env,
                      std::vector<std::string> args = {"clean", "package", "-DskipTests", "-q"},
                      std::string program = "") const {
        return runProcess(
            {program.empty() ? launcher : program, std::move(args), project, std::move(env)});
    }
    // What the stand-in prints for the four arguments of a build.
    std::string expected(const std::string& opts = "") const {
        return opts + "[-classpath]\n[" + home + "/boot/plexus-classworlds-2.x.jar]\n" +
               "[-Dclassworlds.conf=" + home + "/bin/m2.conf]\n[-Dmaven.home=" + home + "]\n" +
               "[-Dmaven.multiModuleProjectDirectory=" + project + "]\n" +
               "[org.codehaus.plexus.classworlds.launcher.Launcher]\n" +
               "[clean]\n[package]\n[-DskipTests]\n[-q]\ncwd=" + project + "\n";
    }
};

// Install folders whose names hold what a shell or cmd.exe would act on.
const char* const kFolders[] = {
    "Program Files (x86)/Quillhaven",
    "插件 工具 (测试)/Quill haven",
    "a!x!b ^c & d;e,f=g (x86)/中文 !PATH! 工具",
    "$HOME `id` $(id) 'q' \"dq\" \\ * ?/Quillhaven",
    "100%PATH%x/%QH_LAUNCHER% %1",
};

TEST_F(BundledMaven, LauncherGivesJavaTheClassWorldCommandLineFromAnyFolder) {
    test::TempDir root;
    const std::string real = fs::canonical(root.path);
    for (const char* folder : kFolders) {
        LauncherCopy copy(home, real, folder);
        // JAVA_HOME chooses the JDK; PATH holds nothing at all.
        for (int status : {0, 1, 3, 42}) {
            ProcessResult r = copy.run(
                {"JAVA_HOME=" + copy.jdk, "PATH=", "QH_JAVA_STATUS=" + std::to_string(status)});
            if (status == 0)
                EXPECT_EQ(r.error, std::nullopt) << folder;
            else
                EXPECT_EQ(r.error.value_or(Error{"none"}).message,
                          "exit status " + std::to_string(status))
                    << folder;
            EXPECT_EQ(r.output, copy.expected()) << folder;
        }
        // Without JAVA_HOME, java from PATH.
        ProcessResult r = copy.run({"PATH=/nonexistent:" + copy.jdk + "/bin"});
        EXPECT_EQ(r.error, std::nullopt) << folder;
        EXPECT_EQ(r.output, copy.expected()) << folder;
    }
}

TEST_F(BundledMaven, LauncherFollowsALinkToItAndSplitsMavenOpts) {
    test::TempDir root;
    const std::string real = fs::canonical(root.path);
    LauncherCopy copy(home, real, "install dir");
    // A link to the launcher from elsewhere still finds the distribution (readlink
    // from PATH is needed for that).
    fs::create_directories(real + "/links");
    fs::create_symlink("../install dir/maven/bin/mvn", real + "/links/mvn");
    ProcessResult r = copy.run({"JAVA_HOME=" + copy.jdk, "PATH=/usr/bin:/bin"},
                               {"clean", "package", "-DskipTests", "-q"}, real + "/links/mvn");
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, copy.expected());

    // MAVEN_OPTS comes first, split at blanks, and a pattern in it stays as written even
    // when files in the project folder would match it.
    test::writeFile(copy.project + "/-Dpattern=matched", "");
    r = copy.run({"JAVA_HOME=" + copy.jdk, "PATH=", "MAVEN_OPTS=-Xmx256m  -Dpattern=*"});
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, copy.expected("[-Xmx256m]\n[-Dpattern=*]\n"));
}

TEST_F(BundledMaven, LauncherErrorsSayWhatToDo) {
    test::TempDir root;
    LauncherCopy copy(home, root.path, "install");
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        {"no Java at all",
         {"PATH=/nonexistent"},
         "Error: Java was not found: JAVA_HOME is not set and there is no java on PATH.\n"
         "Install a JDK, version 17 or later, and set JAVA_HOME to its folder.\n"},
        {"JAVA_HOME without a JDK",
         {"PATH=" + copy.jdk + "/bin", "JAVA_HOME=" + root.path},
         "Error: JAVA_HOME is set to \"" + root.path +
             "\", but there is no bin/java in it.\n"
             "Set JAVA_HOME to the folder of a JDK, version 17 or later, or unset it to use java "
             "on PATH.\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = copy.run(c.env);
        EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 1") << c.what;
        EXPECT_EQ(r.output, c.message) << c.what;
    }
    fs::remove_all(copy.home + "/boot");
    ProcessResult r = copy.run({"JAVA_HOME=" + copy.jdk, "PATH="});
    EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 1");
    EXPECT_EQ(r.output, "Error: " + fs::canonical(copy.home).string() +
                            "/boot holds no plexus-classworlds jar: this Maven distribution is "
                            "incomplete.\n");
}

// The port of a headless start, from its last log line.
std::uint16_t headlessPort(const test::Child& app) {
    std::smatch m;
    std::string text = app.err();
    if (!std::regex_search(text, m, std::regex(R"(请在浏览器中打开 http://localhost:(\d+))")))
        return 0;
    return std::uint16_t(std::stoi(m[1].str()));
}

TEST_F(BundledMaven, InstalledProgramBuildsWithOnlyJavaOnPath) {
    const test::OfflineMaven& m = test::offlineMaven();
    if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
    ASSERT_EQ(m.setupError, "");
    const std::string jdk = test::jdk17Home();
    if (jdk.empty()) GTEST_SKIP() << "Debian's JDK 17 is not installed";

    // A copy of the installation whose Maven reads the offline repository (the one
    // change: its settings.xml), and a PATH that holds java and nothing else.
    test::TempDir root;
    const std::string app = root / "安装 (x86) & co";
    fs::copy(installed().dir, app, fs::copy_options::recursive);
    fs::copy_file(m.settings, app + "/resources/maven/conf/settings.xml",
                  fs::copy_options::overwrite_existing);
    const std::string javaOnly = root / "java only";
    fs::create_directories(javaOnly);
    fs::create_symlink(jdk + "/bin/java", javaOnly + "/java");

    test::Child program;
    test::startChild(program, app + "/quillhaven",
                     {"PATH=" + javaOnly, "LANG=C.UTF-8", "LC_ALL=C.UTF-8"},
                     {"DISPLAY", "WAYLAND_DISPLAY", "JAVA_HOME", "MAVEN_HOME", "MAVEN_OPTS"},
                     root / "stderr.txt");
    ASSERT_TRUE(program.waitForErr("无法创建应用窗口", 20s)) << program.err();
    EXPECT_NE(program.err().find("使用 Maven 命令: " + app + "/resources/maven/bin/mvn\n"),
              std::string::npos)
        << program.err();

    const std::string body =
        R"({"pluginName":"Bundled","packageName":"org.example.bundled","mainClass":"Main",)"
        R"("version":"1.0.0","author":"tests","javaCode":"package org.example.bundled;\n)"
        R"(public class Main extends org.bukkit.plugin.java.JavaPlugin {\n)"
        R"(  @Override public void onEnable() { getLogger().info(\"内置 Maven\"); }\n}\n"})";
    auto reply = test::httpRequest(headlessPort(program), "POST", "/api/build", {}, body);
    ASSERT_EQ(reply.status, 200) << reply.body << "\n" << program.err();
    const std::string jar = root / "Bundled.jar";
    test::writeFile(jar, reply.body);
    test::TempDir unpacked;
    MaybeError unpackError = test::unpackJar(jar, unpacked.path);
    ASSERT_FALSE(unpackError) << unpackError->message;
    EXPECT_TRUE(test::exists(unpacked / "org/example/bundled/Main.class"));
    EXPECT_NE(test::readFile(unpacked / "plugin.yml").find("main: org.example.bundled.Main"),
              std::string::npos);
}

}  // namespace
}  // namespace qh
