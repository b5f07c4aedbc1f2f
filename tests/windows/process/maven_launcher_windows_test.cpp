// The bundled Maven's launcher for cmd.exe (resources\maven\bin\mvn.cmd, as
// the build assembles it), run the way the program runs it, against a
// stand-in java.exe that prints the command line it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

using test::InstallFolder;
using test::kInstallFolders;
using test::skipped;

std::string besideThisProgram(const char* name) {
    std::string exe;
    executablePath(exe);
    return joinPath({dirPart(exe), name});
}

void copyTo(const std::string& from, const std::string& to) {
    std::string bytes;
    ASSERT_EQ(readWholeFile(from, bytes), std::nullopt) << from;
    ASSERT_EQ(makeDirs(dirPart(to)), std::nullopt) << to;
    ASSERT_EQ(writeWholeFile(to, bytes), std::nullopt) << to;
}

// env without any entry for name (in any letter case).
std::vector<std::string> without(std::vector<std::string> env, const std::string& name) {
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::erase_if(env, [&](const std::string& entry) {
        return upper(entry.substr(0, entry.find('='))) == upper(name);
    });
    return env;
}

// An installation under root\folder whose resources\maven holds the bundled
// launcher, its m2.conf and boot jar; a stand-in JDK beside it, and the
// folder of one build.
struct LauncherInstall {
    Layout layout;
    std::string launcher, jdk, project, systemDir;
    const std::string& mavenHome = layout.mavenHome;
    LauncherInstall(const std::string& root, const char* folder)
        : layout(layoutIn(root + "\\" + folder)) {
        for (const char* file : {"bin/mvn.cmd", "bin/m2.conf", "boot/plexus-classworlds-2.x.jar"})
            copyTo(std::string(QH_BUNDLED_MAVEN) + "/" + file, joinPath({mavenHome, file}));
        launcher = mavenHome + "\\bin\\mvn.cmd";
        jdk = layout.appDir + "\\jdk 21 (x64)";
        copyTo(besideThisProgram(QH_JAVA_STANDIN), jdk + "\\bin\\java.exe");
        project = layout.buildsDir + "\\Demo";
        EXPECT_EQ(makeDirs(project), std::nullopt);
        wchar_t system[MAX_PATH];
        ::GetSystemDirectoryW(system, MAX_PATH);
        systemDir = win::narrow(system);
    }

    // The program's own command line and environment, with JAVA_HOME and PATH
    // as given ("" for JAVA_HOME: none), and the stand-in's exit status.
    ProcessResult run(const std::string& javaHome, const std::string& path, int status = 0,
                      const std::string& mavenOpts = "") const {
        ProcessSpec spec = mavenProcessSpec({launcher, mavenHome}, project);
        spec.env = without(spec.env, "JAVA_HOME");
        spec.env = without(spec.env, "MAVEN_OPTS");
        if (!javaHome.empty()) spec.env.push_back("JAVA_HOME=" + javaHome);
        if (!mavenOpts.empty()) spec.env.push_back("MAVEN_OPTS=" + mavenOpts);
        spec.env = withVariable(spec.env, "PATH", path);
        spec.env = withVariable(spec.env, "QH_JAVA_STATUS", std::to_string(status));
        return runProcess(spec);
    }

    // What the stand-in prints for a build.
    std::string expected(const std::string& opts = "") const {
        return opts + "[-classpath]\n[" + mavenHome + "\\boot\\plexus-classworlds-2.x.jar]\n" +
               "[-Dclassworlds.conf=" + mavenHome + "\\bin\\m2.conf]\n" +
               "[-Dmaven.home=" + mavenHome + "]\n" +
               "[-Dmaven.multiModuleProjectDirectory=" + project + "]\n" +
               "[org.codehaus.plexus.classworlds.launcher.Launcher]\n" +
               "[clean]\n[package]\n[-DskipTests]\n[-q]\ncwd=" + project + "\n";
    }
};

TEST(BundledMavenLauncher, GivesJavaTheClassWorldCommandLineFromAnyFolder) {
    test::TempDir dir;
    const std::string pathJdk = dir.path + "\\java 工具 (x64)";
    copyTo(besideThisProgram(QH_JAVA_STANDIN), pathJdk + "\\bin\\java.exe");
    for (const InstallFolder& folder : kInstallFolders) {
        if (skipped(folder)) continue;
        LauncherInstall inst(dir.path, folder.path);
        // JAVA_HOME chooses the JDK; Maven's exit status is the launcher's.
        for (int status : {0, 1, 3}) {
            ProcessResult r = inst.run(inst.jdk, inst.systemDir, status);
            if (status == 0)
                EXPECT_EQ(r.error, std::nullopt) << folder.path;
            else
                EXPECT_EQ(r.error.value_or(Error{"none"}).message,
                          "exit status " + std::to_string(status))
                    << folder.path;
            EXPECT_EQ(r.output, inst.expected()) << folder.path;
        }
        // A JAVA_HOME written with quotes around it.
        ProcessResult r = inst.run("\"" + inst.jdk + "\"", inst.systemDir);
        EXPECT_EQ(r.error, std::nullopt) << folder.path;
        EXPECT_EQ(r.output, inst.expected()) << folder.path;
        // Without JAVA_HOME, java.exe from PATH (from a folder of its own: a ";" in the
        // install folder's name would split the PATH entry).
        r = inst.run("", inst.systemDir + ";" + pathJdk + "\\bin");
        EXPECT_EQ(r.error, std::nullopt) << folder.path;
        EXPECT_EQ(r.output, inst.expected()) << folder.path;
    }
}

TEST(BundledMavenLauncher, MavenOptsComeFirst) {
    test::TempDir dir;
    LauncherInstall inst(dir.path, "Quillhaven");
    ProcessResult r = inst.run(inst.jdk, inst.systemDir, 0, "-Xmx256m -Dfile.encoding=UTF-8");
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.output, inst.expected("[-Xmx256m]\n[-Dfile.encoding=UTF-8]\n"));
}

TEST(BundledMavenLauncher, ErrorsSayWhatToDo) {
    test::TempDir dir;
    LauncherInstall inst(dir.path, "Program Files (x86)\\Quillhaven");
    const std::string noJdk = dir.path + "\\no jdk (here)";
    ASSERT_EQ(makeDirs(noJdk), std::nullopt);
    struct Case {
        const char* what;
        std::string javaHome, path, output;
    } cases[] = {
        {"no Java at all", "", inst.systemDir,
         "Error: Java was not found: JAVA_HOME is not set and there is no java.exe on PATH.\r\n"
         "Install a JDK, version 17 or later, and set JAVA_HOME to its folder.\r\n"},
        {"JAVA_HOME without a JDK", noJdk, inst.systemDir + ";" + inst.jdk + "\\bin",
         "Error: JAVA_HOME is set to \"" + noJdk +
             "\", but there is no bin\\java.exe in it.\r\n"
             "Set JAVA_HOME to the folder of a JDK, version 17 or later, or remove it to use "
             "java.exe on PATH.\r\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = inst.run(c.javaHome, c.path);
        EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 1") << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
    }
    ASSERT_EQ(removeAll(inst.mavenHome + "\\boot"), std::nullopt);
    ProcessResult r = inst.run(inst.jdk, inst.systemDir);
    EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 1");
    EXPECT_EQ(r.output, "Error: \"" + inst.mavenHome +
                            "\\boot\" holds no plexus-classworlds jar: this Maven distribution is "
                            "incomplete.\r\n");
}

}  // namespace
}  // namespace qh
