// The installed program, read back from its files and started: run by
// scripts/test-windows-package.sh after a silent install, with
// QH_INSTALLED_DIR naming the installation folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "build_service/maven_stage.h"
#include "paths.h"
#include "platform/exe_path.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

std::string installed() {
    const char* dir = std::getenv("QH_INSTALLED_DIR");
    return dir ? dir : "";
}

std::string exe() {
    return installed() + "\\quillhaven.exe";
}

class InstalledProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (installed().empty()) GTEST_SKIP() << "QH_INSTALLED_DIR is not set";
    }
};

TEST_F(InstalledProgram, FilesAreInPlace) {
    for (const char* file :
         {"quillhaven.exe", "libwebview.dll", "uninstall.exe", "LICENSE.webview.txt",
          "LICENSE.boost.txt", "LICENSE.fmt.txt", "LICENSE.gcc-runtime.txt",
          "LICENSE.mingw-w64.txt", "resources\\index.html", "resources\\favicon.ico",
          "resources\\maven\\bin\\mvn.cmd", "resources\\maven\\bin\\m2.conf",
          "resources\\maven\\boot\\plexus-classworlds-2.x.jar",
          "resources\\maven\\lib\\maven-core-3.x.jar", "resources\\maven\\LICENSE"})
        EXPECT_EQ(statPath(installed() + "\\" + file), FileKind::Other) << file;
    EXPECT_EQ(statPath(installed() + "\\builds"), FileKind::Folder);
}

TEST_F(InstalledProgram, IsAWindowedProgram) {
    std::string bytes;
    ASSERT_EQ(readWholeFile(exe(), bytes), std::nullopt);
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LT(size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST_F(InstalledProgram, VersionResource) {
    std::wstring path = win::widen(exe());
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);

    struct Field {
        const wchar_t* name;
        const char* want;
    } fields[] = {
        {L"ProductName", "Quillhaven"},
        {L"FileDescription", "Quillhaven 图形化插件开发工具"},
        {L"FileVersion", "1.0.0.0"},
        {L"ProductVersion", "1.0.0.0"},
        {L"OriginalFilename", "quillhaven.exe"},
        {L"CompanyName", "Quillhaven"},
        {L"InternalName", "quillhaven"},
    };
    for (const Field& f : fields) {
        wchar_t* value = nullptr;
        std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + f.name;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &len))
            << f.want;
        EXPECT_EQ(win::narrow(std::wstring_view(value, len ? len - 1 : 0)), f.want);
    }
    wchar_t* copyright = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\LegalCopyright",
                                 reinterpret_cast<void**>(&copyright), &len));
    EXPECT_NE(std::wstring_view(copyright).find(L"Quillhaven"), std::wstring_view::npos);
}

TEST_F(InstalledProgram, ManifestAndIcon) {
    HMODULE image = ::LoadLibraryExW(win::widen(exe()).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC res = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(res, nullptr);
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(image, res)));
    std::string manifest(data, ::SizeofResource(image, res));
    for (const char* part :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          ">UTF-8</activeCodePage>", ">true</longPathAware>",
          "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "level=\"asInvoker\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    EXPECT_NE(::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr)
        << "no icon group";
    ::FreeLibrary(image);
}

TEST_F(InstalledProgram, StartsAndAnswers) {
    test::TempDir scratch;
    test::Child app;
    auto begin = std::chrono::steady_clock::now();
    test::startChild(app, exe(), {}, {}, scratch.path + "\\stderr.txt");
    ASSERT_TRUE(app.waitForErr("无法创建应用窗口", 60s)) << app.err();
    std::smatch m;
    std::string err = app.err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(http://localhost:(\d+))"))) << err;
    const std::uint16_t port = std::uint16_t(std::stoi(m[1]));
    auto r = test::httpRequest(port, "GET", "/");
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<"), std::string::npos);
    std::printf("start-up to the first answer: %lld ms\n", (long long)elapsed.count());
    // The application icon is the studio's favicon too.
    auto icon = test::httpRequest(port, "GET", "/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.body, test::readFile(installed() + "\\resources\\favicon.ico"));
    EXPECT_TRUE(icon.body.starts_with(std::string("\0\0\1\0", 4))) << "not an icon file";
    EXPECT_EQ(err.find("程序所在目录: " + installed() + "\n"), 20u) << err;
    EXPECT_NE(err.find("使用 Maven 命令: " + installed() + "\\resources\\maven\\bin\\mvn.cmd\n"),
              std::string::npos)
        << err;
    // Ended only once its browser command has run: under Wine a command whose
    // parent ends while it starts is left hanging.
    if (const char* record = std::getenv("QH_BROWSER_RECORD")) {
        const std::string url = "http://localhost:" + std::to_string(port);
        bool asked = false;
        for (int i = 0; i < 300 && !asked; ++i) {
            asked = test::exists(record) && test::readFile(record).find(url) != std::string::npos;
            if (!asked) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(asked) << "no browser was asked for " << url;
    }
}

TEST_F(InstalledProgram, BundledMavenLauncherStartsJava) {
    // The installed launcher, run as the program runs it, with a stand-in java.exe
    // (beside this test program) as the JDK's: the command line names the installed
    // distribution, and the exit status comes back.
    test::TempDir scratch;
    const std::string jdk = scratch.path + "\\jdk (x64)";
    std::string exe, standIn;
    ASSERT_EQ(executablePath(exe), std::nullopt);
    ASSERT_EQ(readWholeFile(joinPath({dirPart(exe), QH_JAVA_STANDIN}), standIn), std::nullopt);
    ASSERT_EQ(makeDirs(jdk + "\\bin"), std::nullopt);
    ASSERT_EQ(writeWholeFile(jdk + "\\bin\\java.exe", standIn), std::nullopt);
    const std::string project = scratch.path + "\\builds\\Demo";
    ASSERT_EQ(makeDirs(project), std::nullopt);

    const std::string home = installed() + "\\resources\\maven";
    ProcessSpec run = mavenProcessSpec({home + "\\bin\\mvn.cmd", home}, project);
    run.env = withVariable(run.env, "JAVA_HOME", jdk);
    run.env = withVariable(run.env, "QH_JAVA_STATUS", "5");
    ProcessResult r = runProcess(run);
    EXPECT_EQ(r.error.value_or(Error{"none"}).message, "exit status 5");
    EXPECT_EQ(r.output, "[-classpath]\n[" + home + "\\boot\\plexus-classworlds-2.x.jar]\n" +
                            "[-Dclassworlds.conf=" + home + "\\bin\\m2.conf]\n" + "[-Dmaven.home=" +
                            home + "]\n" + "[-Dmaven.multiModuleProjectDirectory=" + project +
                            "]\n" + "[org.codehaus.plexus.classworlds.launcher.Launcher]\n" +
                            "[clean]\n[package]\n[-DskipTests]\n[-q]\ncwd=" + project + "\n");
}

}  // namespace
}  // namespace qh
