#include <gtest/gtest.h>

#include "build/stages.h"
#include "test_support.h"

namespace qh {
namespace {

struct JarCase {
    const char* name;
    std::vector<std::string> entries;  // names in target; a trailing "/" makes a folder
    const char* chosen;                // "" when none is found
};

class JarChoice : public ::testing::TestWithParam<JarCase> {};

TEST_P(JarChoice, PicksTheJarToSend) {
    const auto& c = GetParam();
    test::TempDir dir;
    std::string project = dir / "Demo[1]";  // pattern characters in the path are literal
    std::string target = project + "/target";
    test::makeDirs(target);
    for (const auto& e : c.entries) {
        if (e.back() == '/')
            test::makeDirs(target + "/" + e.substr(0, e.size() - 1));
        else
            test::writeFile(target + "/" + e, "jar:" + e);
    }
    BuildRequest req;
    req.PluginName = "Demo";
    test::LogCapture log;
    test::CapturedResponse out;
    std::optional<std::string> removal;
    runDeliveryStage(req, project, out.response, removal);

    if (*c.chosen == 0) {
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"编译成功但未找到 JAR 文件\"}\n");
        EXPECT_NE(log.text().find("未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []\n"),
                  std::string::npos)
            << log.text();
        EXPECT_FALSE(removal);
        return;
    }
    EXPECT_NE(log.text().find("找到 JAR 文件: " + target + "/" + c.chosen + "\n"),
              std::string::npos)
        << log.text();
    if (std::string_view(c.chosen).back() == '/' || std::string_view(c.chosen) == "x.jar") {
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"读取 JAR 文件失败\"}\n");
        EXPECT_FALSE(removal) << "a failed read registers no removal";
        return;
    }
    EXPECT_EQ(out.status(), 200);
    EXPECT_EQ(out.body(), std::string("jar:") + c.chosen);
    EXPECT_EQ(removal, project);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JarChoice,
    ::testing::Values(
        JarCase{"none", {}, ""},
        JarCase{"wrongCase", {"demo.JAR", "demo.jar.bak", "notes.txt"}, ""},
        JarCase{"sourcesSortsFirst", {"demo-1.0-sources.jar", "demo-1.0.jar"}, "demo-1.0.jar"},
        JarCase{"original", {"demo.jar", "original-demo.jar"}, "demo.jar"},
        JarCase{"onlySources", {"demo-sources.jar"}, "demo-sources.jar"},
        JarCase{"upperCaseFirst", {"demo.jar", "Demo.jar"}, "Demo.jar"},
        JarCase{"capitalSourcesPasses", {"Demo-Sources.jar", "z.jar"}, "Demo-Sources.jar"},
        JarCase{"wordInsideName", {"myresources.jar", "z.jar"}, "z.jar"},
        JarCase{"bareDotJar", {".jar"}, ".jar"},
        JarCase{"folderChosen", {"x.jar/", "y.jar"}, "x.jar"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Delivery, MissingTargetFolder) {
    test::TempDir dir;
    BuildRequest req;
    req.PluginName = "Demo";
    test::CapturedResponse out;
    std::optional<std::string> removal;
    runDeliveryStage(req, dir / "nothing-here", out.response, removal);
    EXPECT_EQ(out.status(), 500);
    EXPECT_EQ(out.header("Content-Type"), "application/json");
}

TEST(Delivery, DownloadHeadersAndEmptyJar) {
    test::TempDir dir;
    test::writeFile(dir / "p/target/whatever.jar", "");
    BuildRequest req;
    req.PluginName = "My \"Plugin\" 插件";
    test::LogCapture log;
    test::CapturedResponse out;
    std::optional<std::string> removal;
    runDeliveryStage(req, dir / "p", out.response, removal);
    EXPECT_EQ(out.status(), 200);
    EXPECT_EQ(out.header("Content-Disposition"), "attachment; filename=\"My \"Plugin\" 插件.jar\"");
    EXPECT_EQ(out.header("Content-Type"), "application/java-archive");
    EXPECT_EQ(out.header("Content-Length"), "0");
    EXPECT_EQ(out.body(), "");
    EXPECT_NE(log.text().find("JAR 文件已发送: " + dir.path + "/p/target/whatever.jar (0 bytes)\n"),
              std::string::npos)
        << log.text();
}

TEST(Delivery, LineBreakInNameCannotAddAHeader) {
    test::TempDir dir;
    test::writeFile(dir / "p/target/a.jar", "PK");
    BuildRequest req;
    req.PluginName = "Evil\r\nSet-Cookie: x=1";
    test::CapturedResponse out;
    std::optional<std::string> removal;
    runDeliveryStage(req, dir / "p", out.response, removal);
    EXPECT_FALSE(out.has("Set-Cookie"));
    EXPECT_EQ(out.header("Content-Disposition"),
              "attachment; filename=\"Evil  Set-Cookie: x=1.jar\"");
}

}  // namespace
}  // namespace qh
