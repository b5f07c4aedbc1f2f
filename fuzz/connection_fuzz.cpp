// libFuzzer target for whole connections: arbitrary bytes go through the same
// code that serves a client socket (the request parser, the connection's
// limits and framing rules, the router, the static files, the project API and
// the early paths of the build endpoint), over an in-memory stream instead of a socket.
// Besides not crashing, it checks for every input:
// - whatever the server wrote is a sequence of HTTP/1.x responses;
// - no response carries the bytes of a file outside the static root (unless
//   the input itself held them).
#include <sys/stat.h>

#include <algorithm>
#include <boost/asio/error.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app_routes.h"
#include "http/connection.h"
#include "layout.h"

namespace {

constexpr std::string_view kSecret = "QH-FUZZ-SECRET-7f3a";
qh::Routes routes;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

void writeFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // An installation of our own: a few static files, a secret beside the
    // root that must never be served, and a Maven that cannot start, so that a
    // build request that gets through stops at the Maven stage.
    char dir[] = "/tmp/qh-connection-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    std::string app = dir;
    qh::Layout layout = qh::layoutIn(app);
    layout.mavenCommand = app + "/no-such-maven/mvn";
    const std::string staticRoot = layout.resourcesDir;
    ::mkdir(staticRoot.c_str(), 0755);
    ::mkdir((staticRoot + "/sub").c_str(), 0755);
    ::mkdir(layout.buildsDir.c_str(), 0755);
    ::mkdir(layout.projectsDir.c_str(), 0755);
    routes = applicationRoutes(layout);
    writeFile(staticRoot + "/index.html", "<h1>start</h1>");
    writeFile(staticRoot + "/a.txt", "0123456789abcdefghij");
    writeFile(staticRoot + "/sub/b.css", "body{}");
    writeFile(staticRoot + "/sub/data.bin", std::string("\x00\x01\x02\xff", 4));
    writeFile(app + "/secret.txt", kSecret);
    writeFile(app + "/resources.txt", kSecret);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    std::string_view input = whole;
    std::string output;
    // The first byte sets how many bytes each read hands over (1 to 256), so
    // that requests split at every point are tried too.
    size_t chunk = input.empty() ? 1 : size_t(std::uint8_t(input[0])) + 1;
    if (!input.empty()) input.remove_prefix(1);

    qh::ConnectionIo io{
        [&](char* buf, std::size_t n, qh::Deadline, boost::system::error_code& ec) -> std::size_t {
            if (input.empty()) {
                ec = boost::asio::error::eof;
                return 0;
            }
            size_t take = std::min({n, chunk, input.size()});
            input.copy(buf, take);
            input.remove_prefix(take);
            ec = {};
            return take;
        },
        [&](const char* buf, std::size_t n, qh::Deadline, boost::system::error_code& ec) {
            output.append(buf, n);
            ec = {};
            return n;
        },
    };
    qh::serveConnection(io, routes, 8080, qh::ConnectionLimits{});

    require(output.empty() || output.starts_with("HTTP/1."), "output is not an HTTP response");
    // The secret can reach the output only from the file, unless the input
    // itself brought it (a redirect or an error may repeat the request path).
    require(
        whole.find(kSecret) != std::string_view::npos || output.find(kSecret) == std::string::npos,
        "a file outside the root was served");
    return 0;
}
