// What a build shows while Maven fetches into its local repository.
#include "build_service/build_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "build_service/build_service.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

std::string settingsWith(const std::string& inside) {
    return "<settings>\n  <!-- <localRepository>/commented/out</localRepository> -->\n" + inside +
           "</settings>\n";
}

TEST(BuildProgress, TheLocalRepositoryIsFoundAsMavenFindsIt) {
    struct Case {
        const char* what;
        std::string user, distribution;  // the two settings files ("" : none)
        std::string repository;          // relative to the scratch folder, home is "home"
    } cases[] = {
        {"no settings at all", "", "", "home/.m2/repository"},
        {"the distribution's example only", "", settingsWith(""), "home/.m2/repository"},
        {"the distribution's", "",
         settingsWith("<localRepository>${user.home}/repo</localRepository>"), "home/repo"},
        {"the user's comes first",
         settingsWith("<localRepository>\n  ${user.home}/mine \n</localRepository>"),
         settingsWith("<localRepository>${user.home}/repo</localRepository>"), "home/mine"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string home = dir / "home", maven = dir / "maven";
        if (!c.user.empty()) test::writeFile(home + "/.m2/settings.xml", c.user);
        if (!c.distribution.empty()) test::writeFile(maven + "/conf/settings.xml", c.distribution);
        EXPECT_EQ(localRepository(maven, home), dir / c.repository) << c.what;
    }
}

TEST(BuildProgress, BytesBelowAFolder) {
    test::TempDir dir;
    EXPECT_EQ(bytesBelow(dir / "missing"), 0u);
    test::writeFile(dir / "a/b/c.jar", std::string(1000, 'x'));
    test::writeFile(dir / "a/d.pom", std::string(24, 'y'));
    test::writeFile(dir / "插件/e", "zz");
    EXPECT_EQ(bytesBelow(dir.path), 1026u);
}

// A build whose stand-in Maven writes into the local repository while it
// runs: the progress endpoint tells what arrived, during the build and after.
TEST(BuildProgress, TheEndpointShowsWhatArrivesWhileMavenRuns) {
    test::TempDir app;
    const std::string repo = app / "home/.m2/repository";
    test::writeFile(repo + "/old/already.jar", std::string(5000, 'o'));
    auto progress = std::make_shared<BuildProgress>();
    std::atomic<bool> written{false};
    BuildSetup setup{app / "builds",
                     {"mvn", app / "maven"},
                     [&](const ProcessSpec&) {
                         test::writeFile(repo + "/org/spigotmc/api.jar", std::string(300000, 'a'));
                         written = true;
                         std::this_thread::sleep_for(1800ms);
                         return ProcessResult{"", Error{"exit status 1"}};
                     },
                     diskWorkspaceFiles(),
                     nullptr,
                     progress,
                     app / "home"};
    auto asked = [&] {
        Request req;
        req.method = "GET";
        req.path = "/api/build/progress";
        test::CapturedResponse out(handleBuildProgress(req, *progress));
        return nlohmann::json::parse(out.body());
    };
    EXPECT_EQ(asked(), (nlohmann::json{{"building", false}, {"downloaded", 0}}));

    std::thread build([&] {
        Request req;
        req.method = "POST";
        req.path = "/api/build";
        req.readBody = []() -> BodyResult {
            return std::string(R"({"pluginName":"Demo","packageName":"p","mainClass":"Main"})");
        };
        test::LogCapture quiet;
        handleBuild(req, setup);
    });
    nlohmann::json during;
    for (int i = 0; i < 100; ++i) {
        during = asked();
        if (written && during["downloaded"] == 300000) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(during, (nlohmann::json{{"building", true}, {"downloaded", 300000}}));
    build.join();
    EXPECT_EQ(asked(), (nlohmann::json{{"building", false}, {"downloaded", 300000}}))
        << "the last build's figure stays";
}

}  // namespace
}  // namespace qh
