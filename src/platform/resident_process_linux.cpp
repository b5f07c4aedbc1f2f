// Resident children on Linux: fork and execve with three pipes, the child
// leading a process group of its own, as runProcess's children do. Its
// standard input is one end of a socket pair, so that writing to a child
// that has gone fails with EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE
// in whichever thread writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ascii.h"
#include "platform/resident_process.h"

namespace qh {

struct ResidentChild {
    pid_t pid = -1;
    int input = -1;   // our end of the child's standard input
    int output = -1;  // read end of its standard output
    int error = -1;   // read end of its standard error
    std::mutex inputMutex;
    // Once reaped, its id may be another process's: nothing is sent to it.
    std::mutex endMutex;
    bool reaped = false;
    int exitStatus = -1;
};

namespace {

// The resident children running now, each the leader of its own group.
struct Residents {
    std::mutex mutex;
    std::set<pid_t> pids;
};

Residents& residents() {
    static Residents* r = new Residents;  // never destroyed: see RunningChildren
    return *r;
}

std::string errnoText(int err) {
    const char* d = ::strerrordesc_np(err);
    return d ? lowerFirst(d) : "errno " + std::to_string(err);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Runs in the child between fork and execve: async-signal-safe calls only.
[[noreturn]] void childStart(const char* path, char* const* argv, char* const* envp,
                             const char* workDir, int in, int out, int err, int status, int maxFd,
                             pid_t parent) {
    auto fail = [&](int e) {
        ssize_t ignored = ::write(status, &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    };
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);

    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Above the standard descriptors first, so that none overwrites another.
    status = ::fcntl(status, F_DUPFD_CLOEXEC, 3);
    if (status < 0) ::_exit(127);
    in = ::fcntl(in, F_DUPFD_CLOEXEC, 3);
    out = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
    err = ::fcntl(err, F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0 || err < 0) fail(errno);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail(errno);
    if (workDir[0] != '\0' && ::chdir(workDir) != 0) fail(errno);
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd <= maxFd; ++fd) {
            if (fd != status) ::close(fd);
        }
    }
    ::execve(path, argv, envp);
    fail(errno);
    ::_exit(127);
}

}  // namespace

void ResidentChildDeleter::operator()(ResidentChild* child) const {
    if (!child) return;
    if (child->pid > 0 && !child->reaped) {
        ::kill(-child->pid, SIGKILL);
        {
            Residents& r = residents();
            std::lock_guard lock(r.mutex);
            r.pids.erase(child->pid);
        }
        int status = 0;
        while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeFd(child->input);
    closeFd(child->output);
    closeFd(child->error);
    delete child;
}

Result<ResidentChildPtr> startResidentChild(const ProcessSpec& spec) {
    Result<std::string> resolved = resolveProgram(spec);
    if (const Error* err = errorOf(resolved)) return *err;
    const std::string path = std::get<std::string>(resolved);
    auto startError = [&](int err) { return Error{"fork/exec " + path + ": " + errnoText(err)}; };

    // The last entry of each name wins, as for runProcess.
    std::vector<std::string> env;
    for (size_t i = 0; i < spec.env.size(); ++i) {
        std::string_view e = spec.env[i];
        std::string_view name = e.substr(0, e.find('='));
        bool later = false;
        for (size_t j = i + 1; j < spec.env.size() && !later; ++j)
            later = std::string_view(spec.env[j]).substr(0, spec.env[j].find('=')) == name;
        if (!later) env.push_back(spec.env[i]);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    long openMax = ::sysconf(_SC_OPEN_MAX);
    int maxFd = openMax > 0 ? int(std::min(openMax, 65536L)) - 1 : 1023;

    ResidentChildPtr child(new ResidentChild);
    int in[2], out[2], err[2], status[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return startError(errno);
    child->input = in[0];
    int childIn = in[1];
    auto closeChildEnds = [&](std::initializer_list<int*> fds) {
        for (int* fd : fds) closeFd(*fd);
    };
    if (::pipe2(out, O_CLOEXEC) != 0) {
        int e = errno;
        closeFd(childIn);
        return startError(e);
    }
    child->output = out[0];
    if (::pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        closeChildEnds({&childIn, &out[1]});
        return startError(e);
    }
    child->error = err[0];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        int e = errno;
        closeChildEnds({&childIn, &out[1], &err[1]});
        return startError(e);
    }
    // Only the child's end of its input is read by it; ours only writes.
    ::shutdown(child->input, SHUT_RD);

    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = ::getpid();
    Residents& r = residents();
    std::unique_lock lock(r.mutex);
    pid_t pid = ::fork();
    if (pid == 0) {
        childStart(path.c_str(), argv.data(), envp.data(), spec.workDir.c_str(), childIn, out[1],
                   err[1], status[1], maxFd, parent);
    }
    int forkErr = errno;
    if (pid > 0) {
        ::setpgid(pid, pid);
        r.pids.insert(pid);
        child->pid = pid;
    }
    lock.unlock();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    closeChildEnds({&childIn, &out[1], &err[1], &status[1]});
    if (pid < 0) {
        closeFd(status[0]);
        return startError(forkErr);
    }

    // The status pipe ends without data when execve succeeds.
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(status[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    closeFd(status[0]);
    if (got > 0) return startError(got == sizeof failure ? failure : EIO);  // the deleter reaps it
    return child;
}

long readResidentChild(ResidentChild& child, ChildStream stream, char* into, std::size_t size) {
    int fd = stream == ChildStream::Output ? child.output : child.error;
    for (;;) {
        ssize_t n = ::read(fd, into, size);
        if (n >= 0) return long(n);
        if (errno != EINTR) return -1;
    }
}

MaybeError writeResidentChild(ResidentChild& child, std::string_view bytes) {
    std::lock_guard lock(child.inputMutex);
    while (!bytes.empty()) {
        ssize_t n = ::send(child.input, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{"write: " + errnoText(errno)};
        }
        bytes.remove_prefix(size_t(n));
    }
    return std::nullopt;
}

void closeResidentInput(ResidentChild& child) {
    std::lock_guard lock(child.inputMutex);
    ::shutdown(child.input, SHUT_WR);
}

void killResidentChild(ResidentChild& child) {
    std::lock_guard lock(child.endMutex);
    if (child.pid > 0 && !child.reaped) ::kill(-child.pid, SIGKILL);
}

int waitResidentChild(ResidentChild& child) {
    // The child is waited for without being reaped first, so that its group
    // can still be named by its id: what it started and left behind ends too.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(child.endMutex);
    if (child.reaped) return child.exitStatus;
    ::kill(-child.pid, SIGKILL);
    {
        Residents& r = residents();
        std::lock_guard residentsLock(r.mutex);
        r.pids.erase(child.pid);
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;
    child.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return child.exitStatus;
}

long residentChildId(const ResidentChild& child) {
    return long(child.pid);
}

void endResidentChildren() {
    Residents& r = residents();
    std::lock_guard lock(r.mutex);
    for (pid_t pid : r.pids) ::kill(-pid, SIGKILL);
}

}  // namespace qh
