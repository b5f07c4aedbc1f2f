#pragma once
// A download whose size and SHA-256 are known beforehand (from the API that
// named it): the bytes go into a part file, are checked, and only then moved
// to their final name. A failure of any kind deletes the part file, so a
// file under the final name is always complete and checked.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http_fetch.h"

namespace qh {

struct VerifiedDownload {
    std::string url;
    std::uint64_t size = 0;  // expected length; a longer body is cut off and fails
    std::string sha256;      // expected digest, lower-case hexadecimal
    std::string partPath;    // where the bytes go while they arrive
    std::string finalPath;   // where the checked file is moved; "" leaves it at partPath
};

enum class DownloadFailure {
    None,
    Fetch,         // see fetch
    SizeMismatch,  // fewer or more bytes than announced
    ChecksumMismatch,
    Read,  // the part file could not be read back for the checksum
    Move,  // the checked file could not be moved to its final name
    Cancelled,
};

struct VerifiedResult {
    DownloadFailure failure = DownloadFailure::None;
    FetchResult fetch;
    std::string actualSha256;  // with ChecksumMismatch
    std::string detail;        // English, for the log
    bool ok() const { return failure == DownloadFailure::None; }
};

// Fetches, checks and moves. options.maxBytes is set to the expected size;
// onVerifying is called once the bytes are all there, before the checksum.
VerifiedResult downloadVerified(const VerifiedDownload& download, FetchOptions options,
                                const std::function<void()>& onVerifying = {});

}  // namespace qh
