// Paths and the install layout with the Windows rules as the native ones.
#include <gtest/gtest.h>

#include "layout.h"
#include "log.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "test_support.h"

namespace qh {
namespace {

TEST(WindowsPaths, NativeRulesAreTheWindowsOnes) {
    EXPECT_EQ(kNativePathStyle, PathStyle::Windows);
    EXPECT_EQ(kPathSeparator, '\\');
    struct Case {
        std::initializer_list<std::string_view> parts;
        const char* joined;
        const char* dir;  // dirPart of the joined path
    } cases[] = {
        {{"C:\\Tools\\App", "resources", "maven"},
         "C:\\Tools\\App\\resources\\maven",
         "C:\\Tools\\App\\resources"},
        {{"C:/Program Files (x86)/Quillhaven/", "builds"},
         "C:\\Program Files (x86)\\Quillhaven\\builds",
         "C:\\Program Files (x86)\\Quillhaven"},
        {{"D:\\", "quillhaven.exe"}, "D:\\quillhaven.exe", "D:\\"},
        {{"\\\\server\\share", "Quillhaven", "quillhaven.exe"},
         "\\\\server\\share\\Quillhaven\\quillhaven.exe",
         "\\\\server\\share\\Quillhaven"},
        {{"\\\\server\\share\\app", "..", "..", "x"},
         "\\\\server\\share\\x",
         "\\\\server\\share\\"},
        {{"C:\\用户\\插件", "builds"}, "C:\\用户\\插件\\builds", "C:\\用户\\插件"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joinPath(c.parts), c.joined);
        EXPECT_EQ(dirPart(c.joined), c.dir) << c.joined;
    }
}

TEST(WindowsLayout, DerivedPathsUseBackslashes) {
    for (std::string app : {"C:\\Program Files (x86)\\Quillhaven", "\\\\nas\\tools\\Quillhaven",
                            "C:\\Users\\小明\\AppData\\Local\\Programs\\Quillhaven"}) {
        const Layout layout = layoutIn(app);
        EXPECT_EQ(layout.resourcesDir, app + "\\resources");
        EXPECT_EQ(layout.mavenHome, app + "\\resources\\maven");
        EXPECT_EQ(layout.buildsDir, app + "\\builds");
        EXPECT_EQ(layout.projectsDir, app + "\\projects");
    }
}

TEST(WindowsLayout, ExecutablePathIsThisProgramWithADriveLetter) {
    std::string exe;
    ASSERT_EQ(executablePath(exe), std::nullopt);
    EXPECT_TRUE(exe.ends_with("\\qh_unit_windows.exe")) << exe;
    ASSERT_GE(exe.size(), 3u);
    EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
    EXPECT_FALSE(exe.starts_with("\\\\?\\")) << exe;
    EXPECT_TRUE(test::exists(exe)) << exe;
}

enum class Entry { None, File, Folder };

TEST(WindowsLayout, LauncherChoice) {
    struct Case {
        const char* name;
        Entry cmd, bat;
        const char* want;  // the launcher's file name, or nullptr for "mvn" from PATH
    } cases[] = {
        {"cmd only", Entry::File, Entry::None, "mvn.cmd"},
        {"bat only", Entry::None, Entry::File, "mvn.bat"},
        {"both: cmd first", Entry::File, Entry::File, "mvn.cmd"},
        // A folder named mvn.cmd can be queried, so mvn.bat is not looked at.
        {"cmd is a folder", Entry::Folder, Entry::File, nullptr},
        {"bat is a folder", Entry::None, Entry::Folder, nullptr},
        {"none", Entry::None, Entry::None, nullptr},
    };
    for (const Case& c : cases) {
        test::TempDir app;
        std::string bin = app.path + "\\resources\\maven\\bin";
        test::makeDirs(bin);
        auto make = [&](Entry e, const char* name) {
            if (e == Entry::File) test::writeFile(bin + "\\" + name, "@echo off\r\n");
            if (e == Entry::Folder) test::makeDirs(bin + "\\" + name);
        };
        make(c.cmd, "mvn.cmd");
        make(c.bat, "mvn.bat");
        test::LogCapture log;
        std::string got = getMavenCommand(layoutIn(app.path).mavenHome);
        if (c.want) {
            EXPECT_EQ(got, bin + "\\" + c.want) << c.name;
            EXPECT_EQ(log.text(), "") << c.name;
        } else {
            EXPECT_EQ(got, "mvn") << c.name;
            EXPECT_NE(log.messages().find("内置 Maven 不存在，将使用系统 PATH 中的 mvn\n"),
                      std::string::npos)
                << c.name << ": " << log.text();
        }
    }
}

}  // namespace
}  // namespace qh
