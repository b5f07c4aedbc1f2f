// The child of the process runner's tests. What it does is chosen by its
// first argument:
//   exit N            ends with status N
//   interleave        writes to standard output and standard error in turn
//   env NAME...       prints NAME=value (or NAME unset) for each name
//   cwd               prints the working folder
//   args              prints each argument as it was received, one a line
//   hex HEX           writes the bytes spelt in hexadecimal
//   stdin             prints how many bytes standard input held
//   handle VALUE      prints the path of the file the handle VALUE stands for
//                     in this process, or "none"
//   big N             writes N bytes
//   maven ARGS...     a stand-in Maven run in a project folder: fails with
//                     a compiler message in GBK or UTF-8 when Main.java holds
//                     FAIL_GBK or FAIL_UTF8, else leaves target\Demo.jar
// Texts are written as UTF-8.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void put(HANDLE h, const std::string& s) {
    DWORD n = 0;
    ::WriteFile(h, s.data(), DWORD(s.size()), &n, nullptr);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (argc < 2) return 100;
    const std::wstring mode = argv[1];
    if (mode == L"exit" && argc == 3) return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    if (mode == L"interleave") {
        for (int i = 1; i <= 3; ++i) {
            put(out, "out" + std::to_string(i) + "\n");
            put(err, "err" + std::to_string(i) + "\n");
        }
        return 0;
    }
    if (mode == L"env") {
        for (int i = 2; i < argc; ++i) {
            wchar_t value[32768];
            DWORD n = ::GetEnvironmentVariableW(argv[i], value, 32768);
            put(out, utf8(argv[i]) + (n ? "=" + utf8(value) : std::string(" unset")) + "\n");
        }
        return 0;
    }
    if (mode == L"cwd") {
        wchar_t dir[32768];
        ::GetCurrentDirectoryW(32768, dir);
        put(out, utf8(dir) + "\n");
        return 0;
    }
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) put(out, "[" + utf8(argv[i]) + "]\n");
        return 0;
    }
    if (mode == L"hex" && argc == 3) {
        std::string bytes, hex = utf8(argv[2]);
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
        put(out, bytes);
        return 0;
    }
    if (mode == L"stdin") {
        char buf[4096];
        DWORD n = 0, total = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0)
            total += n;
        put(out, std::to_string(total) + "\n");
        return 0;
    }
    if (mode == L"handle" && argc == 3) {
        auto h = reinterpret_cast<HANDLE>(std::wcstoull(argv[2], nullptr, 10));
        wchar_t path[32768];
        DWORD n = ::GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED);
        put(out, n > 0 && n < 32768 ? utf8(path) + "\n" : std::string("none\n"));
        return 0;
    }
    if (mode == L"big" && argc == 3) {
        std::string chunk(65536, 'x');
        long long left = std::wcstoll(argv[2], nullptr, 10);
        while (left > 0) {
            size_t n = left < (long long)chunk.size() ? size_t(left) : chunk.size();
            put(out, chunk.substr(0, n));
            left -= (long long)n;
        }
        return 0;
    }
    if (mode == L"maven") {
        std::string source;
        HANDLE f = ::CreateFileW(L"src\\main\\java\\com\\example\\Main.java", GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            put(out, "[ERROR] no Main.java\n");
            return 2;
        }
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) source.append(buf, n);
        ::CloseHandle(f);
        if (source.find("FAIL_GBK") != std::string::npos) {
            put(out, "[ERROR] Main.java:[3,1] \xD5\xD2\xB2\xBB\xB5\xBD\xB7\xFB\xBA\xC5\r\n");
            return 1;
        }
        if (source.find("FAIL_UTF8") != std::string::npos) {
            put(out,
                "[ERROR] Main.java:[3,1] "
                "\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE7\xAC\xA6\xE5\x8F\xB7\n");
            return 1;
        }
        ::CreateDirectoryW(L"target", nullptr);
        HANDLE jar = ::CreateFileW(L"target\\Demo.jar", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        put(jar, "jar of Demo");
        ::CloseHandle(jar);
        return 0;
    }
    return 101;
}
