// The process runner on Linux: fork and execve, with the child's output read
// through one pipe and start failures sent back over a close-on-exec pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "platform/process.h"
#include "platform/resident_process.h"

extern char** environ;

namespace qh {
namespace {

// The children running now, each the leader of its own process group. The
// record is never destroyed: a runner may still finish while the process exits.
struct RunningChildren {
    std::mutex mutex;
    std::set<pid_t> pids;
};

RunningChildren& runningChildren() {
    static RunningChildren* r = new RunningChildren;
    return *r;
}

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The system's message for an errno value, in English whatever the locale, with its
// first letter in lower case ("permission denied") unless it starts an acronym.

std::string errnoText(int err) {
    const char* d = ::strerrordesc_np(err);
    return d ? lowerFirst(d) : "errno " + std::to_string(err);
}

// "killed", "terminated", "segmentation fault", ...
std::string signalText(int sig) {
    const char* d = ::sigdescr_np(sig);
    return d ? lowerFirst(d) : "signal " + std::to_string(sig);
}

// The name in double quotes, a backslash or a double quote inside preceded by a backslash.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string_view envName(std::string_view entry) {
    size_t eq = entry.find('=');
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// Keeps the last entry of each name, in the order of the entries kept.
std::vector<std::string> dedupEnv(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    out.reserve(env.size());
    for (size_t i = 0; i < env.size(); ++i) {
        std::string_view name = envName(env[i]);
        bool later = false;
        for (size_t j = i + 1; j < env.size() && !later; ++j) later = envName(env[j]) == name;
        if (!later) out.push_back(env[i]);
    }
    return out;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return (st.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0;
}

// Looks a bare name up on PATH like execvp. Only absolute folders are searched: an empty
// or relative PATH element would make the result depend on the caller's working folder.
bool lookPath(const std::string& name, std::string_view pathVar, std::string& found) {
    if (name.empty()) return false;
    size_t start = 0;
    while (start <= pathVar.size()) {
        size_t end = pathVar.find(':', start);
        if (end == std::string_view::npos) end = pathVar.size();
        std::string_view dir = pathVar.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate(dir);
            if (candidate.back() != '/') candidate.push_back('/');
            candidate += name;
            if (isExecutableFile(candidate)) {
                found = candidate;
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// What the child sends back when it cannot start the program.
enum class Step : int { Setup = 1, Chdir = 2, Exec = 3 };
struct StartFailure {
    int step;
    int err;
};

// Runs in the child between fork and execve: async-signal-safe calls only, nothing
// allocated. Never returns.
[[noreturn]] void childStart(const char* path, char* const* argv, char* const* envp,
                             const char* workDir, int devNull, int outWrite, int statusWrite,
                             int maxFd, pid_t parent) {
    auto fail = [&](Step step, int err) {
        StartFailure f{int(step), err};
        ssize_t ignored = ::write(statusWrite, &f, sizeof f);
        (void)ignored;
        ::_exit(127);
    };

    // The child leads a process group of its own, which endChildProcesses ends
    // with everything it started; and it is killed when the program dies
    // without that chance (a crash, or a signal's default action). Had the
    // program died already, the request for that signal would come too late.
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);

    // Signal dispositions and the mask survive execve where they are "ignore" or
    // blocked: the parent ignores SIGPIPE and blocks SIGINT and SIGTERM, which the
    // child must not inherit. Handlers go first, then the mask is emptied.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Move the three descriptors above the standard ones first, so that putting one
    // in place cannot overwrite another that happens to be 0, 1 or 2.
    statusWrite = ::fcntl(statusWrite, F_DUPFD_CLOEXEC, 3);
    if (statusWrite < 0) ::_exit(127);
    devNull = ::fcntl(devNull, F_DUPFD_CLOEXEC, 3);
    outWrite = ::fcntl(outWrite, F_DUPFD_CLOEXEC, 3);
    if (devNull < 0 || outWrite < 0) fail(Step::Setup, errno);
    if (::dup2(devNull, 0) < 0 || ::dup2(outWrite, 1) < 0 || ::dup2(outWrite, 2) < 0)
        fail(Step::Setup, errno);

    if (workDir[0] != '\0' && ::chdir(workDir) != 0) fail(Step::Chdir, errno);

    // Everything above the standard descriptors ends at execve; the status pipe too,
    // which tells the parent that the program has started.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd <= maxFd; ++fd) {
            if (fd != statusWrite) ::close(fd);
        }
    }

    ::execve(path, argv, envp);
    fail(Step::Exec, errno);
    ::_exit(127);  // not reached
}

// Reads until end of file, retrying after interruptions; false on a read error.
bool readAll(int fd, std::string& out) {
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        size_t old = out.size();
        // Grow geometrically; only the chunk read into is touched by resize.
        if (out.capacity() - old < kChunk) out.reserve(std::max(out.capacity() * 2, old + kChunk));
        out.resize(old + kChunk);
        ssize_t n = ::read(fd, out.data() + old, kChunk);
        if (n < 0) {
            out.resize(old);
            if (errno == EINTR) continue;
            return false;
        }
        out.resize(old + size_t(n));
        if (n == 0) return true;
    }
}

// Waits for the child, retrying after interruptions.
int waitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

std::optional<std::string> variableOf(const std::vector<std::string>& env, std::string_view name) {
    std::optional<std::string> value;
    for (const std::string& e : env)
        if (e.find('=') != std::string::npos && envName(e) == name)
            value = e.substr(name.size() + 1);
    return value;
}

std::vector<std::string> withVariable(std::vector<std::string> env, const std::string& name,
                                      const std::string& value) {
    auto sameName = [&](std::string_view entry) { return envName(entry) == name; };
    std::erase_if(env, sameName);
    env.push_back(name + "=" + value);
    return env;
}

std::vector<std::string> withFolderFirstOnPath(std::vector<std::string> env,
                                               const std::string& folder) {
    std::string path = folder;
    // The last entry of a name is the one that counts.
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        if (envName(*it) != "PATH") continue;
        std::string old = it->substr(5);
        if (!old.empty()) path += ":" + old;
        break;
    }
    return withVariable(std::move(env), "PATH", path);
}

Result<std::string> resolveProgram(const ProcessSpec& run) {
    // Resolve the program the way the child will see it.
    std::string path = run.program;
    if (run.program.find('/') == std::string::npos) {
        std::string pathVar;
        bool inSpec = false;
        for (const std::string& e : run.env) {
            if (envName(e) == "PATH") {
                pathVar = e.substr(5);
                inSpec = true;
            }
        }
        if (!inSpec) {
            const char* p = ::getenv("PATH");
            if (p) pathVar = p;
        }
        if (!lookPath(run.program, pathVar, path))
            return Error{"exec: " + quoted(run.program) + ": executable file not found in $PATH"};
    } else {
        // A relative path with a slash is taken from the child's working folder.
        std::string probe = path;
        if (path[0] != '/' && !run.workDir.empty()) probe = run.workDir + "/" + path;
        struct stat st {};
        if (::stat(probe.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return Error{"exec: " + quoted(run.program) + ": file does not exist"};
    }
    return path;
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

    auto startError = [&](int err) {
        result.error = Error{"fork/exec " + path + ": " + errnoText(err)};
        return result;
    };

    // Everything the child needs is built before fork: it may not allocate.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Highest descriptor the child closes one by one where close_range is missing
    // (kernels before 5.11); capped, as the limit can be huge.
    long openMax = ::sysconf(_SC_OPEN_MAX);
    int maxFd = openMax > 0 ? int(std::min(openMax, 65536L)) - 1 : 1023;

    // Every descriptor is close-on-exec from its creation, so children that other
    // threads start meanwhile never keep one of them past their own execve.
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.fd < 0) return startError(errno);
    int outPipe[2], statusPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return startError(errno);
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) return startError(errno);
    Fd statusRead(statusPipe[0]), statusWrite(statusPipe[1]);

    // No handler of the parent may run in the child before it has reset them.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = ::getpid();
    RunningChildren& running = runningChildren();
    std::unique_lock runningLock(running.mutex);
    pid_t pid = ::fork();
    if (pid == 0) {
        childStart(path.c_str(), argv.data(), envp.data(), run.workDir.c_str(), devNull.fd,
                   outWrite.fd, statusWrite.fd, maxFd, parent);
    }
    int forkErr = errno;
    if (pid > 0) {
        // Also here, so that the group exists before endChildProcesses may look.
        ::setpgid(pid, pid);
        running.pids.insert(pid);
    }
    runningLock.unlock();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return startError(forkErr);
    struct Forget {
        pid_t pid;
        ~Forget() {
            RunningChildren& r = runningChildren();
            std::lock_guard lock(r.mutex);
            r.pids.erase(pid);
        }
    } forget{pid};

    devNull.reset();
    outWrite.reset();
    statusWrite.reset();

    // The status pipe ends without data when execve succeeds.
    StartFailure failure{};
    size_t got = 0;
    while (got < sizeof failure) {
        ssize_t n =
            ::read(statusRead.fd, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got > 0) {
        waitChild(pid);
        if (got < sizeof failure) return startError(EIO);
        if (Step(failure.step) == Step::Chdir) {
            result.error = Error{"fork/exec " + path + ": chdir " + run.workDir + ": " +
                                 errnoText(failure.err)};
            return result;
        }
        return startError(failure.err);
    }

    // Standard output and standard error share the pipe: read it while the child
    // runs, so a full pipe never stalls it.
    bool readOk = readAll(outRead.fd, result.output);
    int readErr = errno;
    outRead.reset();  // after a read error the child gets EPIPE instead of blocking
    int status = waitChild(pid);
    if (status < 0) {
        result.error = Error{"wait: " + errnoText(errno)};
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        result.error = Error{"exit status " + std::to_string(WEXITSTATUS(status))};
    } else if (WIFSIGNALED(status)) {
        result.error = Error{"signal: " + signalText(WTERMSIG(status))};
    } else if (!readOk) {
        result.error = Error{"read output: " + errnoText(readErr)};
    }
    return result;
}

void endChildProcesses() {
    {
        RunningChildren& r = runningChildren();
        std::lock_guard lock(r.mutex);
        for (pid_t pid : r.pids) ::kill(-pid, SIGKILL);
    }
    endResidentChildren();
}

}  // namespace qh
