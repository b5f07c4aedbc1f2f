#include "test_support.h"

#include "http/header_text.h"
#include "http/response_sender.h"
#include "http/static_files.h"
#include "log.h"

#include <thread>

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

namespace qh::test {

std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

std::string logMessage(const std::string& line) {
    static const std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
    std::smatch m;
    return std::regex_match(line, m, shape) ? m[1].str() : "<malformed: " + line + ">";
}

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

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

// A path text is UTF-8 on every platform; std::filesystem reads a plain
// string in the system's code page on Windows, so it is given UTF-8 text.
static fs::path pathOf(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

void writeFile(const std::string& path, std::string_view content) {
    fs::create_directories(pathOf(path).parent_path());
    std::ofstream f(pathOf(path), std::ios::binary | std::ios::trunc);
    f.write(content.data(), std::streamsize(content.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream f(pathOf(path), std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void makeDirs(const std::string& path) {
    fs::create_directories(pathOf(path));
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
    // The stream's time limit holds for its asynchronous operations only, so
    // each step is one, run to its end: a server that never answers fails
    // the request after the timeout instead of holding the test forever.
    auto finish = [&](beast::error_code e, std::size_t = 0) { ec = e; };
    auto runStep = [&] {
        io.restart();
        io.run();
        return !ec;
    };
    stream.expires_after(timeout);
    stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                         finish);
    if (!runStep()) return reply;
    stream.expires_after(timeout);
    asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), finish);
    if (!runStep()) return reply;

    beast::flat_buffer buf;
    auto parser = std::make_unique<http::response_parser<http::string_body>>();
    for (;;) {
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        parser->skip(headRequest);
        stream.expires_after(timeout);
        http::async_read(stream, buf, *parser, finish);
        if (!runStep()) break;
        // Skip interim responses such as 100 Continue.
        if (parser->get().result_int() / 100 != 1) break;
        parser = std::make_unique<http::response_parser<http::string_body>>();
    }
    if (!parser->is_header_done()) return reply;
    const auto& res = parser->get();
    reply.status = int(res.result_int());
    reply.reason = std::string(res.reason());
    for (const auto& field : res)
        reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.body = res.body();
    return reply;
}

Routes routesWith(Handler handler, std::string staticRoot) {
    Routes routes;
    routes.routes.push_back(exactRoute("/api/build", std::move(handler)));
    routes.fallback = [root = std::move(staticRoot)](Request& req) {
        return serveStatic(req, root);
    };
    return routes;
}

HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      const HeaderList& extra, std::string_view body) {
    std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    req += "Host: localhost:" + std::to_string(port) + "\r\n";
    req += "Connection: close\r\n";
    bool hasLength = false;
    for (const auto& [k, v] : extra) {
        req += k + ": " + v + "\r\n";
        if (equalsNoCase(k, "Content-Length")) hasLength = true;
    }
    if (!body.empty() && !hasLength)
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    req.append(body);
    return rawRequest(port, req, std::chrono::seconds(120), method == "HEAD");
}

std::string LogCapture::text() const {
    return readFile(dir / "log");
}

std::string LogCapture::messages() const {
    static const std::regex stamp("(^|\n)\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ");
    return std::regex_replace(text(), stamp, "$1");
}

CapturedResponse::CapturedResponse(Response response, bool headOnly, unsigned version) {
    reusable = sendResponse(std::move(response), {version, headOnly, false},
                            [this](const std::vector<std::string_view>& pieces) {
                                for (auto p : pieces) wire.append(p);
                                ++writes;
                                return true;
                            });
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

}  // namespace qh::test
