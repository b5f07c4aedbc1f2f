#include <gtest/gtest.h>

#include "paths.h"

namespace qh {
namespace {

struct CleanCase {
    PathStyle style;
    const char* in;
    const char* out;
};

class CleanPath : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanPath, Cleans) {
    const auto& c = GetParam();
    EXPECT_EQ(cleanPath(c.in, c.style), c.out) << "input: " << c.in;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanPath,
    ::testing::Values(CleanCase{PathStyle::Posix, "", "."}, CleanCase{PathStyle::Posix, "/", "/"},
                      CleanCase{PathStyle::Posix, "//a//b//", "/a/b"},
                      CleanCase{PathStyle::Posix, "/a/./b/.", "/a/b"},
                      CleanCase{PathStyle::Posix, "/a/b/../c", "/a/c"},
                      CleanCase{PathStyle::Posix, "/../../a", "/a"},
                      CleanCase{PathStyle::Posix, "a/../..", ".."},
                      CleanCase{PathStyle::Posix, "../../a/b/..", "../../a"},
                      CleanCase{PathStyle::Posix, "a\\b", "a\\b"},
                      CleanCase{PathStyle::Windows, "C:/Tools//App/", "C:\\Tools\\App"},
                      CleanCase{PathStyle::Windows, "C:\\", "C:\\"},
                      CleanCase{PathStyle::Windows, "C:\\a\\..\\..", "C:\\"},
                      CleanCase{PathStyle::Windows, "C:", "C:."},
                      CleanCase{PathStyle::Windows, "\\\\srv\\share\\x\\..\\y",
                                "\\\\srv\\share\\y"}));

struct JoinCase {
    PathStyle style;
    std::initializer_list<std::string_view> parts;
    const char* out;
};

TEST(JoinPath, SkipsEmptyPartsAndCleans) {
    const JoinCase cases[] = {
        {PathStyle::Posix, {"/opt/qh", "resources", "maven"}, "/opt/qh/resources/maven"},
        {PathStyle::Posix, {"/opt/qh/", "", "/builds/"}, "/opt/qh/builds"},
        {PathStyle::Posix, {"", ""}, ""},
        {PathStyle::Posix,
         {"/p/builds", "Demo", "src/main/java", "com//example"},
         "/p/builds/Demo/src/main/java/com/example"},
        {PathStyle::Posix, {"/p", "a", "..", "b"}, "/p/b"},
        {PathStyle::Windows,
         {"C:\\Tools\\App", "resources", "maven"},
         "C:\\Tools\\App\\resources\\maven"},
        {PathStyle::Windows, {"C:\\", "builds"}, "C:\\builds"},
        {PathStyle::Windows,
         {"C:\\x", "src/main/java", "com/example"},
         "C:\\x\\src\\main\\java\\com\\example"},
    };
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.parts, c.style), c.out);
}

TEST(DirPart, KeepsRootAndVolume) {
    const CleanCase cases[] = {
        {PathStyle::Posix, "/opt/qh/quillhaven", "/opt/qh"},
        {PathStyle::Posix, "/quillhaven", "/"},
        {PathStyle::Posix, "/opt//qh/./bin/../quillhaven", "/opt/qh"},
        {PathStyle::Posix, "quillhaven", "."},
        {PathStyle::Windows, "C:\\Tools\\App\\app.exe", "C:\\Tools\\App"},
        {PathStyle::Windows, "C:\\app.exe", "C:\\"},
        {PathStyle::Windows, "\\\\srv\\share\\app.exe", "\\\\srv\\share\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(dirPart(c.in, c.style), c.out) << c.in;
}

TEST(Layout, WindowsExampleFromExecutablePath) {
    std::string app = dirPart("C:\\Tools\\App\\app.exe", PathStyle::Windows);
    EXPECT_EQ(joinPath({app, "resources"}, PathStyle::Windows), "C:\\Tools\\App\\resources");
    EXPECT_EQ(joinPath({app, "resources", "maven"}, PathStyle::Windows),
              "C:\\Tools\\App\\resources\\maven");
    EXPECT_EQ(joinPath({dirPart("C:\\app.exe", PathStyle::Windows), "builds"}, PathStyle::Windows),
              "C:\\builds");
}

}  // namespace
}  // namespace qh
