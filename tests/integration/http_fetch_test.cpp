// The download client against the local stand-in of the download services.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "archive_maker.h"
#include "fake_services.h"
#include "platform/http_fetch.h"
#include "platform/sha256.h"
#include "test_support.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

const char* kName = "OpenJDK17U-jdk_x64_linux_hotspot_17.0.99_9.tar.gz";

// Bytes that do not compress, so that an archive of them is large.
std::string noise(size_t n) {
    std::string s(n, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    return s;
}

class DownloadFetch : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeServices services;
    std::string archive;

    void start(const nlohmann::json& faults = nlohmann::json::object(), bool tls = false) {
        archive = noise(300000);
        test::writeFile(dir / "a.bin", archive);
        nlohmann::json config = {{"jdks",
                                  {{{"feature", 17},
                                    {"os", "linux"},
                                    {"arch", "x64"},
                                    {"file", dir / "a.bin"},
                                    {"name", kName},
                                    {"semver", "17.0.99+9"}}}},
                                 {"faults", faults}};
        std::string cert, key;
        if (tls) {
            std::string err = test::makeSelfSignedCertificate(dir.path);
            if (!err.empty()) GTEST_SKIP() << err;
            cert = dir / "cert.pem";
            key = dir / "key.pem";
        }
        std::string err = test::startFakeServices(services, config, dir.path, cert, key);
        if (err.find("cannot start node") != std::string::npos) GTEST_SKIP() << err;
        ASSERT_EQ(err, "");
    }

    std::string archiveUrl() const { return services.httpBase() + "/archives/" + kName; }

    FetchOptions options() const {
        FetchOptions o;
        o.userAgent = "Quillhaven-test/1.0 (tests@example.invalid)";
        o.connectTimeout = 5s;
        o.stallTimeout = 2s;
        return o;
    }
};

TEST_F(DownloadFetch, StreamsIntoAFileWithProgressAndTheCallersUserAgent) {
    start();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    FetchOptions o = options();
    o.progress = [&](std::uint64_t received, std::uint64_t total) {
        seen.emplace_back(received, total);
    };
    FetchResult r = fetchToFile(archiveUrl(), dir / "got", o);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.received, archive.size());
    EXPECT_EQ(test::readFile(dir / "got"), archive);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, archive.size());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
    EXPECT_EQ(seen.front().second, archive.size());

    std::string body;
    o.maxBytes = 1 << 20;
    r = fetchToMemory(
        services.httpBase() +
            "/v3/assets/latest/17/hotspot?architecture=x64&image_type=jdk&os=linux&vendor=eclipse",
        body, o);
    ASSERT_TRUE(r.ok()) << r.detail;
    nlohmann::json list = nlohmann::json::parse(body);
    EXPECT_EQ(list[0]["binary"]["package"]["name"], kName);

    nlohmann::json log = services.requests();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& entry : log) EXPECT_EQ(entry["userAgent"], o.userAgent);
}

TEST_F(DownloadFetch, FollowsRedirectsWithinTheRules) {
    start({{"redirect", true}});
    std::string body;
    FetchOptions o = options();
    o.maxBytes = 1 << 20;
    FetchResult r = fetchToMemory(services.httpBase() + "/redirect/" + kName, body, o);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(body, archive);
    EXPECT_EQ(r.url, archiveUrl());

    // Plain HTTP to a host that is not this machine: refused before any
    // connection is tried.
    ASSERT_TRUE(services.setFaults({{"redirectTo", "http://192.0.2.1/evil"}}));
    r = fetchToMemory(services.httpBase() + "/redirect/" + kName, body, o);
    EXPECT_EQ(r.failure, FetchFailure::Refused) << r.detail;
    EXPECT_EQ(r.host, "192.0.2.1");
    ASSERT_TRUE(services.setFaults({{"redirectTo", "file:///etc/passwd"}}));
    EXPECT_EQ(fetchToMemory(services.httpBase() + "/redirect/" + kName, body, o).failure,
              FetchFailure::Refused);
    // A redirect to itself, over and over.
    ASSERT_TRUE(services.setFaults({{"redirectTo", services.httpBase() + "/redirect/" + kName}}));
    r = fetchToMemory(services.httpBase() + "/redirect/" + kName, body, o);
    EXPECT_EQ(r.failure, FetchFailure::Refused);
    EXPECT_EQ(r.detail, "too many redirects");

    EXPECT_EQ(fetchToMemory("http://192.0.2.1/x", body, o).failure, FetchFailure::Refused);
    EXPECT_EQ(fetchToMemory("ftp://127.0.0.1/x", body, o).failure, FetchFailure::Refused);
}

