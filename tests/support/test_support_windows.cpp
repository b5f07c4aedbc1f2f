// The parts of the test helpers that use the Windows system calls.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>

#include "log.h"
#include "platform/process.h"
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

// The process handles of the children, by process id: Child keeps only the
// id, and a process that has ended can be asked for its status only through
// a handle held since it started.
std::map<int, HANDLE>& childHandles() {
    static std::map<int, HANDLE> handles;
    return handles;
}
std::mutex childHandlesMutex;

HANDLE childHandle(int pid) {
    std::lock_guard lock(childHandlesMutex);
    auto it = childHandles().find(pid);
    return it == childHandles().end() ? nullptr : it->second;
}

Child::~Child() {
    HANDLE h = childHandle(pid);
    if (!h) return;
    if (exitStatus < 0) {
        ::TerminateProcess(h, 137);
        ::WaitForSingleObject(h, 10000);
    }
    ::CloseHandle(h);
    std::lock_guard lock(childHandlesMutex);
    childHandles().erase(pid);
}

bool Child::wait(std::chrono::milliseconds timeout) {
    if (exitStatus >= 0) return true;
    HANDLE h = childHandle(pid);
    DWORD code = 0;
    if (!h || ::WaitForSingleObject(h, DWORD(timeout.count())) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(h, &code))
        return false;
    exitStatus = int(code);
    return true;
}

void Child::signal(int sig) const {
    // Windows has no signals: the nearest is ending the process with the
    // status a signal would leave.
    if (HANDLE h = childHandle(pid)) ::TerminateProcess(h, UINT(128 + sig));
}

void startChild(Child& child, const std::string& program, const std::vector<std::string>& set,
                const std::vector<std::string>& unset, const std::string& errPath) {
    // The environment: the process's own, less unset, with set added.
    std::vector<std::string> env = currentEnvironment();
    auto named = [](const std::string& entry, std::string_view name) {
        std::string_view n = std::string_view(entry).substr(0, entry.find('=', 1));
        return n.size() == name.size() &&
               ::CompareStringOrdinal(win::widen(n).c_str(), -1, win::widen(name).c_str(), -1,
                                      TRUE) == CSTR_EQUAL;
    };
    for (const std::string& name : unset)
        std::erase_if(env, [&](const std::string& e) { return named(e, name); });
    for (const std::string& entry : set) {
        std::string name = entry.substr(0, entry.find('='));
        std::erase_if(env, [&](const std::string& e) { return named(e, name); });
        env.push_back(entry);
    }
    std::wstring block;
    for (const std::string& e : env) {
        block += win::widen(e);
        block += L'\0';
    }
    block += L'\0';

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    win::Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr));
    win::Handle err(::CreateFileW(win::widen(errPath).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nul.valid() || !err.valid()) throw std::runtime_error("cannot open the child's files");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.h;
    si.hStdOutput = nul.h;
    si.hStdError = err.h;
    std::wstring app = win::widen(program);
    std::wstring line = L"\"" + app + L"\"";
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + program + ": " +
                                 win::errorText(::GetLastError()));
    ::CloseHandle(pi.hThread);
    child.pid = int(pi.dwProcessId);
    std::lock_guard lock(childHandlesMutex);
    childHandles()[child.pid] = pi.hProcess;
    child.errPath = errPath;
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
