#include "http/static_files.h"

#include <climits>
#include <memory>
#include <random>

#include "http/dir_listing.h"
#include "http/http_date.h"
#include "http/http_preconditions.h"
#include "http/http_ranges.h"
#include "http/local_names.h"
#include "http/mime_sniff.h"
#include "http/mime_types.h"
#include "http/url.h"
#include "paths.h"
#include "platform/path_rules.h"
#include "platform/served_file.h"

namespace qh {
namespace {

// Bytes read from a file per read call while streaming it.
constexpr size_t kChunkSize = 256 * 1024;

// The answer to a failed open.
Response openError(OpenFailure failure) {
    switch (failure) {
        case OpenFailure::NotFound:
            return textError(404, "404 page not found");
        case OpenFailure::Forbidden:
            return textError(403, "403 Forbidden");
        default:
            return textError(500, "500 Internal Server Error");
    }
}

// A 301 to a location relative to the request, keeping its query.
Response localRedirect(const Request& req, std::string location) {
    if (req.hasQuery) location += "?" + req.rawQuery;
    Response r;
    r.status = 301;
    r.headers = {{"Location", std::move(location)}};
    return r;
}

// The buffer file bytes pass through on their way to the connection; one per
// connection thread, so that no request pays for allocating it.
char* chunkBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    return buffer.get();
}

// Sends length bytes of the file from offset, the first `ready` of them
// already read into buf. If the file has shrunk or a read fails, what was
// promised cannot be sent: false, and the connection is closed after the
// short body so the client sees the cut.
bool sendFileBytes(const PieceWriter& write, const ServedFile& file, std::uint64_t offset,
                   std::uint64_t length, std::string_view ready = {}) {
    if (!ready.empty()) {
        if (!write(ready)) return false;
        offset += ready.size();
        length -= ready.size();
    }
    char* buf = chunkBuffer();
    while (length > 0) {
        size_t want = length < kChunkSize ? size_t(length) : kChunkSize;
        long long got = readServedAt(file, buf, want, offset);
        if (got <= 0) return false;
        if (!write(std::string_view(buf, size_t(got)))) return false;
        offset += std::uint64_t(got);
        length -= std::uint64_t(got);
        if (size_t(got) < want) return false;
    }
    return true;
}

std::string randomBoundary() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string b(48, '0');
    for (size_t i = 0; i < b.size(); i += 16) {
        std::uint64_t v = rng();
        for (size_t k = 0; k < 16; ++k, v >>= 4) b[i + k] = hex[v & 15];
    }
    return b;
}

std::string contentTypeOf(const ServedFile& file, std::string_view name) {
    std::string type = typeByExtension(extensionOf(name));
    if (!type.empty()) return type;
    char head[kSniffLength];
    long long got = readServedAt(file, head, sizeof head, 0);
    return std::string(sniffContentType(std::string_view(head, got > 0 ? size_t(got) : 0)));
}

