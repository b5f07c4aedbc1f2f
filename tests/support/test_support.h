#pragma once
// Helpers shared by the tests: scratch folders, files and a raw HTTP client.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"
#include "http/router.h"

namespace qh::test {

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes out of scope.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

// The lines of a log (or any text), without their line ends.
std::vector<std::string> logLines(const std::string& text);
// The message of a log line, without its date and time ("<malformed: ...>"
// for a line of another shape).
std::string logMessage(const std::string& line);

void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeDirs(const std::string& path);

struct HttpReply {
    int status = 0;      // 0 when no response could be read
    std::string reason;  // the status line's reason phrase
    HeaderList headers;
    std::string body;
    std::string header(std::string_view name) const;
    bool has(std::string_view name) const;
};

// Sends raw bytes to 127.0.0.1:port and reads one response (HEAD aware).
HttpReply rawRequest(std::uint16_t port, std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30),
                     bool headRequest = false);

// Routes of a test server: handler at "/api/build", the files below
// staticRoot for every other path.
Routes routesWith(Handler handler, std::string staticRoot);

// A GET/HEAD/... of target with a correct Host header and "Connection: close".
HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      const HeaderList& extra = {}, std::string_view body = {});

// The bytes a response puts on the wire, kept in memory instead of going to
// a socket: what a connection would send for a request of that version
// (a HEAD request when headOnly).
struct CapturedResponse {
    std::string wire;       // everything written, head and body
    int writes = 0;         // calls of the connection's output function
    bool reusable = false;  // the connection could carry another request
    explicit CapturedResponse(Response response, bool headOnly = false, unsigned version = 11);
    int status() const;                               // from the status line; 0 if nothing written
    std::string header(std::string_view name) const;  // "" when absent
    bool has(std::string_view name) const;
    std::string body() const;  // what follows the blank line
};

// Sends the logger's entries to a file while in scope.
struct LogCapture {
    TempDir dir;
    int fd = -1, previous = -1;
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string text() const;  // what was logged so far
    // What was logged so far without the date and time that open each entry.
    std::string messages() const;
};

// A program started in the background whose standard error goes to a file.
struct Child {
    int pid = -1;
    std::string errPath;
    int exitStatus = -1;  // after a successful wait: the exit status, or 128+signal
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();                 // kills a child still running
    std::string err() const;  // what it wrote to standard error so far
    // Polls standard error until it holds needle; false after the timeout.
    bool waitForErr(std::string_view needle, std::chrono::milliseconds timeout);
    // Waits for the end of the child; false after the timeout.
    bool wait(std::chrono::milliseconds timeout);
    void signal(int sig) const;
};

// Starts program with the process's environment, less the names in unset and
// with the "NAME=value" entries of set added.
void startChild(Child& child, const std::string& program, const std::vector<std::string>& set,
                const std::vector<std::string>& unset, const std::string& errPath);

// Sets (or, given no value, unsets) one variable of the test process and puts
// the old value back when it goes out of scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace qh::test
