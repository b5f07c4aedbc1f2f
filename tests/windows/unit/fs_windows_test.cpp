// The Windows file-system and served-file units.
#include <gtest/gtest.h>

#include <algorithm>

#include "http/mime_types.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/recorded_types.h"
#include "platform/served_file.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(WindowsFs, ChineseNamesRoundTrip) {
    test::TempDir dir;
    const std::string folder = dir.path + "\\插件\\源代码";
    ASSERT_EQ(makeDirs(folder), std::nullopt);
    EXPECT_EQ(statPath(folder), FileKind::Folder);
    ASSERT_EQ(writeWholeFile(folder + "\\中文.txt", "内容"), std::nullopt);
    ASSERT_EQ(writeWholeFile(folder + "\\plain.txt", ""), std::nullopt);
    EXPECT_EQ(statPath(folder + "\\中文.txt"), FileKind::Other);
    std::string content;
    ASSERT_EQ(readWholeFile(folder + "\\中文.txt", content), std::nullopt);
    EXPECT_EQ(content, "内容");
    std::vector<std::string> names;
    ASSERT_EQ(listFolder(folder, names), std::nullopt);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"plain.txt", "中文.txt"}));
    // The name on disk is the UTF-16 form of the UTF-8 text, not mojibake.
    EXPECT_NE(::GetFileAttributesW((win::widen(folder) + L"\\\u4E2D\u6587.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFs, PathsBeyondTheClassicLimit) {
    test::TempDir dir;
    std::string deep = dir.path;
    while (deep.size() < 400) deep += "\\a-rather-long-folder-name";
    ASSERT_EQ(makeDirs(deep), std::nullopt);
    ASSERT_EQ(writeWholeFile(deep + "\\Main.java", "class Main {}"), std::nullopt);
    std::string content;
    ASSERT_EQ(readWholeFile(deep + "\\Main.java", content), std::nullopt);
    EXPECT_EQ(content, "class Main {}");
    ASSERT_EQ(removeAll(dir.path + "\\a-rather-long-folder-name"), std::nullopt);
    EXPECT_EQ(statPath(dir.path + "\\a-rather-long-folder-name"), FileKind::Missing);
}

TEST(WindowsFs, RemoveAllClearsReadOnlyFiles) {
    test::TempDir dir;
    const std::string root = dir.path + "\\ws";
    ASSERT_EQ(makeDirs(root + "\\target\\classes"), std::nullopt);
    for (const char* name : {"\\pom.xml", "\\target\\a.jar", "\\target\\classes\\Main.class"}) {
        ASSERT_EQ(writeWholeFile(root + name, "x"), std::nullopt);
        ASSERT_TRUE(::SetFileAttributesW(win::widen(root + name).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_EQ(removeAll(root), std::nullopt);
    EXPECT_EQ(statPath(root), FileKind::Missing);
    EXPECT_EQ(removeAll(root), std::nullopt) << "a missing path counts as removed";
}

TEST(WindowsFs, ErrorsNameTheOperationAndPath) {
    test::TempDir dir;
    ASSERT_EQ(writeWholeFile(dir.path + "\\file", "x"), std::nullopt);
    std::string content;
    struct Case {
        MaybeError err;
        std::string prefix;
    } cases[] = {
        {makeDirs(dir.path + "\\file"), "mkdir " + dir.path + "\\file: not a directory"},
        {readWholeFile(dir.path + "\\missing", content), "open " + dir.path + "\\missing: "},
        {writeWholeFile(dir.path + "\\no\\such\\file", "x"),
         "open " + dir.path + "\\no\\such\\file: "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.err.has_value()) << c.prefix;
        EXPECT_TRUE(c.err->message.starts_with(c.prefix)) << c.err->message;
    }
}

struct Served {
    test::TempDir dir;
    Served() {
        test::writeFile(dir.path + "\\root\\index.html", "<h1>hi</h1>");
        test::writeFile(dir.path + "\\root\\中文.txt", "0123456789");
        test::makeDirs(dir.path + "\\root\\sub");
        test::writeFile(dir.path + "\\secret.txt", "outside");
    }
    std::string root() const { return dir.path + "\\root"; }
};

TEST(WindowsServedFile, FilesFoldersAndReads) {
    Served s;
    ServedFile f;
    ASSERT_EQ(openServed(s.root() + "\\中文.txt", f), OpenFailure::None);
    EXPECT_EQ(f.kind, ServedKind::File);
    EXPECT_EQ(f.size, 10u);
    EXPECT_GT(f.modified, std::time_t(1600000000));
    char buf[16] = {};
    EXPECT_EQ(readServedAt(f, buf, 4, 3), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(readServedAt(f, buf, 16, 8), 2) << "short only at the end";
    EXPECT_EQ(readServedAt(f, buf, 4, 10), 0);

    ServedFile folder;
    ASSERT_EQ(openServed(s.root(), folder), OpenFailure::None);
    EXPECT_EQ(folder.kind, ServedKind::Folder);
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(listServedFolder(folder, entries));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + (e.folder ? "/" : ""));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"index.html", "sub/", "中文.txt"}));

    ServedFile index;
    ASSERT_EQ(openServedIn(folder, "index.html", index), OpenFailure::None);
    EXPECT_EQ(index.size, 11u);
}

TEST(WindowsServedFile, HostileNamesAreMissing) {
    Served s;
    ServedFile folder;
    ASSERT_EQ(openServed(s.root(), folder), OpenFailure::None);
    for (const char* name : {"..", ".", "..\\secret.txt", "../secret.txt",
                             "sub\\..\\..\\secret.txt", "index.html:$DATA", "index.html::$DATA",
                             "C:\\Windows\\win.ini", "CON", "NUL", "nul.txt", "Com1.log", "lpt9",
                             "CONOUT$", "aux .txt", "index.html.", "index.html ", "missing.html"}) {
        ServedFile f;
        EXPECT_EQ(openServedIn(folder, name, f), OpenFailure::NotFound) << name;
        EXPECT_EQ(f.handle, -1) << name;
    }
    for (std::string path :
         {s.root() + "\\index.html:$DATA", s.root() + "\\index.html::$DATA", s.root() + "\\missing",
          std::string("\\\\.\\NUL"), std::string("\\\\.\\CON"), s.root() + "\\CON"}) {
        ServedFile f;
        EXPECT_EQ(openServed(path, f), OpenFailure::NotFound) << path;
    }
}

TEST(WindowsRecordedTypes, RegistryContentTypesAreRecorded) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, L".qhwintest", 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t type[] = L"application/x-qh-windows-test";
    ASSERT_EQ(::RegSetValueExW(key, L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(type),
                               sizeof type),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    std::string text = recordedTypesText();
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qhwintest");
    EXPECT_NE(text.find("application/x-qh-windows-test qhwintest\n"), std::string::npos);
    EXPECT_TRUE(systemMimeTypeFiles().empty());
    // Every line is "type ext".
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        std::string line = text.substr(pos, nl - pos);
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1) << line;
        EXPECT_NE(line.find('/'), std::string::npos) << line;
        pos = nl + 1;
    }
}

}  // namespace
}  // namespace qh