Response serveFile(const Request& req, std::shared_ptr<const ServedFile> file,
                   std::string_view name) {
    const std::uint64_t size = file->size;
    const std::time_t modified = file->modified;
    Response r;
    r.headers = {{"Last-Modified", formatHttpDate(modified)}};

    switch (evaluatePreconditions(req.method, req.headers, modified)) {
        case Precondition::NotModified:
            r.status = 304;
            return r;
        case Precondition::Failed:
            r.status = 412;
            return r;
        case Precondition::Proceed:
            break;
    }

    // Only GET has byte ranges; HEAD and other methods ignore the header.
    RangePlan plan;
    auto range = findHeader(req.headers, "Range");
    if (range && req.method == "GET" && ifRangeAllowsRange(req.headers, modified))
        plan = planRanges(*range, size);

    if (plan.outcome == RangeOutcome::Unsatisfiable) {
        // An error never carries the validators of what it replaces.
        Response refused = textError(416, "invalid range: failed to overlap");
        refused.headers.insert(refused.headers.begin(),
                               {"Content-Range", "bytes */" + std::to_string(size)});
        return refused;
    }
    r.headers.emplace_back("Accept-Ranges", "bytes");

    // Known only now, so that a refused range does not pay for sniffing.
    const std::string type = contentTypeOf(*file, name);
    const bool head = req.method == "HEAD";

    if (plan.outcome == RangeOutcome::Whole || plan.ranges.size() == 1) {
        ByteRange span{0, size};
        if (plan.outcome == RangeOutcome::Partial) {
            span = plan.ranges[0];
            r.headers.emplace_back("Content-Range", contentRange(span, size));
            r.status = 206;
        }
        r.headers.emplace_back("Content-Type", type);
        if (head || span.length == 0) {
            r.headers.emplace_back("Content-Length", std::to_string(span.length));
            return r;
        }
        // The first piece is read before anything is sent, so that a file
        // that cannot be read is still answered with a 500.
        const size_t first = span.length < kChunkSize ? size_t(span.length) : kChunkSize;
        auto ready = std::make_shared<std::string>(first, '\0');
        long long got = readServedAt(*file, ready->data(), first, span.start);
        if (got <= 0) return textError(500, "500 Internal Server Error");
        ready->resize(size_t(got));
        r.body = StreamBody{span.length, [file, span, ready](const PieceWriter& write) {
                                return sendFileBytes(write, *file, span.start, span.length, *ready);
                            }};
        return r;
    }

    // Several ranges: a multipart/byteranges body whose length is known
    // before the first byte goes out.
    const std::string boundary = randomBoundary();
    auto parts = std::make_shared<std::vector<std::pair<std::string, ByteRange>>>();
    std::uint64_t total = 0;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        std::string partHead = (i == 0 ? "--" : "\r\n--") + boundary + "\r\nContent-Type: " + type +
                               "\r\nContent-Range: " + contentRange(plan.ranges[i], size) +
                               "\r\n\r\n";
        total += partHead.size() + plan.ranges[i].length;
        parts->emplace_back(std::move(partHead), plan.ranges[i]);
    }
    auto closing = std::make_shared<std::string>("\r\n--" + boundary + "--\r\n");
    total += closing->size();

    r.status = 206;
    r.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
    r.body = StreamBody{total, [file, parts, closing](const PieceWriter& write) {
                            for (const auto& [partHead, span] : *parts) {
                                if (!write(partHead)) return false;
                                if (!sendFileBytes(write, *file, span.start, span.length))
                                    return false;
                            }
                            return write(*closing);
                        }};
    return r;
}

Response serveListing(const ServedFile& folder) {
    std::vector<ListingEntry> entries;
    if (!listServedFolder(folder, entries)) return textError(500, "500 Internal Server Error");
    Response r;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = listingPage(std::move(entries));
    return r;
}

}  // namespace

Response serveStatic(const Request& req, const std::string& root) {
    // Reading methods only: answering PUT, POST or DELETE with the file and a
    // 200 would tell the client its change was made.
    if (req.method != "GET" && req.method != "HEAD") {
        Response r = textError(405, "405 method not allowed");
        r.headers.insert(r.headers.begin(), {"Allow", "GET, HEAD"});
        return r;
    }

    std::string_view asked = req.path;
    if (asked.ends_with("/index.html")) return localRedirect(req, "./");

    // Resolved lexically: ".." cannot climb above the root.
    const std::string path = cleanUrlPath(asked);
    const bool trailingSlash = path.ends_with('/');
    if (path.size() > longestPath() || !isPlainLocalPath(path))
        return textError(404, "404 page not found");

    std::string full = root.empty() ? std::string(".") : root;
    std::string_view rel = std::string_view(path).substr(0, path.size() - (trailingSlash ? 1 : 0));
    full += rel;

    auto file = std::make_shared<ServedFile>();
    if (OpenFailure failed = openServed(full, *file); failed != OpenFailure::None)
        return openError(failed);
    if (file->kind == ServedKind::Other) return textError(404, "404 page not found");

    if (file->kind == ServedKind::Folder) {
        // (The element holds no colon, so it cannot read as a URL scheme.)
        if (!trailingSlash)
            return localRedirect(req, escapeUrlPath(baseName(rel, PathStyle::Posix)) + "/");
        auto index = std::make_shared<ServedFile>();
        OpenFailure failed = openServedIn(*file, "index.html", *index);
        if (failed == OpenFailure::NotFound) return serveListing(*file);
        if (failed != OpenFailure::None) return openError(failed);
        if (index->kind == ServedKind::Folder) return serveListing(*file);
        if (index->kind == ServedKind::Other) return textError(404, "404 page not found");
        return serveFile(req, index, "index.html");
    }

    if (trailingSlash)
        return localRedirect(req, "../" + escapeUrlPath(baseName(rel, PathStyle::Posix)));
    return serveFile(req, file, baseName(rel, PathStyle::Posix));
}

}  // namespace qh
