#pragma once
// Fetching a JDK into the toolchain store: ask the download source (the
// Adoptium API) for the newest GA archive of a feature version for this
// system, fetch it (from the source's archive mirror when it has one) into
// .incomplete/, check its size and SHA-256, unpack it there, and move the
// checked JDK into jdk/<major>.
#include <atomic>
#include <chrono>
#include <string>

#include "toolchains/adoptium.h"
#include "toolchains/download_manager.h"
#include "toolchains/download_sources.h"

namespace qh {

struct JdkDownloadSettings {
    std::string toolchainsDir;
    DownloadSource source;
    std::string os;    // Adoptium's name of the system: "linux", "windows"
    std::string arch;  // and of the processor: "x64"
    std::string userAgent;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
};

// The largest API answer read.
inline constexpr std::uint64_t kMaxApiAnswer = 4u << 20;

struct JdkReleaseQuery {
    bool ok = false;
    bool cancelled = false;
    JdkRelease release;
    std::string archiveUrl;  // the release's link, or its address on the source's mirror
    std::string error;       // a sentence for the user when not ok
};

// Asks the source for the newest GA JDK of that major version.
JdkReleaseQuery queryJdkRelease(const JdkDownloadSettings& settings, int major,
                                const std::atomic<bool>* cancel = nullptr);

// The whole download as a job of the download manager.
JobOutcome runJdkDownload(const JdkDownloadSettings& settings, int major, const std::string& id,
                          DownloadProgress& progress);

}  // namespace qh
