#include <gtest/gtest.h>

#include "build_service/build_service.h"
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
    std::optional<std::string> found = findJar(project);

    if (*c.chosen == 0) {
        ASSERT_FALSE(found) << *found;
        FailureAnswer answer = answerNoJar();
        EXPECT_EQ(answer.logLine, "未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []");
        test::CapturedResponse out(std::move(answer.response));
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"编译成功但未找到 JAR 文件\"}\n");
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, target + "/" + c.chosen);
    Result<std::string> read = readJar(*found);
    if (std::string_view(c.chosen).back() == '/' || std::string_view(c.chosen) == "x.jar") {
        ASSERT_TRUE(errorOf(read));
        FailureAnswer answer = answerUnreadableJar(*errorOf(read));
        EXPECT_TRUE(answer.logLine.starts_with("读取 JAR 文件失败: ")) << answer.logLine;
        test::CapturedResponse out(std::move(answer.response));
        EXPECT_EQ(out.status(), 500);
        EXPECT_EQ(out.body(), "{\"error\":\"读取 JAR 文件失败\"}\n");
        return;
    }
    ASSERT_FALSE(errorOf(read));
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
    EXPECT_FALSE(findJar(dir / "nothing-here"));
}

TEST(Delivery, DownloadHeadersAndEmptyJar) {
    test::CapturedResponse out(jarResponse("My \"Plugin\" 插件", ""));
    EXPECT_EQ(out.status(), 200);
    EXPECT_EQ(out.header("Content-Disposition"),
              "attachment; filename=\"My \\\"Plugin\\\" 插件.jar\"; "
              "filename*=UTF-8''My%20%22Plugin%22%20%E6%8F%92%E4%BB%B6.jar");
    EXPECT_EQ(out.header("Content-Type"), "application/java-archive");
    EXPECT_EQ(out.header("Content-Length"), "0");
    EXPECT_EQ(out.body(), "");
}

// What a browser offers for saving, read back from the header the way RFC
// 6266 says: the quoted filename with its escapes undone, replaced by the
// filename* that may follow it. It must always be the plugin's name + ".jar".
std::string savedName(const std::string& header) {
    std::string name;
    size_t i = header.find("filename=\"") + 10;
    for (; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\') ++i;
        name.push_back(header[i]);
    }
    std::string rest = header.substr(i + 1);
    if (rest.empty()) return name;
    const std::string star = "; filename*=UTF-8''";
    EXPECT_TRUE(rest.starts_with(star)) << "only filename* may follow the name: " << header;
    name.clear();
    for (size_t j = star.size(); j < rest.size(); ++j) {
        if (rest[j] == '%') {
            name.push_back(char(std::stoi(rest.substr(j + 1, 2), nullptr, 16)));
            j += 2;
        } else {
            EXPECT_EQ(std::string_view("; \"'").find(rest[j]), std::string_view::npos) << header;
            name.push_back(rest[j]);
        }
    }
    return name;
}

TEST(Delivery, SavedNameIsAlwaysThePluginsName) {
    const std::string names[] = {
        "Demo",
        "x\"; filename*=UTF-8''evil.exe; a=\"",
        "x\"; filename=\"evil.exe",
        "back\\slash\\",
        "a\\\"b",
        "插件",
        "插件\"; filename*=UTF-8''evil.exe",
        "semi;colon,comma=equals 'quote' %41",
    };
    for (const std::string& name : names) {
        std::string header = contentDisposition(name);
        EXPECT_TRUE(header.starts_with("attachment; filename=\"")) << header;
        EXPECT_EQ(savedName(header), name + ".jar") << header;
    }
}

TEST(Delivery, LineBreakInNameCannotAddAHeader) {
    test::CapturedResponse out(jarResponse("Evil\r\nSet-Cookie: x=1", "PK"));
    EXPECT_FALSE(out.has("Set-Cookie"));
    EXPECT_EQ(out.header("Content-Disposition"),
              "attachment; filename=\"Evil  Set-Cookie: x=1.jar\"");
}

}  // namespace
}  // namespace qh
