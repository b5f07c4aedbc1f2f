#include <gtest/gtest.h>

#include "build_service/delivery_stage.h"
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
    StageResult<std::string> found = findJar(project);

    if (*c.chosen == 0) {
        ASSERT_TRUE(failureOf(found));
        test::LogCapture log;
        test::CapturedResponse out;
        answerFailure(out.response, *failureOf(found));
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"编译成功但未找到 JAR 文件\"}\n");
        EXPECT_NE(log.text().find("未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []\n"),
                  std::string::npos)
            << log.text();
        return;
    }
    ASSERT_FALSE(failureOf(found)) << failureOf(found)->logLine;
    const std::string& chosen = std::get<std::string>(found);
    EXPECT_EQ(chosen, target + "/" + c.chosen);
    StageResult<std::string> read = readJar(chosen);
    if (std::string_view(c.chosen).back() == '/' || std::string_view(c.chosen) == "x.jar") {
        ASSERT_TRUE(failureOf(read));
        test::LogCapture log;
        test::CapturedResponse out;
        answerFailure(out.response, *failureOf(read));
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"读取 JAR 文件失败\"}\n");
        EXPECT_TRUE(log.messages().starts_with("读取 JAR 文件失败: ")) << log.text();
        return;
    }
    ASSERT_FALSE(failureOf(read));
    EXPECT_EQ(std::get<std::string>(read), std::string("jar:") + c.chosen);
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
    StageResult<std::string> found = findJar(dir / "nothing-here");
    ASSERT_TRUE(failureOf(found));
    EXPECT_EQ(failureOf(found)->status, 500);
    EXPECT_EQ(failureOf(found)->form, StageFailure::Form::Json);
}

TEST(Delivery, DownloadHeadersAndEmptyJar) {
    test::CapturedResponse out;
    sendJar(out.response, "My \"Plugin\" 插件", "");
    EXPECT_EQ(out.status(), 200);
    EXPECT_EQ(out.header("Content-Disposition"), "attachment; filename=\"My \"Plugin\" 插件.jar\"");
    EXPECT_EQ(out.header("Content-Type"), "application/java-archive");
    EXPECT_EQ(out.header("Content-Length"), "0");
    EXPECT_EQ(out.body(), "");
}

TEST(Delivery, LineBreakInNameCannotAddAHeader) {
    test::CapturedResponse out;
    sendJar(out.response, "Evil\r\nSet-Cookie: x=1", "PK");
    EXPECT_FALSE(out.has("Set-Cookie"));
    EXPECT_EQ(out.header("Content-Disposition"),
              "attachment; filename=\"Evil  Set-Cookie: x=1.jar\"");
}

}  // namespace
}  // namespace qh
