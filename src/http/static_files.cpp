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

// The plain-text error form. Headers that describe a file are dropped, so an
// error never carries the validators of what it replaces.
void textError(Response& r, int status, std::string_view message) {
    for (std::string_view h : {"Last-Modified", "Accept-Ranges"}) delHeader(r, h);
    writeTextError(r, status, message);
}

// The answer to a failed open.
void openError(Response& r, OpenFailure failure) {
    switch (failure) {
        case OpenFailure::NotFound:
            textError(r, 404, "404 page not found");
            return;
        case OpenFailure::Forbidden:
            textError(r, 403, "403 Forbidden");
            return;
        default:
            textError(r, 500, "500 Internal Server Error");
    }
}

// A 301 to a location relative to the request, keeping its query.
void localRedirect(Response& r, const Request& req, std::string location) {
    if (req.hasQuery) location += "?" + req.rawQuery;
    setHeader(r, "Location", location);
    sendStatus(r, 301);
    finishResponse(r);
}

// The buffer file bytes pass through on their way to the connection; one per
// connection thread, so that no request pays for allocating it.
char* chunkBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    return buffer.get();
}

// Sends length bytes of the file from offset. If the file has shrunk or a
// read fails, what was promised cannot be sent: before anything went out the
// answer becomes a 500, afterwards the connection is closed after the short
// body so the client sees the cut. False when the body could not be sent.
bool sendFileBytes(Response& r, const ServedFile& file, std::uint64_t offset,
                   std::uint64_t length) {
    char* buf = chunkBuffer();
    while (length > 0) {
        size_t want = length < kChunkSize ? size_t(length) : kChunkSize;
        long long got = readServedAt(file, buf, want, offset);
        if (got <= 0) {
            if (!r.headerWritten) {
                // Nothing has gone out yet: the planned 200 or 206 becomes a 500.
                r.status = 0;
                delHeader(r, "Content-Range");
                textError(r, 500, "500 Internal Server Error");
            } else {
                r.closeAfter = true;
            }
            return false;
        }
        if (!writeBody(r, std::string_view(buf, size_t(got)))) return false;
        offset += std::uint64_t(got);
        length -= std::uint64_t(got);
        if (size_t(got) < want) {
            r.closeAfter = true;
            return false;
        }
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

void serveFile(Response& r, const Request& req, const ServedFile& file, std::string_view name) {
    const std::uint64_t size = file.size;
    const std::time_t modified = file.modified;
    setHeader(r, "Last-Modified", formatHttpDate(modified));

    switch (evaluatePreconditions(req.method, req.headers, modified)) {
        case Precondition::NotModified:
            sendStatus(r, 304);
            finishResponse(r);
            return;
        case Precondition::Failed:
            sendStatus(r, 412);
            finishResponse(r);
            return;
        case Precondition::Proceed:
            break;
    }

    setHeader(r, "Accept-Ranges", "bytes");

    // Only GET has byte ranges; HEAD and other methods ignore the header.
    RangePlan plan;
    auto range = findHeader(req.headers, "Range");
    if (range && req.method == "GET" && ifRangeAllowsRange(req.headers, modified))
        plan = planRanges(*range, size);

    if (plan.outcome == RangeOutcome::Unsatisfiable) {
        setHeader(r, "Content-Range", "bytes */" + std::to_string(size));
        textError(r, 416, "invalid range: failed to overlap");
        return;
    }

    // Known only now, so that a refused range does not pay for sniffing.
    const std::string type = contentTypeOf(file, name);

    if (plan.outcome == RangeOutcome::Whole || plan.ranges.size() == 1) {
        ByteRange span{0, size};
        if (plan.outcome == RangeOutcome::Partial) {
            span = plan.ranges[0];
            setHeader(r, "Content-Range", contentRange(span, size));
            sendStatus(r, 206);
        } else {
            sendStatus(r, 200);
        }
        setHeader(r, "Content-Type", type);
        setHeader(r, "Content-Length", std::to_string(span.length));
        if (r.headOnly || span.length == 0) {
            finishResponse(r);
            return;
        }
        sendFileBytes(r, file, span.start, span.length);
        return;
    }

    // Several ranges: a multipart/byteranges body whose length is known
    // before the first byte goes out.
    const std::string boundary = randomBoundary();
    std::vector<std::string> partHeads;
    std::uint64_t total = 0;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        std::string head = (i == 0 ? "--" : "\r\n--") + boundary + "\r\nContent-Type: " + type +
                           "\r\nContent-Range: " + contentRange(plan.ranges[i], size) + "\r\n\r\n";
        total += head.size() + plan.ranges[i].length;
        partHeads.push_back(std::move(head));
    }
    const std::string closing = "\r\n--" + boundary + "--\r\n";
    total += closing.size();

    sendStatus(r, 206);
    setHeader(r, "Content-Type", "multipart/byteranges; boundary=" + boundary);
    setHeader(r, "Content-Length", std::to_string(total));
    if (r.headOnly) {
        finishResponse(r);
        return;
    }
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        if (!writeBody(r, partHeads[i])) return;
        if (!sendFileBytes(r, file, plan.ranges[i].start, plan.ranges[i].length)) return;
    }
    writeBody(r, closing);
}

