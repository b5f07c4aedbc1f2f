#pragma once
// The local stand-in of the download services (tests/fixtures/fake-services/
// server.mjs), run with node for one test and ended with it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace qh::test {

struct FakeServices {
    int pid = -1;
    int stdinFd = -1;  // closing it ends the server
    std::uint16_t http = 0;
    std::uint16_t https = 0;  // 0 unless started with a certificate
    std::string errPath;
    FakeServices() = default;
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(http); }
    std::string httpsBase() const { return "https://127.0.0.1:" + std::to_string(https); }
    // Replaces the faults; false when the server did not take them.
    bool setFaults(const nlohmann::json& faults) const;
    // The requests seen so far: [{"method","url","userAgent"}].
    nlohmann::json requests() const;
};

// Writes config into dir/fake-services.json and starts the server (HTTPS as
// well when a certificate and key are given). "" on success, else why not.
std::string startFakeServices(FakeServices& services, const nlohmann::json& config,
                              const std::string& dir, const std::string& cert = "",
                              const std::string& key = "");

// A self-signed certificate for 127.0.0.1 made with openssl into dir
// (cert.pem, key.pem); "" on success, else why not.
std::string makeSelfSignedCertificate(const std::string& dir);

}  // namespace qh::test
