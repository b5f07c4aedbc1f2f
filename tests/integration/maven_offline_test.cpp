// Real Maven builds, offline, through the Maven stage: once with a "mvn" wrapper found on
// PATH and once with a bundled distribution under resources/maven.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "build_service/build_service.h"
#include "build_service/maven_stage.h"
#include "build_service/scaffold.h"
#include "build_service/workspace_stage.h"
#include "layout.h"
#include "maven_fixture.h"
#include "platform/process.h"
#include "test_support.h"

namespace qh {
namespace {

using test::ScopedEnv;

const char* kPlugin = R"java(package com.example.demo;

import org.bukkit.ChatColor;
import org.bukkit.command.Command;
import org.bukkit.command.CommandSender;
import org.bukkit.entity.Player;
import org.bukkit.event.EventHandler;
import org.bukkit.event.Listener;
import org.bukkit.event.player.PlayerJoinEvent;
import org.bukkit.plugin.java.JavaPlugin;

public class Demo extends JavaPlugin implements Listener {
    @Override
    public void onEnable() {
        getServer().getPluginManager().registerEvents(this, this);
        getLogger().info("插件已启用");
    }

    @EventHandler
    public void onJoin(PlayerJoinEvent event) {
        event.setJoinMessage(ChatColor.GOLD + "欢迎 " + event.getPlayer().getName());
    }

    @Override
    public boolean onCommand(CommandSender sender, Command command, String label, String[] args) {
        if (sender instanceof Player) {
            sender.sendMessage(ChatColor.GREEN + "你好");
        }
        return true;
    }
}
)java";

enum class Launcher { WrapperOnPath, BundledDistribution };

std::string launcherName(const ::testing::TestParamInfo<Launcher>& info) {
    return info.param == Launcher::WrapperOnPath ? "WrapperOnPath" : "BundledDistribution";
}

class MavenOffline : public ::testing::TestWithParam<Launcher> {
  protected:
    test::TempDir app;
    std::optional<ScopedEnv> path;
    MavenLauncher maven;

    void SetUp() override {
        const test::OfflineMaven& m = test::offlineMaven();
        if (!m.skipReason.empty()) GTEST_SKIP() << m.skipReason;
        ASSERT_EQ(m.setupError, "");
        maven.home = app / "resources/maven";
        if (GetParam() == Launcher::WrapperOnPath) {
            // No distribution beside the program: the bare "mvn" is the wrapper.
            const char* old = std::getenv("PATH");
            path.emplace("PATH", m.wrapperDir + ":" + (old ? old : "/usr/bin:/bin"));
            maven.command = "mvn";
        } else {
            // The installation's resources/maven is the prepared distribution; PATH has
            // no wrapper, so only the distribution's own settings make the build offline.
            test::makeDirs(app / "resources");
            ASSERT_EQ(::symlink(m.distribution.c_str(), (app / "resources/maven").c_str()), 0);
            path.emplace("PATH", "/usr/bin:/bin");
            test::LogCapture quiet;
            maven.command = getMavenCommand(maven.home);
            ASSERT_EQ(maven.command, app / "resources/maven/bin/mvn");
        }
    }

    BuildRequest request(const std::string& javaCode) {
        BuildRequest r;
        r.PluginName = "Demo";
        r.PackageName = "com.example.demo";
        r.MainClass = "Demo";
        r.Version = "1.0.0";
        r.Author = "tests";
        r.JavaCode = javaCode;
        return r;
    }
};

TEST_P(MavenOffline, BuildsThePluginJar) {
    BuildRequest r = request(kPlugin);
    std::string project = test::prepareProject(app / "builds", r);
    test::LogCapture log;
    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_FALSE(failed) << failed->output;
    EXPECT_EQ(log.text(), "");

    // The jar carries the class, plugin.yml and the Main-Class entry of the generated pom.
    ASSERT_TRUE(test::exists(project + "/target/Demo.jar"));
    test::TempDir unpacked;
    MaybeError unpackError = test::unpackJar(project + "/target/Demo.jar", unpacked.path);
    ASSERT_FALSE(unpackError) << unpackError->message;
    EXPECT_TRUE(test::exists(unpacked / "com/example/demo/Demo.class"));
    EXPECT_EQ(test::readFile(unpacked / "plugin.yml"), defaultPluginYml(r));
    EXPECT_NE(
        test::readFile(unpacked / "META-INF/MANIFEST.MF").find("Main-Class: com.example.demo.Demo"),
        std::string::npos);
}

TEST_P(MavenOffline, CompileErrorIsAnsweredWithJavacsMessage) {
    std::string broken = kPlugin;
    broken.replace(broken.find("getLogger().info"), 16, "getLoggr().info");
    std::string project = test::prepareProject(app / "builds", request(broken));
    std::optional<MavenFailure> failed = runMaven(project, maven, runProcess);
    ASSERT_TRUE(failed);
    FailureAnswer answer = answerFor(*failed);
    test::CapturedResponse out(std::move(answer.response));
    EXPECT_EQ(out.status(), 500);
    EXPECT_EQ(out.header("Content-Type"), "application/json");
    std::string body = out.body();
    EXPECT_TRUE(body.starts_with("{\"error\":\"Maven 编译失败: exit status 1\\n")) << body;
    EXPECT_TRUE(body.ends_with("\"}\n")) << body;
    EXPECT_NE(body.find("cannot find symbol"), std::string::npos) << body;
    EXPECT_NE(body.find("Demo.java"), std::string::npos) << body;
    const std::string& logged = answer.logLine;
    EXPECT_TRUE(logged.starts_with("Maven 编译失败: exit status 1, 输出: ")) << logged;
    EXPECT_NE(logged.find("cannot find symbol"), std::string::npos) << logged;
    EXPECT_FALSE(test::exists(project + "/target/Demo.jar"));
}

INSTANTIATE_TEST_SUITE_P(Launchers, MavenOffline,
                         ::testing::Values(Launcher::WrapperOnPath, Launcher::BundledDistribution),
                         launcherName);

}  // namespace
}  // namespace qh
