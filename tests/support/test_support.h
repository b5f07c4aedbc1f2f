#pragma once
// Helpers shared by the tests: scratch folders, files and a raw HTTP client.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/message.h"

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

void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeDirs(const std::string& path);

struct HttpReply {
    int status = 0;      // 0 when no response could be read
    HeaderList headers;
    std::string body;
    std::string header(std::string_view name) const;
    bool has(std::string_view name) const;
};

// Sends raw bytes to 127.0.0.1:port and reads one response (HEAD aware).
HttpReply rawRequest(std::uint16_t port, std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30),
                     bool headRequest = false);

// A GET/HEAD/... of target with a correct Host header and "Connection: close".
HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      const HeaderList& extra = {}, std::string_view body = {});

// A response whose bytes are kept in memory instead of going to a socket.
struct CapturedResponse {
    Response response;
    std::string wire;  // everything written, head and body
    CapturedResponse();
    CapturedResponse(const CapturedResponse&) = delete;
    CapturedResponse& operator=(const CapturedResponse&) = delete;
    int status() const;                         // from the status line; 0 if nothing written
    std::string header(std::string_view name) const;  // "" when absent
    bool has(std::string_view name) const;
    std::string body() const;                   // what follows the blank line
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
};

// A port that was free a moment ago.
std::uint16_t freePort();

}  // namespace qh::test
