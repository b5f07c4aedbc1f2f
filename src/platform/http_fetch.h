#pragma once
// An HTTP(S) client for downloads: a body streamed into a file, or a small
// one read into memory. Certificates are verified, redirects are followed
// under the rules of toolchains/source_url.h (the first address is held to
// them too), and the caller can watch the progress and cancel.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qh {

enum class FetchFailure {
    None,
    Refused,     // an address (the first or a redirect's) is not allowed, or too many redirects
    Resolve,     // the host name could not be resolved
    Connect,     // no connection (refused, unreachable, or the connect time limit passed)
    Tls,         // the secure connection failed: certificate not trusted, handshake failed
    Stalled,     // no byte arrived within the stall time limit
    Cut,         // the connection ended before the whole body had arrived
    HttpStatus,  // the final answer's status was not 2xx (see status)
    TooLarge,    // the body is larger than maxBytes
    Write,       // the file could not be written (diskFull when the disk is full)
    Cancelled,   // the cancel flag was set
    Other,
};

struct FetchOptions {
    std::string userAgent;  // sent as User-Agent on every request
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    std::uint64_t maxBytes = 0;  // a longer body fails with TooLarge; 0: no limit
    int maxRedirects = 10;
    // Checked between chunks and while waiting; a set flag ends the transfer
    // within about a quarter of a second.
    const std::atomic<bool>* cancel = nullptr;
    // Called from the fetching thread as bytes arrive: bytes of the body so
    // far and the whole body's length (0 while unknown).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
};

struct FetchResult {
    FetchFailure failure = FetchFailure::None;
    int status = 0;         // the last answer's HTTP status; 0 when none came
    std::string host;       // the host of the last address asked
    std::string url;        // the last address asked (after redirects)
    std::string detail;     // what went wrong, in English, for the log
    bool diskFull = false;  // with Write: no space left on the device
    std::uint64_t received = 0;
    bool ok() const { return failure == FetchFailure::None; }
};

// Writes the body of a GET of url into path (created or truncated). On
// failure the file is left as it is for the caller to delete.
FetchResult fetchToFile(const std::string& url, const std::string& path,
                        const FetchOptions& options);

// A GET of url into body; options.maxBytes should be set.
FetchResult fetchToMemory(const std::string& url, std::string& body, const FetchOptions& options);

}  // namespace qh