void serveListing(Response& r, const ServedFile& folder) {
    std::vector<ListingEntry> entries;
    if (!listServedFolder(folder, entries)) {
        textError(r, 500, "500 Internal Server Error");
        return;
    }
    setHeader(r, "Content-Type", "text/html; charset=utf-8");
    sendStatus(r, 200);
    writeBody(r, listingPage(std::move(entries)));
}

}  // namespace

void serveStatic(Response& r, const Request& req, const std::string& root) {
    // Reading methods only: answering PUT, POST or DELETE with the file and a
    // 200 would tell the client its change was made.
    if (req.method != "GET" && req.method != "HEAD") {
        setHeader(r, "Allow", "GET, HEAD");
        textError(r, 405, "405 method not allowed");
        return;
    }

    std::string_view asked = req.path;
    if (asked.ends_with("/index.html")) {
        localRedirect(r, req, "./");
        return;
    }

    // Resolved lexically: ".." cannot climb above the root.
    const std::string path = cleanUrlPath(asked);
    const bool trailingSlash = path.ends_with('/');
    if (path.size() > longestPath() || !isPlainLocalPath(path)) {
        textError(r, 404, "404 page not found");
        return;
    }

    std::string full = root.empty() ? std::string(".") : root;
    std::string_view rel = std::string_view(path).substr(0, path.size() - (trailingSlash ? 1 : 0));
    full += rel;

    ServedFile file;
    if (OpenFailure failed = openServed(full, file); failed != OpenFailure::None) {
        openError(r, failed);
        return;
    }
    if (file.kind == ServedKind::Other) {
        textError(r, 404, "404 page not found");
        return;
    }

    if (file.kind == ServedKind::Folder) {
        if (!trailingSlash) {
            // (The element holds no colon, so it cannot read as a URL scheme.)
            localRedirect(r, req, escapeUrlPath(baseName(rel, PathStyle::Posix)) + "/");
            return;
        }
        ServedFile index;
        OpenFailure failed = openServedIn(file, "index.html", index);
        if (failed == OpenFailure::NotFound) {
            serveListing(r, file);
        } else if (failed != OpenFailure::None) {
            openError(r, failed);
        } else if (index.kind == ServedKind::Folder) {
            serveListing(r, file);
        } else if (index.kind == ServedKind::Other) {
            textError(r, 404, "404 page not found");
        } else {
            serveFile(r, req, index, "index.html");
        }
        return;
    }

    if (trailingSlash) {
        localRedirect(r, req, "../" + escapeUrlPath(baseName(rel, PathStyle::Posix)));
        return;
    }
    serveFile(r, req, file, baseName(rel, PathStyle::Posix));
}

}  // namespace qh
