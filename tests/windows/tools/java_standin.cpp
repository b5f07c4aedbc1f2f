// A stand-in for java.exe, for the tests of the bundled Maven's launcher
// (mvn.cmd): prints each argument as it was received, in brackets, one a
// line, then its working folder, as UTF-8; ends with the status in
// QH_JAVA_STATUS (0 when unset).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::string text;
    for (int i = 1; i < argc; ++i) text += "[" + utf8(argv[i]) + "]\n";
    wchar_t dir[32768];
    ::GetCurrentDirectoryW(32768, dir);
    text += "cwd=" + utf8(dir) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written,
                nullptr);
    wchar_t status[32];
    if (::GetEnvironmentVariableW(L"QH_JAVA_STATUS", status, 32) == 0) return 0;
    return static_cast<int>(std::wcstoul(status, nullptr, 10));
}
