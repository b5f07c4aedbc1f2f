// The process runner on Windows: CreateProcessW with the child's standard
// output and standard error in one pipe that is read while it runs, its
// standard input from NUL and, of all the parent's handles, only these two
// inherited. Batch scripts (.cmd, .bat) run through cmd.exe with a command
// line built for its /s rule, the script's path passed in a variable of the
// child's environment so that no character of it is taken for cmd.exe's
// syntax ("C:\Program Files (x86)\...", "C:\Users\a\100%PATH%x\...").
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "platform/process.h"
#include "platform/windows/child_job.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide.h"

namespace qh {

// Every child runs in this job, which ends them, and whatever they started,
// when the program ends by endChildProcesses or when its last handle closes
// with the process, however the process ends. The handle is never closed
// before that.
HANDLE win::childJob() {
    static HANDLE job = [] {
        HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

namespace {

// A child's exit status as the run error says it: in decimal, or, from
// 65536 up (an abnormal end such as 0xc0000005), as 0x and hex digits.
std::string exitStatusText(DWORD code) {
    if (code < 65536) return "exit status " + std::to_string(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(code));
    return std::string("exit status ") + hex;
}

std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool endsWithText(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && equalsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The name of an entry: what precedes the first "=" after the first
// character, so that "=C:=C:\dir" is named "=C:".
std::string_view envName(std::string_view entry) {
    size_t eq = entry.find('=', 1);
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// Keeps the last entry of each name (names compare without regard to case).
std::vector<std::string> dedupEnv(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    for (size_t i = 0; i < env.size(); ++i) {
        std::string_view name = envName(env[i]);
        bool later = false;
        for (size_t j = i + 1; j < env.size() && !later; ++j)
            later = equalsNoCase(envName(env[j]), name);
        if (!later) out.push_back(env[i]);
    }
    return out;
}

// The value of NAME in env, or in the process's own environment when env has none.
std::string variable(const std::vector<std::string>& env, std::string_view name) {
    for (const std::string& e : env)
        if (equalsNoCase(envName(e), name)) return e.substr(name.size() + 1);
    std::wstring wname = win::widen(name);
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    value.resize(n);
    return win::narrow(value);
}

bool isSep(char c) {
    return c == '\\' || c == '/';
}

bool isFile(const std::string& path) {
    DWORD attrs = ::GetFileAttributesW(win::filePath(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The elements of a ";"-separated list, each without surrounding quotes.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string item(list.substr(start, end - start));
        std::erase(item, '"');
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The file a name stands for, the way Windows finds commands: the name as
// given when its last element has an extension, then with each extension of
// PATHEXT in turn.
bool findExecutable(const std::string& file, const std::vector<std::string>& exts,
                    std::string& found) {
    size_t lastSep = file.find_last_of("\\/");
    std::string_view last =
        std::string_view(file).substr(lastSep == std::string::npos ? 0 : lastSep + 1);
    if (last.find('.') != std::string_view::npos && isFile(file)) {
        found = file;
        return true;
    }
    for (const std::string& ext : exts) {
        if (isFile(file + ext)) {
            found = file + ext;
            return true;
        }
    }
    return false;
}

bool isAbsolute(std::string_view dir) {
    return (dir.size() >= 3 && dir[1] == ':' && isSep(dir[2])) ||
           (dir.size() >= 2 && isSep(dir[0]) && isSep(dir[1]));
}

// Looks a bare name up on PATH. Only absolute folders are searched, and the
// working folder is not searched first as cmd.exe would: the result must
// not depend on where the caller happens to be.
bool lookPath(const std::string& name, const std::vector<std::string>& env, std::string& found) {
    if (name.empty()) return false;
    std::string pathext = variable(env, "PATHEXT");
    std::vector<std::string> exts = splitList(pathext.empty() ? ".COM;.EXE;.BAT;.CMD" : pathext);
    for (std::string& e : exts)
        if (!e.starts_with('.')) e.insert(e.begin(), '.');
    for (const std::string& dir : splitList(variable(env, "PATH"))) {
        if (!isAbsolute(dir)) continue;
        std::string base = dir;
        if (!isSep(base.back())) base.push_back('\\');
        if (findExecutable(base + name, exts, found)) return true;
    }
    return false;
}

// One argument as the C runtime's command-line parser reads it back.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// One word of a command for cmd.exe: quoted when it holds a blank or a
// character cmd.exe would act on. cmd.exe knows no escape inside quotes.
void appendCmdWord(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t&|<>^(),;=") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    line += word;
    line += L'"';
}

std::wstring commandInterpreter(const std::vector<std::string>& env) {
    std::string comspec = variable(env, "ComSpec");
    if (!comspec.empty() && isFile(comspec)) return win::widen(comspec);
    wchar_t sys[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(sys, MAX_PATH);
    return std::wstring(sys, n) + L"\\cmd.exe";
}

// The environment block: "NAME=value" entries, each ended by a NUL, and one
// more NUL at the end.
std::wstring environmentBlock(const std::vector<std::string>& env) {
    std::wstring block;
    for (const std::string& e : env) {
        block += win::widen(e);
        block += L'\0';
    }
    if (env.empty()) block += L'\0';
    block += L'\0';
    return block;
}

bool isBatchFile(std::string_view path) {
    return endsWithText(path, ".cmd") || endsWithText(path, ".bat");
}

bool isCommandInterpreter(std::string_view program) {
    size_t sep = program.find_last_of("\\/");
    std::string_view last = program.substr(sep == std::string_view::npos ? 0 : sep + 1);
    return equalsNoCase(last, "cmd") || equalsNoCase(last, "cmd.exe");
}

}  // namespace

// With /s, cmd.exe drops the first and the last quote of what follows /c
// and runs the rest, so the whole command is wrapped in one more pair of
// quotes. cmd.exe replaces %NAME% once and never reads the result again for
// "%"; inside the quotes the other characters it acts on are plain text.
// /v:off keeps "!" plain even where delayed expansion is on by default, and
// /d skips the AutoRun commands a user may have set up.
std::wstring win::batchCommandLine(const std::wstring& interpreter,
                                   const std::vector<std::string>& words) {
    std::wstring line =
        L"\"" + interpreter + L"\" /d /v:off /s /c \"\"%" + win::widen(kBatchFileVariable) + L"%\"";
    for (const std::string& w : words) {
        line += L' ';
        appendCmdWord(line, win::widen(w));
    }
    line += L'"';
    return line;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> env;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block) return env;
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) env.push_back(win::narrow(p));
    ::FreeEnvironmentStringsW(block);
    return env;
}

std::optional<std::string> variableOf(const std::vector<std::string>& env, std::string_view name) {
    std::optional<std::string> value;
    for (const std::string& e : env)
        if (e.size() > name.size() && e[name.size()] == '=' && equalsNoCase(envName(e), name))
            value = e.substr(name.size() + 1);
    return value;
}

std::vector<std::string> withVariable(std::vector<std::string> env, const std::string& name,
                                      const std::string& value) {
    // Windows compares names without regard to letter case.
    std::erase_if(env, [&](const std::string& e) { return equalsNoCase(envName(e), name); });
    env.push_back(name + "=" + value);
    return env;
}

std::vector<std::string> withFolderFirstOnPath(std::vector<std::string> env,
                                               const std::string& folder) {
    std::string path = folder;
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        if (!equalsNoCase(envName(*it), "PATH")) continue;
        std::string old = it->substr(5);
        if (!old.empty()) path += ";" + old;
        break;
    }
    return withVariable(std::move(env), "PATH", path);
}

Result<std::string> resolveProgram(const ProcessSpec& run) {
    std::vector<std::string> env = dedupEnv(run.env);
    std::string path = run.program;
    if (run.program.find_first_of("\\/:") == std::string::npos) {
        // The command interpreter is the system's own, as CreateProcess would
        // find it in the system folder before PATH; any other bare name is
        // looked up on PATH.
        if (isCommandInterpreter(run.program)) {
            path = win::narrow(commandInterpreter(env));
        } else if (!lookPath(run.program, env, path)) {
            return Error{"exec: " + quoted(run.program) + ": executable file not found in %PATH%"};
        }
    } else {
        // A relative path is taken from the child's working folder.
        std::string probe = path;
        if (!isAbsolute(path) && !run.workDir.empty()) probe = run.workDir + "\\" + path;
        std::string found;
        std::vector<std::string> exts = {".com", ".exe", ".bat", ".cmd"};
        if (!findExecutable(probe, exts, found))
            return Error{"exec: " + quoted(run.program) + ": file does not exist"};
        path = found;
    }
    return path;
}

std::wstring win::argumentLine(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line;
    appendArgument(line, win::widen(program));
    for (const std::string& a : args) {
        line += L' ';
        appendArgument(line, win::widen(a));
    }
    return line;
}

ProcessResult runProcess(const ProcessSpec& run) {
    ProcessResult result;
    std::vector<std::string> env = dedupEnv(run.env);

    Result<std::string> resolved = resolveProgram(run);
    if (const Error* err = errorOf(resolved)) {
        result.error = *err;
        return result;
    }
    std::string path = std::get<std::string>(resolved);

    auto startError = [&](const std::string& text) {
        result.error = Error{"fork/exec " + path + ": " + text};
        return result;
    };

    if (!run.workDir.empty()) {
        DWORD attrs = ::GetFileAttributesW(win::filePath(run.workDir).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES)
            return startError("chdir " + run.workDir + ": " + win::errorText(::GetLastError()));
        if (!(attrs & FILE_ATTRIBUTE_DIRECTORY))
            return startError("chdir " + run.workDir + ": " + win::errorText(ERROR_DIRECTORY));
    }

    // The application and its command line. "cmd /c COMMAND ..." and a batch
    // file both become cmd.exe's /d /s /c form.
    // The batch file's path goes to cmd.exe in the child's environment.
    std::wstring application, line;
    if (isBatchFile(path)) {
        application = commandInterpreter(env);
        line = win::batchCommandLine(application, run.args);
        env = withVariable(env, std::string(win::kBatchFileVariable), path);
    } else if (isCommandInterpreter(path) && !run.args.empty() && equalsNoCase(run.args[0], "/c") &&
               run.args.size() >= 2) {
        application = win::widen(path);
        line = win::batchCommandLine(
            application, std::vector<std::string>(run.args.begin() + 2, run.args.end()));
        env = withVariable(env, std::string(win::kBatchFileVariable), run.args[1]);
    } else {
        application = win::widen(path);
        line = win::argumentLine(run.program, run.args);
    }

    // The two handles the child gets, inheritable; nothing else is passed on
    // (the attribute list below names them).
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    win::Handle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
    if (!nul.valid()) return startError(win::errorText(::GetLastError()));
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return startError(win::errorText(::GetLastError()));
    win::Handle outRead(readEnd), outWrite(writeEnd);
    ::SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);

    HANDLE handles[2] = {nul.h, outWrite.h};
    SIZE_T attrSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<unsigned char> attrBuf(attrSize);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
        return startError(win::errorText(::GetLastError()));
    struct DeleteList {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~DeleteList() { ::DeleteProcThreadAttributeList(list); }
    } deleteList{attrs};
    if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     sizeof handles, nullptr, nullptr))
        return startError(win::errorText(::GetLastError()));

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.h;
    si.StartupInfo.hStdOutput = outWrite.h;
    si.StartupInfo.hStdError = outWrite.h;
    si.lpAttributeList = attrs;

    std::wstring block = environmentBlock(env);
    std::wstring dir = run.workDir.empty() ? std::wstring() : win::filePath(run.workDir);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                              EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                          block.data(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi))
        return startError(win::errorText(::GetLastError()));
    win::Handle process(pi.hProcess), thread(pi.hThread);
    // In the job before it runs, so that nothing it starts escapes the job.
    if (HANDLE job = win::childJob()) ::AssignProcessToJobObject(job, process.h);
    ::ResumeThread(thread.h);
    // The child holds its own copies now; the pipe ends when the child (and
    // whatever it started with them) has closed them.
    nul.reset();
    outWrite.reset();

    constexpr DWORD kChunk = 64 * 1024;
    bool readOk = true;
    DWORD readErr = 0;
    for (;;) {
        size_t old = result.output.size();
        if (result.output.capacity() - old < kChunk)
            result.output.reserve(std::max(result.output.capacity() * 2, old + kChunk));
        result.output.resize(old + kChunk);
        DWORD n = 0;
        BOOL ok = ::ReadFile(outRead.h, result.output.data() + old, kChunk, &n, nullptr);
        result.output.resize(old + n);
        if (!ok) {
            DWORD e = ::GetLastError();
            if (e != ERROR_BROKEN_PIPE) {
                readOk = false;
                readErr = e;
            }
            break;
        }
    }
    outRead.reset();

    DWORD code = 0;
    if (::WaitForSingleObject(process.h, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.h, &code)) {
        result.error = Error{"wait: " + win::errorText(::GetLastError())};
    } else if (code != 0) {
        result.error = Error{exitStatusText(code)};
    } else if (!readOk) {
        result.error = Error{"read output: " + win::errorText(readErr)};
    }
    return result;
}

void endChildProcesses() {
    // Resident children are in the same job.
    if (HANDLE job = win::childJob()) ::TerminateJobObject(job, 1);
}

}  // namespace qh
