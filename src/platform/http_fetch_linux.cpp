// The download client on Linux: libcurl (OpenSSL underneath, the system's
// certificate store; opened when the first download starts), one easy handle
// per request driven through a multi handle so that the cancel flag is looked
// at every 100 ms even while the connection is silent. Redirects are followed
// here, not by libcurl, so that each one is checked against the source rules
// before it is asked.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/http_fetch.h"
#include "platform/linux/system_library.h"
#include "toolchains/source_url.h"

namespace qh {
namespace {

// libcurl's functions, looked up and initialised the first time a download
// starts (see platform/linux/system_library.h).
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    std::string error;  // why libcurl cannot be used; empty when it can
};

const Curl& libcurl() {
    static const Curl api = [] {
        Curl c;
        SystemLibrary lib("libcurl.so.4");
        lib.bind(c.global_init, "curl_global_init");
        lib.bind(c.easy_init, "curl_easy_init");
        lib.bind(c.easy_cleanup, "curl_easy_cleanup");
        lib.bind(c.easy_setopt, "curl_easy_setopt");
        lib.bind(c.easy_getinfo, "curl_easy_getinfo");
        lib.bind(c.easy_strerror, "curl_easy_strerror");
        lib.bind(c.multi_init, "curl_multi_init");
        lib.bind(c.multi_add_handle, "curl_multi_add_handle");
        lib.bind(c.multi_remove_handle, "curl_multi_remove_handle");
        lib.bind(c.multi_perform, "curl_multi_perform");
        lib.bind(c.multi_poll, "curl_multi_poll");
        lib.bind(c.multi_info_read, "curl_multi_info_read");
        lib.bind(c.multi_cleanup, "curl_multi_cleanup");
        lib.bind(c.multi_strerror, "curl_multi_strerror");
        c.error = lib.error();
        if (c.error.empty() && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = "curl_global_init failed";
        return c;
    }();
    return api;
}

// Where the body of a 2xx answer goes: a file descriptor or a string.
struct Sink {
    int fd = -1;
    std::string* body = nullptr;
};

// The state of one request, shared with libcurl's callbacks.
struct Transfer {
    CURL* curl = nullptr;
    Sink sink;
    const FetchOptions* options = nullptr;
    std::uint64_t received = 0;  // body bytes kept (2xx answers only)
    bool notSuccess = false;     // a 3xx/4xx/5xx body began: nothing is kept
    bool tooLarge = false;
    int writeErrno = 0;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = 0;
    libcurl().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // The body of a redirect or of an error page is of no use.
        t->notSuccess = true;
        return 0;
    }
    if (t->options->maxBytes && t->received + n > t->options->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (t->sink.body) {
        t->sink.body->append(data, n);
    } else {
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(t->sink.fd, data + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                t->writeErrno = w < 0 ? errno : ENOSPC;
                return 0;
            }
            done += size_t(w);
        }
    }
    t->received += n;
    if (t->options->progress) {
        curl_off_t total = -1;
        libcurl().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        t->options->progress(t->received, total > 0 ? std::uint64_t(total) : 0);
    }
    return n;
}

std::string errnoText(int err) {
    const char* d = ::strerrordesc_np(err);
    return d ? d : "errno " + std::to_string(err);
}

bool cancelled(const FetchOptions& o) {
    return o.cancel && o.cancel->load();
}

FetchFailure classify(CURLcode code, const Transfer& t, FetchResult& r) {
    switch (code) {
        case CURLE_OK:
            return FetchFailure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchFailure::Resolve;
        case CURLE_COULDNT_CONNECT:
            return FetchFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            libcurl().easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connected);
            return connected > 0 ? FetchFailure::Stalled : FetchFailure::Connect;
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return FetchFailure::Tls;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return FetchFailure::Cut;
        case CURLE_FILESIZE_EXCEEDED:
            return FetchFailure::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return FetchFailure::Cancelled;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FetchFailure::Refused;
        case CURLE_WRITE_ERROR:
            if (t.tooLarge) return FetchFailure::TooLarge;
            if (t.notSuccess) return FetchFailure::None;  // judged by the status
            if (t.writeErrno) {
                r.diskFull = t.writeErrno == ENOSPC || t.writeErrno == EDQUOT;
                r.detail = "write: " + errnoText(t.writeErrno);
            }
            return FetchFailure::Write;
        default:
            return FetchFailure::Other;
    }
}

