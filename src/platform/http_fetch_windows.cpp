// The download client on Windows: WinHTTP, the system's own HTTP stack, with
// its certificate store and proxy settings. Requests run in WinHTTP's
// asynchronous mode: each step is started and then waited for in slices of
// 50 ms, with the cancel flag looked at between them, so a cancel ends even
// a wait on a silent server at once (closing the handle of a synchronous
// request does not interrupt a read under Wine). Redirects are followed
// here, each checked against the source rules first.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <vector>

#include "platform/http_fetch.h"
#include "platform/windows/wide.h"
#include "toolchains/source_url.h"

namespace qh {
namespace {

struct Internet {
    HINTERNET h = nullptr;
    explicit Internet(HINTERNET handle = nullptr) : h(handle) {}
    ~Internet() {
        if (h) ::WinHttpCloseHandle(h);
    }
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
};

// Where the body of a 2xx answer goes.
struct Sink {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string* body = nullptr;
};

// What the status callback of one request reports to the thread that waits
// for it. It lives until both have let go: the callback at the handle's
// closing, the waiter once it has closed the handle (and, after a cancel,
// without waiting for the closing).
struct Pending {
    HANDLE step = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> released{false};
    // Set by the callback before it signals step.
    DWORD status = 0;
    DWORD error = 0;
    DWORD bytes = 0;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    ~Pending() {
        ::CloseHandle(step);
        ::CloseHandle(closed);
    }
    // The second of the two to let go deletes it.
    void release() {
        if (released.exchange(true)) delete this;
    }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* p = reinterpret_cast<Pending*>(context);
    if (!p) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            p->status = status;
            p->bytes = length;
            ::SetEvent(p->step);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            p->status = status;
            p->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            ::SetEvent(p->step);
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            ::SetEvent(p->closed);
            p->release();
            break;
        default:
            break;
    }
}

// A request handle with its Pending: closed when it goes out of scope.
struct AsyncRequest {
    HINTERNET h = nullptr;
    Pending* pending = new Pending;
    bool callback = false;  // the status callback is set: it sees the closing
    bool cancelled = false;
    ~AsyncRequest() {
        if (!callback) {
            if (h) ::WinHttpCloseHandle(h);
            delete pending;
            return;
        }
        if (h) {
            ::WinHttpCloseHandle(h);
            // After a cancel the closing may wait for a read that does not end
            // soon; the callback then frees what it still needs.
            if (!cancelled) ::WaitForSingleObject(pending->closed, 5000);
        }
        pending->release();
    }
    AsyncRequest() = default;
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    // Waits for the step started last; false on an error or a cancel.
    bool wait(const std::atomic<bool>* cancel, DWORD& error) {
        for (;;) {
            if (::WaitForSingleObject(pending->step, 50) == WAIT_OBJECT_0) {
                if (pending->status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return true;
                error = pending->error;
                return false;
            }
            if (cancel && cancel->load()) {
                cancelled = true;
                error = ERROR_WINHTTP_OPERATION_CANCELLED;
                return false;
            }
        }
    }
};

bool isTlsError(DWORD e) {
    switch (e) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return true;
        default:
            return false;
    }
}

std::string winhttpText(DWORD e) {
    // WinHTTP's messages live in its own module.
    wchar_t* buf = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               ::GetModuleHandleW(L"winhttp.dll"), e, 0,
                               reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::string text = n ? win::narrow(std::wstring_view(buf, n)) : win::errorText(e);
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text + " (" + std::to_string(e) + ")";
}

// Fills r from a failed WinHTTP call; answered tells whether the answer
// had begun to arrive.
void failWith(FetchResult& r, DWORD e, bool answered) {
    if (e == ERROR_WINHTTP_OPERATION_CANCELLED) {
        r.failure = FetchFailure::Cancelled;
        r.detail = "cancelled";
        return;
    }
    r.detail = winhttpText(e);
    if (isTlsError(e))
        r.failure = FetchFailure::Tls;
    else if (e == ERROR_WINHTTP_NAME_NOT_RESOLVED)
        r.failure = FetchFailure::Resolve;
    else if (e == ERROR_WINHTTP_CANNOT_CONNECT)
        r.failure = FetchFailure::Connect;
    else if (e == ERROR_WINHTTP_TIMEOUT)
        r.failure = answered ? FetchFailure::Stalled : FetchFailure::Connect;
    else if (e == ERROR_WINHTTP_CONNECTION_ERROR || e == ERROR_WINHTTP_INVALID_SERVER_RESPONSE)
        r.failure = answered ? FetchFailure::Cut : FetchFailure::Connect;
    else
        r.failure = FetchFailure::Other;
}

std::wstring header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

// Writes a chunk of the body; false (with r filled in) on failure.
bool keep(const Sink& sink, const char* data, DWORD n, FetchResult& r) {
    if (sink.body) {
        sink.body->append(data, n);
        return true;
    }
    DWORD written = 0;
    if (::WriteFile(sink.file, data, n, &written, nullptr) && written == n) return true;
    DWORD e = ::GetLastError();
    r.failure = FetchFailure::Write;
    r.diskFull = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL;
    r.detail = "write: " + win::errorText(e);
    return false;
}

// One request of url: a 2xx answer's body is kept, a redirect's target is
// put in location, and r holds the status or the failure.
void fetchOnce(HINTERNET session, const std::string& url, const Sink& sink, const FetchOptions& o,
               FetchResult& r, std::string& location) {
    SourceUrl u;
    if (!parseSourceUrl(url, u)) {
        r.failure = FetchFailure::Refused;
        r.detail = "not an http(s) address: " + url;
        return;
    }
    Internet connect(::WinHttpConnect(session, win::widen(u.host).c_str(), u.port, 0));
    if (!connect.h) return failWith(r, ::GetLastError(), false);
    AsyncRequest request;
    request.h = ::WinHttpOpenRequest(connect.h, L"GET", win::widen(u.target).c_str(), nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     u.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
    if (!request.h) return failWith(r, ::GetLastError(), false);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(request.pending);
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    if (::WinHttpSetStatusCallback(
            request.h, onStatus,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return failWith(r, ::GetLastError(), false);
    request.callback = true;

    DWORD error = 0;
    if (!::WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                              0, 0, context))
        return failWith(r, ::GetLastError(), false);
    if (!request.wait(o.cancel, error)) return failWith(r, error, false);
    if (!::WinHttpReceiveResponse(request.h, nullptr)) return failWith(r, ::GetLastError(), false);
    if (!request.wait(o.cancel, error)) return failWith(r, error, false);

    DWORD status = 0, size = sizeof status;
    ::WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    r.status = int(status);
    if (status >= 300 && status <= 399) {
        location = resolveLocation(url, win::narrow(header(request.h, WINHTTP_QUERY_LOCATION)));
        return;
    }
    if (status < 200 || status > 299) return;

    std::uint64_t total = 0;
    std::wstring length = header(request.h, WINHTTP_QUERY_CONTENT_LENGTH);
    for (wchar_t c : length) {
        if (c < L'0' || c > L'9') break;
        total = total * 10 + std::uint64_t(c - L'0');
    }
    if (o.maxBytes && total > o.maxBytes) {
        r.failure = FetchFailure::TooLarge;
        r.detail = "the body is larger than allowed";
        return;
    }
    std::vector<char>& buffer = request.pending->buffer;
    for (;;) {
        if (!::WinHttpReadData(request.h, buffer.data(), DWORD(buffer.size()), nullptr))
            return failWith(r, ::GetLastError(), true);
        if (!request.wait(o.cancel, error)) return failWith(r, error, true);
        const DWORD got = request.pending->bytes;
        if (got == 0) break;
        if (o.maxBytes && r.received + got > o.maxBytes) {
            r.failure = FetchFailure::TooLarge;
            r.detail = "the body is larger than allowed";
            return;
        }
        if (!keep(sink, buffer.data(), got, r)) return;
        r.received += got;
        if (o.progress) o.progress(r.received, total);
    }
    if (total && r.received < total) {
        r.failure = FetchFailure::Cut;
        r.detail = "the connection ended after " + std::to_string(r.received) + " of " +
                   std::to_string(total) + " bytes";
    }
}

FetchResult fetch(const std::string& firstUrl, const Sink& sink, const FetchOptions& o) {
    FetchResult r;
    std::string url = firstUrl;
    r.url = url;
    r.host = hostOf(url);
    if (MaybeError err = checkSourceUrl(url)) {
        r.failure = FetchFailure::Refused;
        r.detail = err->message;
        return r;
    }
    const std::wstring agent = win::widen(o.userAgent);
    Internet session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                   WINHTTP_FLAG_ASYNC));
    // Before Windows 8.1 the automatic proxy is not known.
    if (!session.h)
        session.h =
            ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!session.h) {
        r.failure = FetchFailure::Other;
        r.detail = "WinHttpOpen: " + win::errorText(::GetLastError());
        return r;
    }
    const int connectMs = int(o.connectTimeout.count()), stallMs = int(o.stallTimeout.count());
    ::WinHttpSetTimeouts(session.h, connectMs, connectMs, stallMs, stallMs);

    for (int hop = 0;; ++hop) {
        std::string location;
        fetchOnce(session.h, url, sink, o, r, location);
        if (r.failure != FetchFailure::None) return r;
        if (r.status >= 200 && r.status <= 299) return r;
        if (r.status >= 300 && r.status <= 399 && !location.empty()) {
            if (hop + 1 > o.maxRedirects) {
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
    win::Handle file(::CreateFileW(win::filePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        DWORD e = ::GetLastError();
        FetchResult r;
        r.failure = FetchFailure::Write;
        r.url = url;
        r.host = hostOf(url);
        r.diskFull = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL;
        r.detail = "open " + path + ": " + win::errorText(e);
        return r;
    }
    return fetch(url, Sink{file.h, nullptr}, options);
}

FetchResult fetchToMemory(const std::string& url, std::string& body, const FetchOptions& options) {
    body.clear();
    return fetch(url, Sink{INVALID_HANDLE_VALUE, &body}, options);
}

}  // namespace qh
