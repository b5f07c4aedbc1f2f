// Real Maven builds, offline, for a target server other than the default: the studio's
// pom.xml and plugin.yml for "Paper + Vault", produced by the studio's own code under
// node, sent as the request's files, and built against the stand-ins of the Paper API
// and of Vault that the offline fixture lays into its repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "build_service/build_service.h"
#include "build_service/maven_stage.h"
#include "build_service/workspace_stage.h"
#include "layout.h"
#include "maven_fixture.h"
#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ScopedEnv;

// A plugin that needs both choices: a Paper-only event and Vault's economy.
const char* kPlugin = R"java(package com.example.eco;

import com.destroystokyo.paper.event.server.ServerTickStartEvent;
import net.milkbowl.vault.economy.Economy;
import net.milkbowl.vault.economy.EconomyResponse;
import org.bukkit.command.Command;
import org.bukkit.command.CommandSender;
import org.bukkit.event.EventHandler;
import org.bukkit.event.Listener;
import org.bukkit.plugin.java.JavaPlugin;

public class EcoMain extends JavaPlugin implements Listener {
    private Economy economy;
    private int lastTick;

    @Override
    public void onEnable() {
        if (getServer().getPluginManager().getPlugin("Vault") == null) {
            getLogger().warning("没有找到 Vault");
        }
        getServer().getPluginManager().registerEvents(this, this);
    }

    @EventHandler
    public void onTick(ServerTickStartEvent event) {
        lastTick = event.getTickNumber();
    }

    @Override
    public boolean onCommand(CommandSender sender, Command command, String label, String[] args) {
        if (economy == null || !economy.has(sender.getName(), 10)) {
            sender.sendMessage("余额不足");
            return true;
        }
        EconomyResponse paid = economy.withdrawPlayer(sender.getName(), 10);
        sender.sendMessage(paid.transactionSuccess() ? "已扣除 " + economy.format(paid.amount) : paid.errorMessage);
        return true;
    }
}
)java";

// The form values, as the studio holds them and as the request carries them.
const char* kFields =
    R"({"pluginName":"EcoDemo","packageName":"com.example.eco","mainClass":"EcoMain",)"
    R"("version":"1.0.0","author":"tests","website":"","groupId":"","artifactId":""})";

const std::string kHelper = std::string(QH_SOURCE_DIR) + "/tests/integration/target_overrides.mjs";

struct Overrides {
    std::string pomXml, pluginYml;
};

class TargetBuild : public ::testing::Test {
  protected:
    test::TempDir app;
    std::optional<ScopedEnv> path;
    MavenLauncher maven{"mvn", ""};

    void SetUp() override {
        const test::OfflineMaven& m = test::offlineMaven();
        if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
        ASSERT_EQ(m.setupError, "");
        ProcessResult node = runProcess({"node", {"--version"}, app.path, currentEnvironment()});
        if (node.error) GTEST_SKIP() << "node is not installed: " << node.error->message;
        maven.home = app / "resources/maven";
        const char* old = std::getenv("PATH");
        path.emplace("PATH", m.wrapperDir + ":" + (old ? old : "/usr/bin:/bin"));
    }

    BuildRequest request() {
        BuildRequest r;
        r.PluginName = "EcoDemo";
        r.PackageName = "com.example.eco";
        r.MainClass = "EcoMain";
        r.Version = "1.0.0";
        r.Author = "tests";
        r.JavaCode = kPlugin;
        return r;
    }

    // The files the studio sends for this choice, written by its own code.
    Overrides overrides(const std::string& target, const std::vector<std::string>& dependencies) {
        test::TempDir out;
        std::vector<std::string> args{kHelper, "files", out.path, kFields, target};
        args.insert(args.end(), dependencies.begin(), dependencies.end());
        ProcessResult x = runProcess({"node", args, app.path, currentEnvironment()});
        EXPECT_FALSE(x.error) << x.error->message << x.output;
        if (x.error) return {};
        return {test::readFile(out / "pom.xml"), test::readFile(out / "plugin.yml")};
    }

    // The release of the JDK in javaHome, from "javac 17.0.15".
    int javacRelease(const std::string& javaHome) {
        ProcessResult x =
            runProcess({javaHome + "/bin/javac", {"-version"}, app.path, currentEnvironment()});
        std::smatch m;
        if (x.error || !std::regex_search(x.output, m, std::regex(R"(javac (\d+))"))) return 0;
        return std::stoi(m[1]);
    }

    // The project of the request with the studio's files for this choice.
    std::string projectFor(const std::string& target, const Overrides& files) {
        EXPECT_NE(files.pomXml, "") << target;
        BuildRequest r = request();
        r.PomXml = files.pomXml;
        r.PluginYaml = files.pluginYml;
        return test::prepareProject(app / "builds", r);
    }
};

// The major version of a class file (Java 17 writes 61, Java 21 writes 65).
int classFileMajor(const std::string& classFile) {
    std::string bytes = test::readFile(classFile);
    if (bytes.size() < 8 || bytes.compare(0, 4, "\xCA\xFE\xBA\xBE") != 0) return 0;
    return (static_cast<unsigned char>(bytes[6]) << 8) | static_cast<unsigned char>(bytes[7]);
}

