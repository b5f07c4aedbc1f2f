// A stand-in java.exe for the Windows download tests: answers
// "-XshowSettings:properties -version" as a JDK's java does, naming the
// folder above its own as java.home and the version in that folder's
// release file (JAVA_VERSION="..."). Texts are written as UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    int n =
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring parent(const std::wstring& path) {
    size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? path : path.substr(0, sep);
}

}  // namespace

int main() {
    wchar_t self[32768];
    DWORD n = ::GetModuleFileNameW(nullptr, self, 32768);
    const std::wstring home = parent(parent(std::wstring(self, n)));
    std::string text;
    HANDLE f = ::CreateFileW((home + L"\\release").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[4096];
        DWORD got = 0;
        if (::ReadFile(f, buf, sizeof buf, &got, nullptr)) text.assign(buf, got);
        ::CloseHandle(f);
    }
    std::string version = "0";
    const std::string key = "JAVA_VERSION=\"";
    size_t at = text.find(key);
    if (at != std::string::npos) {
        size_t end = text.find('"', at + key.size());
        version = text.substr(at + key.size(), end - at - key.size());
    }
    std::fprintf(stderr, "Property settings:\n    java.home = %s\n    java.version = %s\n\n",
                 utf8(home).c_str(), version.c_str());
    std::fprintf(stderr, "openjdk version \"%s\"\n", version.c_str());
    return 0;
}