TEST_F(DownloadFetch, RefusesAServerWhoseCertificateIsNotTrusted) {
    start({}, true);
    ASSERT_NE(services.https, 0);
    std::string body;
    FetchOptions o = options();
    o.maxBytes = 1 << 20;
    FetchResult r =
        fetchToMemory(services.httpsBase() + "/archives/" + std::string(kName), body, o);
    EXPECT_EQ(r.failure, FetchFailure::Tls) << r.detail;
    EXPECT_EQ(body, "");
    // The server did answer over HTTP: only the certificate was refused.
    EXPECT_TRUE(fetchToMemory(archiveUrl(), body, o).ok());
}

TEST_F(DownloadFetch, StatusesLimitsAndBrokenTransfers) {
    start();
    FetchOptions o = options();
    std::string body;
    o.maxBytes = 1 << 20;
    FetchResult r = fetchToMemory(services.httpBase() + "/nothing-here", body, o);
    EXPECT_EQ(r.failure, FetchFailure::HttpStatus);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(body, "") << "an error page is not kept";

    o.maxBytes = 1000;
    EXPECT_EQ(fetchToMemory(archiveUrl(), body, o).failure, FetchFailure::TooLarge);
    o.maxBytes = 0;

    ASSERT_TRUE(services.setFaults({{"cutAfter", 100000}}));
    r = fetchToFile(archiveUrl(), dir / "cut", o);
    EXPECT_EQ(r.failure, FetchFailure::Cut) << r.detail;
    EXPECT_LT(r.received, archive.size());

    ASSERT_TRUE(services.setFaults({{"stallAfter", 50000}}));
    r = fetchToFile(archiveUrl(), dir / "stall", o);
    EXPECT_EQ(r.failure, FetchFailure::Stalled) << r.detail;

    ASSERT_TRUE(services.setFaults({{"archiveStatus", 500}}));
    r = fetchToFile(archiveUrl(), dir / "500", o);
    EXPECT_EQ(r.failure, FetchFailure::HttpStatus);
    EXPECT_EQ(r.status, 500);

    // A port nothing listens on.
    std::uint16_t closed = test::closedPort();
    r = fetchToMemory("http://127.0.0.1:" + std::to_string(closed) + "/", body, o);
    EXPECT_EQ(r.failure, FetchFailure::Connect) << r.detail;

    r = fetchToFile(archiveUrl(), dir / "no-such-folder/file", o);
    EXPECT_EQ(r.failure, FetchFailure::Write);

    // An address of the documentation range, which nothing answers: the
    // connect time limit ends the wait (or the network says at once that
    // there is no way there).
    o.connectTimeout = 1s;
    auto began = std::chrono::steady_clock::now();
    r = fetchToMemory("https://192.0.2.1:9/", body, o);
    EXPECT_EQ(r.failure, FetchFailure::Connect) << r.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
}

TEST_F(DownloadFetch, ACancelStopsATransferThatIsUnderWay) {
    start({{"throttle", {{"bytes", 2048}, {"everyMs", 20}}}});
    std::atomic<bool> cancel{false};
    FetchOptions o = options();
    o.cancel = &cancel;
    o.stallTimeout = 60s;
    o.progress = [&](std::uint64_t received, std::uint64_t) {
        if (received >= 8192) cancel = true;
    };
    auto began = std::chrono::steady_clock::now();
    FetchResult r = fetchToFile(archiveUrl(), dir / "part", o);
    EXPECT_EQ(r.failure, FetchFailure::Cancelled) << r.detail;
    EXPECT_LT(r.received, archive.size());
    // Long before the whole (about 3 s at this rate) or the stall limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);

    // Cancelled while the server says nothing at all.
    ASSERT_TRUE(services.setFaults({{"stallAfter", 0}}));
    cancel = false;
    o.progress = nullptr;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    r = fetchToFile(archiveUrl(), dir / "part2", o);
    canceller.join();
    EXPECT_EQ(r.failure, FetchFailure::Cancelled) << r.detail;
}

}  // namespace
}  // namespace qh
