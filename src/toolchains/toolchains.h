#pragma once
// The toolchains as the studio sees them: the JDKs at hand (downloaded ones
// and the system's), JDK downloads and the download sources. One object per
// program run, made at start-up and handed to whatever serves the studio.
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "toolchains/download_manager.h"
#include "toolchains/download_sources.h"
#include "toolchains/jdk_download.h"
#include "toolchains/toolchain_store.h"

namespace qh {

// Sent with every request of a download; PaperMC's service asks for one
// that names the program and a way to reach its makers (a contact address
// after "+", as crawlers name theirs).
std::string downloadUserAgent();

struct ToolchainSettings {
    std::string dir;  // the toolchains folder beside the executable
    DownloadSources sources;
    std::string userAgent = downloadUserAgent();
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    std::vector<std::string> environment;  // to find and run system JDKs in
};

struct Toolchains {
    ToolchainSettings settings;
    bool available = false;  // the folder could be made and cleaned
    DownloadManager downloads;
    std::mutex systemMutex;
    std::optional<std::vector<JdkInfo>> systemJdks;  // found once, on first use
};

// Start-up: keeps the settings and opens the store (making the folder,
// emptying .incomplete/). On an error the store is unavailable this run and
// requests for downloads are refused; the system's JDKs are still listed.
MaybeError openToolchains(Toolchains& t, ToolchainSettings settings);

// The managed JDKs, then the system's whose home is not a managed one's, by
// major version. The system is searched on the first call (running each
// candidate java) and remembered; rescan forgets what was found.
std::vector<JdkInfo> listJdks(Toolchains& t);
void rescanSystemJdks(Toolchains& t);

enum class JdkRequest {
    Started,         // a download began (id)
    AlreadyRunning,  // the download of that major version is under way (its id)
    Installed,       // a managed JDK of that major version is there already
    BadMajor,        // not a feature version we fetch (8 to 99)
    UnknownSource,   // no source of that id
    Unavailable,     // the store could not be opened this run
};

struct JdkRequestResult {
    JdkRequest result = JdkRequest::Unavailable;
    std::string id;
};

// Starts fetching the newest JDK of a major version from the source of that
// id ("" for the default).
JdkRequestResult requestJdk(Toolchains& t, int major, std::string_view sourceId = {});

// Asks the source what requestJdk would fetch (archive name, size, the
// address it comes from), for the dialog that asks the user first.
JdkReleaseQuery previewJdk(Toolchains& t, int major, std::string_view sourceId = {});

// Cancels a running download; false when none of that id runs.
bool cancelToolchainDownload(Toolchains& t, const std::string& id);

// {"jdks":[{"major","version","home","source":"system"|"managed"}...],
//  "downloads":[{"id","what","received","total","state","phase","started",
//                "ended","source","host","file","error"}...],
//  "sources":{"jdk":[{"id","name","host"}...],"server":[...]},
//  "available":true}
nlohmann::ordered_json toolchainsJson(Toolchains& t);

// The same from its parts.
nlohmann::ordered_json toolchainsJson(const std::vector<JdkInfo>& jdks,
                                      const std::vector<DownloadStatus>& downloads,
                                      const DownloadSources& sources, bool available);

}  // namespace qh
