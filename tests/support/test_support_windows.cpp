// The parts of the test helpers that use the Windows system calls.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "log.h"
#include "platform/windows/wide.h"
#include "test_support.h"

namespace qh::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("qhtest-" + std::to_string(rng() % 1000000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            std::u8string u8 = candidate.u8string();
            path.assign(u8.begin(), u8.end());
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

bool exists(const std::string& path) {
    return ::GetFileAttributesW(win::filePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

LogCapture::LogCapture() {
    fd = ::_wopen(win::filePath(dir / "log").c_str(),
                  _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND | _O_BINARY | _O_NOINHERIT, 0644);
    previous = setLogFd(fd);
}

LogCapture::~LogCapture() {
    setLogFd(previous);
    ::_close(fd);
}

ScopedEnv::ScopedEnv(std::string n, std::optional<std::string> value) : name(std::move(n)) {
    std::wstring wname = win::widen(name);
    DWORD len = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (len > 0) {
        std::wstring v(len, L'\0');
        v.resize(::GetEnvironmentVariableW(wname.c_str(), v.data(), len));
        old = win::narrow(v);
    }
    ::SetEnvironmentVariableW(wname.c_str(), value ? win::widen(*value).c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
    ::SetEnvironmentVariableW(win::widen(name).c_str(), old ? win::widen(*old).c_str() : nullptr);
}

}  // namespace qh::test