// One request of url; the answer's status is in r.status and a redirect's
// target in location.
void fetchOnce(const std::string& url, Transfer& t, FetchResult& r, std::string& location) {
    const FetchOptions& o = *t.options;
    char errors[CURL_ERROR_SIZE] = {};
    CURL* curl = t.curl;
    libcurl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    libcurl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    libcurl().easy_setopt(curl, CURLOPT_USERAGENT, o.userAgent.c_str());
    // A proxy from the environment serves other hosts, never this machine.
    libcurl().easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(o.connectTimeout.count()));
    // A stall: less than one byte a second for the whole stall time.
    libcurl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                          long(std::max<long long>(1, (o.stallTimeout.count() + 999) / 1000)));
    if (o.maxBytes) libcurl().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.maxBytes));
    libcurl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    libcurl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);

    CURLM* multi = libcurl().multi_init();
    libcurl().multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    bool userCancelled = false;
    for (;;) {
        int running = 0;
        CURLMcode mc = libcurl().multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            std::snprintf(errors, sizeof errors, "%s", libcurl().multi_strerror(mc));
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* m = libcurl().multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE) code = m->data.result;
            }
            break;
        }
        if (cancelled(o)) {
            userCancelled = true;
            break;
        }
        libcurl().multi_poll(multi, nullptr, 0, 100, nullptr);
    }

    long status = 0;
    libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    if (userCancelled) {
        r.failure = FetchFailure::Cancelled;
        r.detail = "cancelled";
    } else {
        r.failure = classify(code, t, r);
        if (r.failure != FetchFailure::None && r.detail.empty())
            r.detail = errors[0] ? errors : libcurl().easy_strerror(code);
        if (r.failure == FetchFailure::None && status >= 300 && status <= 399) {
            char* next = nullptr;
            libcurl().easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
            location = next ? next : "";
        }
    }
    libcurl().multi_remove_handle(multi, curl);
    libcurl().multi_cleanup(multi);
}

FetchResult fetch(const std::string& firstUrl, Sink sink, const FetchOptions& options) {
    FetchResult r;
    std::string url = firstUrl;
    r.url = url;
    r.host = hostOf(url);
    if (MaybeError err = checkSourceUrl(url)) {
        r.failure = FetchFailure::Refused;
        r.detail = err->message;
        return r;
    }
    if (!libcurl().error.empty()) {
        r.failure = FetchFailure::Other;
        r.detail = libcurl().error;
        return r;
    }
    Transfer t;
    t.sink = sink;
    t.options = &options;
    for (int hop = 0;; ++hop) {
        t.curl = libcurl().easy_init();
        if (!t.curl) {
            r.failure = FetchFailure::Other;
            r.detail = "curl_easy_init failed";
            return r;
        }
        t.notSuccess = false;
        std::string location;
        fetchOnce(url, t, r, location);
        libcurl().easy_cleanup(t.curl);
        t.curl = nullptr;
        r.received = t.received;
        if (r.failure != FetchFailure::None) return r;
        if (r.status >= 200 && r.status <= 299) return r;
        if (r.status >= 300 && r.status <= 399 && !location.empty()) {
            if (hop + 1 > options.maxRedirects) {
                r.failure = FetchFailure::Refused;
                r.detail = "too many redirects";
                return r;
            }
            if (MaybeError err = checkRedirect(url, location)) {
                r.failure = FetchFailure::Refused;
                r.detail = err->message;
                r.url = location;
                r.host = hostOf(location);
                return r;
            }
            url = location;
            r.url = url;
            r.host = hostOf(url);
            continue;
        }
        r.failure = FetchFailure::HttpStatus;
        r.detail = "HTTP status " + std::to_string(r.status);
        return r;
    }
}

}  // namespace

FetchResult fetchToFile(const std::string& url, const std::string& path,
                        const FetchOptions& options) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        FetchResult r;
        r.failure = FetchFailure::Write;
        r.url = url;
        r.host = hostOf(url);
        r.diskFull = errno == ENOSPC || errno == EDQUOT;
        r.detail = "open " + path + ": " + errnoText(errno);
        return r;
    }
    FetchResult r = fetch(url, Sink{fd, nullptr}, options);
    if (::close(fd) != 0 && r.ok()) {
        r.failure = FetchFailure::Write;
        r.diskFull = errno == ENOSPC || errno == EDQUOT;
        r.detail = "close " + path + ": " + errnoText(errno);
    }
    return r;
}

FetchResult fetchToMemory(const std::string& url, std::string& body, const FetchOptions& options) {
    body.clear();
    return fetch(url, Sink{-1, &body}, options);
}

}  // namespace qh
