#include "test_support.h"

#include "layout.h"
#include "log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

extern char** environ;

namespace qh::test {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qhtest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable first so that tests that remove write bits clean up too.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ec);
}

void writeFile(const std::string& path, std::string_view content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), std::streamsize(content.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) {
    fs::create_directories(path);
}

std::string HttpReply::header(std::string_view name) const {
    auto v = findHeader(headers, name);
    return v ? std::string(*v) : std::string();
}

bool HttpReply::has(std::string_view name) const {
    return findHeader(headers, name).has_value();
}

HttpReply rawRequest(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout,
                     bool headRequest) {
    HttpReply reply;
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code ec;
    stream.expires_after(timeout);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return reply;
    stream.expires_after(timeout);
    asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) return reply;

    beast::flat_buffer buf;
    auto parser = std::make_unique<http::response_parser<http::string_body>>();
    for (;;) {
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        parser->skip(headRequest);
        stream.expires_after(timeout);
        http::read(stream, buf, *parser, ec);
        if (ec) break;
        // Skip interim responses such as 100 Continue.
        if (parser->get().result_int() / 100 != 1) break;
        parser = std::make_unique<http::response_parser<http::string_body>>();
    }
    if (!parser->is_header_done()) return reply;
    const auto& res = parser->get();
    reply.status = int(res.result_int());
    for (const auto& field : res)
        reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.body = res.body();
    return reply;
}

HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      const HeaderList& extra, std::string_view body) {
    std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    req += "Host: localhost:" + std::to_string(port) + "\r\n";
    req += "Connection: close\r\n";
    bool hasLength = false;
    for (const auto& [k, v] : extra) {
        req += k + ": " + v + "\r\n";
        if (strcasecmp(k.c_str(), "Content-Length") == 0) hasLength = true;
    }
    if (!body.empty() && !hasLength)
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    req.append(body);
    return rawRequest(port, req, std::chrono::seconds(120), method == "HEAD");
}

LogCapture::LogCapture() {
    fd = ::open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    previous = setLogFd(fd);
}

LogCapture::~LogCapture() {
    setLogFd(previous);
    ::close(fd);
}

std::string LogCapture::text() const {
    return readFile(dir / "log");
}

std::string LogCapture::messages() const {
    static const std::regex stamp("(^|\n)\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ");
    return std::regex_replace(text(), stamp, "$1");
}

CapturedResponse::CapturedResponse() {
    response.output = [this](const std::vector<std::string_view>& pieces) {
        for (auto p : pieces) wire.append(p);
        return true;
    };
}

int CapturedResponse::status() const {
    if (wire.size() < 12) return 0;
    return std::atoi(wire.c_str() + 9);
}

// The header fields as written after the status line, "Name: value" each.
static HeaderList headerFieldsOf(const std::string& wire) {
    size_t headEnd = wire.find("\r\n\r\n");
    std::string_view head =
        std::string_view(wire).substr(0, headEnd == std::string::npos ? wire.size() : headEnd + 2);
    HeaderList fields;
    size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        size_t start = pos + 2, end = head.find("\r\n", start);
        std::string_view line = head.substr(start, end - start);
        if (size_t colon = line.find(':'); colon != std::string_view::npos)
            fields.emplace_back(line.substr(0, colon),
                                line.substr(std::min(colon + 2, line.size())));
        pos = end;
    }
    return fields;
}

std::string CapturedResponse::header(std::string_view name) const {
    return std::string(findHeader(headerFieldsOf(wire), name).value_or(""));
}

bool CapturedResponse::has(std::string_view name) const {
    return findHeader(headerFieldsOf(wire), name).has_value();
}

std::string CapturedResponse::body() const {
    size_t end = wire.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : wire.substr(end + 4);
}

Child::~Child() {
    if (pid > 0 && exitStatus < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string Child::err() const {
    try {
        return readFile(errPath);
    } catch (...) {
        return {};
    }
}

bool Child::waitForErr(std::string_view needle, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (err().find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool Child::wait(std::chrono::milliseconds timeout) {
    if (exitStatus >= 0) return true;
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Child::signal(int sig) const {
    ::kill(pid, sig);
}

void startChild(Child& child, const std::string& program, const std::vector<std::string>& set,
                const std::vector<std::string>& unset, const std::string& errPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        bool drop = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const auto& s : set)
            if (s.substr(0, s.find('=')) == name) drop = true;
        if (!drop) env.emplace_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    child.pid = pid;
    child.errPath = errPath;
}

ScopedEnv::ScopedEnv(std::string n, std::optional<std::string> value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedLayout::ScopedLayout()
    : appDir(qh::appDir),
      resourcesDir(qh::resourcesDir),
      mavenHome(qh::mavenHome),
      buildsDir(qh::buildsDir),
      projectsDir(qh::projectsDir),
      mavenCommand(qh::mavenCommand) {}

ScopedLayout::~ScopedLayout() {
    qh::appDir = appDir;
    qh::resourcesDir = resourcesDir;
    qh::mavenHome = mavenHome;
    qh::buildsDir = buildsDir;
    qh::projectsDir = projectsDir;
    qh::mavenCommand = mavenCommand;
}

}  // namespace qh::test
