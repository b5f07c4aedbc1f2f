// Resident children on Windows: CreateProcessW with three anonymous pipes,
// only the child's ends inherited, in the job of runProcess's children, which
// ends them with the program however it ends.
#include <mutex>
#include <string>
#include <vector>

#include "ascii.h"
#include "platform/resident_process.h"
#include "platform/windows/child_job.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide.h"

namespace qh {

struct ResidentChild {
    win::Handle process;
    DWORD pid = 0;
    win::Handle input;   // write end of the child's standard input
    win::Handle output;  // read end of its standard output
    win::Handle error;   // read end of its standard error
    std::mutex inputMutex;
};

namespace {

// The last entry of each name wins; names compare without regard to case.
std::wstring environmentBlock(const std::vector<std::string>& env) {
    auto nameOf = [](std::string_view e) {
        size_t eq = e.find('=', 1);
        return eq == std::string_view::npos ? e : e.substr(0, eq);
    };
    std::wstring block;
    size_t kept = 0;
    for (size_t i = 0; i < env.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < env.size() && !later; ++j)
            later = equalsNoCase(nameOf(env[j]), nameOf(env[i]));
        if (later) continue;
        block += win::widen(env[i]);
        block += L'\0';
        ++kept;
    }
    if (kept == 0) block += L'\0';
    block += L'\0';
    return block;
}

// A pipe whose child end is inheritable and ours is not.
bool makePipe(win::Handle& ours, win::Handle& theirs, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
    ours.reset(childReads ? write : read);
    theirs.reset(childReads ? read : write);
    ::SetHandleInformation(ours.h, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

void ResidentChildDeleter::operator()(ResidentChild* child) const {
    if (!child) return;
    if (child->process.valid()) {
        ::TerminateProcess(child->process.h, 1);
        ::WaitForSingleObject(child->process.h, INFINITE);
    }
    delete child;
}

Result<ResidentChildPtr> startResidentChild(const ProcessSpec& spec) {
    Result<std::string> resolved = resolveProgram(spec);
    if (const Error* err = errorOf(resolved)) return *err;
    const std::string path = std::get<std::string>(resolved);
    auto startError = [&](DWORD code) {
        return Error{"fork/exec " + path + ": " + win::errorText(code)};
    };
    // Batch files need cmd.exe and its quoting; a resident child is a program.
    std::string_view ext = std::string_view(path).substr(path.size() >= 4 ? path.size() - 4 : 0);
    if (equalsNoCase(ext, ".bat") || equalsNoCase(ext, ".cmd"))
        return startError(ERROR_BAD_EXE_FORMAT);

    ResidentChildPtr child(new ResidentChild);
    win::Handle childIn, childOut, childErr;
    if (!makePipe(child->input, childIn, true) || !makePipe(child->output, childOut, false) ||
        !makePipe(child->error, childErr, false))
        return startError(::GetLastError());

    HANDLE handles[3] = {childIn.h, childOut.h, childErr.h};
    SIZE_T attrSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<unsigned char> attrBuf(attrSize);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
        return startError(::GetLastError());
    struct DeleteList {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~DeleteList() { ::DeleteProcThreadAttributeList(list); }
    } deleteList{attrs};
    if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     sizeof handles, nullptr, nullptr))
        return startError(::GetLastError());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = childIn.h;
    si.StartupInfo.hStdOutput = childOut.h;
    si.StartupInfo.hStdError = childErr.h;
    si.lpAttributeList = attrs;

    std::wstring application = win::widen(path);
    std::wstring line = win::argumentLine(spec.program, spec.args);
    std::wstring block = environmentBlock(spec.env);
    std::wstring dir = spec.workDir.empty() ? std::wstring() : win::filePath(spec.workDir);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                              EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                          block.data(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi))
        return startError(::GetLastError());
    child->process.reset(pi.hProcess);
    child->pid = pi.dwProcessId;
    win::Handle thread(pi.hThread);
    // In the job before it runs, so that nothing it starts escapes the job.
    if (HANDLE job = win::childJob()) ::AssignProcessToJobObject(job, child->process.h);
    ::ResumeThread(thread.h);
    return child;
}

long readResidentChild(ResidentChild& child, ChildStream stream, char* into, std::size_t size) {
    HANDLE h = stream == ChildStream::Output ? child.output.h : child.error.h;
    DWORD n = 0;
    DWORD want = size > 0x10000000 ? 0x10000000 : DWORD(size);
    if (::ReadFile(h, into, want, &n, nullptr)) return long(n);
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

MaybeError writeResidentChild(ResidentChild& child, std::string_view bytes) {
    std::lock_guard lock(child.inputMutex);
    if (!child.input.valid()) return Error{"write: the input is closed"};
    while (!bytes.empty()) {
        DWORD n = 0;
        DWORD want = bytes.size() > 0x10000000 ? 0x10000000 : DWORD(bytes.size());
        if (!::WriteFile(child.input.h, bytes.data(), want, &n, nullptr))
            return Error{"write: " + win::errorText(::GetLastError())};
        bytes.remove_prefix(n);
    }
    return std::nullopt;
}

void closeResidentInput(ResidentChild& child) {
    std::lock_guard lock(child.inputMutex);
    child.input.reset();
}

void killResidentChild(ResidentChild& child) {
    if (child.process.valid()) ::TerminateProcess(child.process.h, 1);
}

int waitResidentChild(ResidentChild& child) {
    // Whatever it started runs in the job of every child, which ends with
    // the program.
    ::WaitForSingleObject(child.process.h, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.process.h, &code);
    return int(code);
}

long residentChildId(const ResidentChild& child) {
    return long(child.pid);
}

void endResidentChildren() {
    // They run in the job of every child, which endChildProcesses ends.
    if (HANDLE job = win::childJob()) ::TerminateJobObject(job, 1);
}

}  // namespace qh
