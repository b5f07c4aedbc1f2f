#include "toolchains/verified_download.h"

#include "platform/durable_file.h"
#include "platform/fs.h"
#include "platform/sha256.h"

namespace qh {
namespace {

VerifiedResult failed(const VerifiedDownload& d, DownloadFailure f, std::string detail) {
    removeAll(d.partPath);
    VerifiedResult r;
    r.failure = f;
    r.detail = std::move(detail);
    return r;
}

}  // namespace

VerifiedResult downloadVerified(const VerifiedDownload& d, FetchOptions options,
                                const std::function<void()>& onVerifying) {
    options.maxBytes = d.size;
    FetchResult fetch = fetchToFile(d.url, d.partPath, options);
    if (!fetch.ok()) {
        const bool cancelled = fetch.failure == FetchFailure::Cancelled;
        VerifiedResult r = failed(
            d, cancelled ? DownloadFailure::Cancelled : DownloadFailure::Fetch, fetch.detail);
        r.fetch = fetch;
        return r;
    }
    FileStamp stamp = fileStamp(d.partPath);
    if (!stamp.exists || stamp.size != d.size || fetch.received != d.size) {
        VerifiedResult r = failed(
            d, DownloadFailure::SizeMismatch,
            "received " + std::to_string(fetch.received) + " bytes of " + std::to_string(d.size));
        r.fetch = fetch;
        return r;
    }
    if (onVerifying) onVerifying();
    std::string actual;
    if (MaybeError err = sha256File(d.partPath, actual, options.cancel)) {
        const bool cancelled = options.cancel && options.cancel->load();
        return failed(d, cancelled ? DownloadFailure::Cancelled : DownloadFailure::Read,
                      err->message);
    }
    if (actual != d.sha256) {
        VerifiedResult r = failed(d, DownloadFailure::ChecksumMismatch,
                                  "SHA-256 " + actual + ", expected " + d.sha256);
        r.actualSha256 = actual;
        r.fetch = fetch;
        return r;
    }
    VerifiedResult r;
    r.fetch = fetch;
    if (!d.finalPath.empty()) {
        if (MaybeError err = moveFileDurably(d.partPath, d.finalPath)) {
            VerifiedResult f = failed(d, DownloadFailure::Move, err->message);
            f.fetch = fetch;
            return f;
        }
    }
    return r;
}

}  // namespace qh
