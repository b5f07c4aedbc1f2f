#include "fake_services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

extern char** environ;

namespace qh::test {

FakeServices::~FakeServices() {
    if (stdinFd >= 0) ::close(stdinFd);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

bool FakeServices::setFaults(const nlohmann::json& faults) const {
    HttpReply r =
        httpRequest(http, "POST", "/_control/faults", {{"Content-Type", "application/json"}},
                    faults.is_null() ? "{}" : faults.dump());
    return r.status == 200;
}

nlohmann::json FakeServices::requests() const {
    HttpReply r = httpRequest(http, "GET", "/_control/log");
    nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    return j.is_discarded() ? nlohmann::json::array() : j;
}

std::string startFakeServices(FakeServices& s, const nlohmann::json& config, const std::string& dir,
                              const std::string& cert, const std::string& key) {
    const std::string configPath = dir + "/fake-services.json";
    writeFile(configPath, config.dump(2));
    s.errPath = dir + "/fake-services.err";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    std::vector<std::string> args = {
        "node", QH_SOURCE_DIR "/tests/fixtures/fake-services/server.mjs", "--config", configPath};
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert, "--key", key});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return "cannot start node";
    }
    s.pid = pid;
    s.stdinFd = in[1];
    // The first line on its standard output names the ports.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) break;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    ::close(out[0]);
    nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
    if (ports.is_discarded() || !ports.contains("http"))
        return "the server did not start: " + line + readFile(s.errPath);
    s.http = ports["http"].get<std::uint16_t>();
    if (ports.contains("https")) s.https = ports["https"].get<std::uint16_t>();
    return "";
}

std::string makeSelfSignedCertificate(const std::string& dir) {
    ProcessResult r =
        runProcess({"openssl",
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/key.pem",
                     "-out", dir + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                    dir,
                    currentEnvironment()});
    if (r.error) return "openssl: " + r.error->message + "\n" + r.output;
    return "";
}

}  // namespace qh::test