TEST_F(TargetBuild, PaperAndVaultBuildAgainstTheirOwnApis) {
    // Paper 1.20.4 runs on Java 17, the JDK of these tests; the row for 1.21 needs 21.
    Overrides files = overrides("paper-1.20.4", {"vault"});
    ASSERT_NE(files.pomXml, "");
    EXPECT_NE(files.pomXml.find("<groupId>io.papermc.paper</groupId>"), std::string::npos)
        << files.pomXml;
    EXPECT_NE(files.pomXml.find("<artifactId>VaultAPI</artifactId>"), std::string::npos)
        << files.pomXml;
    EXPECT_EQ(files.pomXml.find("spigot-api"), std::string::npos) << files.pomXml;

    BuildRequest r = request();
    r.PomXml = files.pomXml;
    r.PluginYaml = files.pluginYml;
    std::string project = test::prepareProject(app / "builds", r);
    ASSERT_NE(project, "");
    EXPECT_EQ(test::readFile(project + "/pom.xml"), files.pomXml);

    test::LogCapture log;
    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_FALSE(failed) << failed->output;
    EXPECT_EQ(log.text(), "");

    ASSERT_TRUE(test::exists(project + "/target/EcoDemo.jar"));
    test::TempDir unpacked;
    MaybeError unpackError = test::unpackJar(project + "/target/EcoDemo.jar", unpacked.path);
    ASSERT_FALSE(unpackError) << unpackError->message;
    EXPECT_TRUE(test::exists(unpacked / "com/example/eco/EcoMain.class"));
    // The jar's plugin.yml is the studio's: the chosen api-version and Vault loaded first.
    std::string yml = test::readFile(unpacked / "plugin.yml");
    EXPECT_EQ(yml, files.pluginYml);
    EXPECT_NE(yml.find("\napi-version: 1.20\n"), std::string::npos) << yml;
    EXPECT_TRUE(yml.ends_with("\ndepend: [Vault]")) << yml;
    EXPECT_NE(yml.find("main: com.example.eco.EcoMain\n"), std::string::npos) << yml;
    // Neither API went into the jar: both are provided by the server.
    EXPECT_FALSE(test::exists(unpacked / "net/milkbowl"));
    EXPECT_FALSE(test::exists(unpacked / "com/destroystokyo"));
}

TEST_F(TargetBuild, TheSameCodeDoesNotBuildForTheDefaultTarget) {
    // Without the studio's files the server builds for Spigot 1.20.1, which has neither
    // the Paper event nor Vault: the build above really used the chosen coordinates.
    std::string project = test::prepareProject(app / "builds", request());
    ASSERT_NE(project, "");
    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_TRUE(failed);
    const std::string& output = failed->output;
    EXPECT_NE(output.find("package com.destroystokyo.paper.event.server does not exist"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("package net.milkbowl.vault.economy does not exist"), std::string::npos)
        << output;
}

TEST_F(TargetBuild, ANewerTargetThanTheJdkNamesTheJdkToInstall) {
    // Paper 1.21.11 is compiled for Java 21. Maven on JDK 17 fails, and the studio's
    // reading of that failure names JDK 21.
    const std::string jdk17 = test::jdk17Home();
    if (jdk17.empty()) GTEST_SKIP() << "Debian's JDK 17 is not installed";
    ASSERT_EQ(javacRelease(jdk17), 17);
    ScopedEnv javaHome("JAVA_HOME", jdk17);
    Overrides files = overrides("paper-1.21.11", {"vault"});
    EXPECT_NE(files.pomXml.find("<maven.compiler.target>21</maven.compiler.target>"),
              std::string::npos);
    std::string project = projectFor("paper-1.21.11", files);
    ASSERT_NE(project, "");

    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_TRUE(failed) << "Java 17 built a Java 21 target";
    test::TempDir scratch;
    test::writeFile(scratch / "output.txt", answerFor(*failed).logLine);
    ProcessResult hint = runProcess({"node",
                                     {kHelper, "jdk-hint", scratch / "output.txt", "paper-1.21.11"},
                                     app.path,
                                     currentEnvironment()});
    ASSERT_FALSE(hint.error) << hint.error->message << hint.output;
    EXPECT_EQ(hint.output, "21\n") << failed->output;
}

TEST_F(TargetBuild, Paper121AndVaultBuildWithJdk21) {
    // The same target on JDK 21: the jar's classes are Java 21's, and its plugin.yml is
    // the studio's for 1.21 with Vault.
    const test::Jdk21& jdk = test::jdk21();
    if (!jdk.skipReason.empty()) GTEST_SKIP() << jdk.skipReason;
    ASSERT_EQ(jdk.setupError, "");
    ASSERT_EQ(javacRelease(jdk.home), 21);
    ScopedEnv javaHome("JAVA_HOME", jdk.home);
    Overrides files = overrides("paper-1.21.11", {"vault"});
    std::string project = projectFor("paper-1.21.11", files);
    ASSERT_NE(project, "");

    test::LogCapture log;
    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_FALSE(failed) << failed->output;
    EXPECT_EQ(log.text(), "");

    ASSERT_TRUE(test::exists(project + "/target/EcoDemo.jar"));
    test::TempDir unpacked;
    MaybeError unpackError = test::unpackJar(project + "/target/EcoDemo.jar", unpacked.path);
    ASSERT_FALSE(unpackError) << unpackError->message;
    EXPECT_EQ(classFileMajor(unpacked / "com/example/eco/EcoMain.class"), 65);
    std::string yml = test::readFile(unpacked / "plugin.yml");
    EXPECT_EQ(yml, files.pluginYml);
    EXPECT_NE(yml.find("\napi-version: 1.21\n"), std::string::npos) << yml;
    EXPECT_TRUE(yml.ends_with("\ndepend: [Vault]")) << yml;
    EXPECT_NE(yml.find("main: com.example.eco.EcoMain\n"), std::string::npos) << yml;
    EXPECT_FALSE(test::exists(unpacked / "net/milkbowl"));
}

}  // namespace
}  // namespace qh
