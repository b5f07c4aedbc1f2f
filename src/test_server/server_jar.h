#pragma once
// Paper server jars from the download service: what a version needs (its
// minimum Java), which build is the latest, and the download of that build's
// jar into the servers folder, checked against the size and SHA-256 the
// service published, as a job of the download manager.
#include <atomic>
#include <chrono>
#include <string>

#include "test_server/fill_api.h"
#include "test_server/server_store.h"
#include "toolchains/download_manager.h"
#include "toolchains/download_sources.h"

namespace qh {

struct ServerJarSettings {
    std::string serversDir;
    DownloadSource source;  // an entry of download-sources.json's "server" list
    std::string userAgent;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
};

struct PaperVersionQuery {
    bool ok = false;
    bool unknownVersion = false;  // the service has no such version (404)
    int javaMinimum = 0;          // 0 when the service names none
    std::string error;            // a sentence for the user when not ok
};

PaperVersionQuery queryPaperVersion(const ServerJarSettings& s, const std::string& version,
                                    const std::atomic<bool>* cancel = nullptr);

struct PaperBuildQuery {
    bool ok = false;
    bool cancelled = false;
    PaperBuild build;
    std::string error;  // a sentence for the user when not ok
};

PaperBuildQuery queryLatestPaperBuild(const ServerJarSettings& s, const std::string& version,
                                      const std::atomic<bool>* cancel = nullptr);

// The download manager's name of a build's download: "paper-1.20.4-497".
std::string serverJarDownloadName(const std::string& version, int build);

// Fetches the build's jar into .incomplete/, checks it and installs it
// (see installServerJar); javaMinimum goes into its record.
JobOutcome runServerJarDownload(const ServerJarSettings& s, const std::string& version,
                                const PaperBuild& build, int javaMinimum, const std::string& id,
                                DownloadProgress& progress);

}  // namespace qh
