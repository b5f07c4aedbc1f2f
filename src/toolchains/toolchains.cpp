#include "toolchains/toolchains.h"

#include <algorithm>

#include "platform/jdk_platform.h"
#include "platform/process.h"
#include "toolchains/source_url.h"
#include "toolchains/system_jdks.h"

namespace qh {
namespace {

using json = nlohmann::ordered_json;

JdkDownloadSettings jdkSettings(const Toolchains& t, const DownloadSource& source) {
    JdkDownloadSettings s;
    s.toolchainsDir = t.settings.dir;
    s.source = source;
    s.os = std::string(adoptiumOs());
    s.arch = std::string(adoptiumArch());
    s.userAgent = t.settings.userAgent;
    s.connectTimeout = t.settings.connectTimeout;
    s.stallTimeout = t.settings.stallTimeout;
    return s;
}

json sourcesJson(const std::vector<DownloadSource>& list) {
    json out = json::array();
    for (const DownloadSource& s : list) {
        out.push_back({{"id", s.id},
                       {"name", s.name},
                       {"host", hostOf(s.archives.empty() ? s.api : s.archives)}});
    }
    return out;
}

}  // namespace

std::string downloadUserAgent() {
    return "Quillhaven/1.0.0 (Minecraft plugin studio; +https://quillhaven.invalid/contact)";
}

MaybeError openToolchains(Toolchains& t, ToolchainSettings settings) {
    t.settings = std::move(settings);
    if (t.settings.environment.empty()) t.settings.environment = currentEnvironment();
    MaybeError err = openToolchainStore(t.settings.dir);
    t.available = !err;
    return err;
}

std::vector<JdkInfo> listJdks(Toolchains& t) {
    std::vector<JdkInfo> system;
    {
        std::lock_guard lock(t.systemMutex);
        if (!t.systemJdks) t.systemJdks = findSystemJdks(t.settings.environment);
        system = *t.systemJdks;
    }
    std::vector<JdkInfo> out =
        t.available ? listManagedJdks(t.settings.dir) : std::vector<JdkInfo>();
    const size_t managed = out.size();
    for (const JdkInfo& j : system) {
        bool known = std::any_of(out.begin(), out.begin() + long(managed),
                                 [&](const JdkInfo& m) { return m.home == j.home; });
        if (!known) out.push_back(j);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const JdkInfo& a, const JdkInfo& b) { return a.major < b.major; });
    return out;
}

void rescanSystemJdks(Toolchains& t) {
    std::lock_guard lock(t.systemMutex);
    t.systemJdks.reset();
}

JdkRequestResult requestJdk(Toolchains& t, int major, std::string_view sourceId) {
    if (major < 8 || major > 99) return {JdkRequest::BadMajor, ""};
    const DownloadSource* source = findSource(t.settings.sources.jdk, sourceId);
    if (!source) return {JdkRequest::UnknownSource, ""};
    if (!t.available) return {JdkRequest::Unavailable, ""};
    if (managedJdkInstalled(t.settings.dir, major)) return {JdkRequest::Installed, ""};
    JdkDownloadSettings settings = jdkSettings(t, *source);
    StartedDownload started =
        startDownload(t.downloads, "jdk-" + std::to_string(major),
                      [settings, major](const std::string& id, DownloadProgress& progress) {
                          return runJdkDownload(settings, major, id, progress);
                      });
    return {started.alreadyRunning ? JdkRequest::AlreadyRunning : JdkRequest::Started, started.id};
}

JdkReleaseQuery previewJdk(Toolchains& t, int major, std::string_view sourceId) {
    JdkReleaseQuery q;
    const DownloadSource* source = findSource(t.settings.sources.jdk, sourceId);
    if (major < 8 || major > 99 || !source) {
        q.error = "没有这个下载源或 JDK 版本。";
        return q;
    }
    return queryJdkRelease(jdkSettings(t, *source), major);
}

bool cancelToolchainDownload(Toolchains& t, const std::string& id) {
    return cancelDownload(t.downloads, id);
}

json toolchainsJson(const std::vector<JdkInfo>& jdks, const std::vector<DownloadStatus>& downloads,
                    const DownloadSources& sources, bool available) {
    json list = json::array();
    for (const JdkInfo& j : jdks) {
        list.push_back({{"major", j.major},
                        {"version", j.version},
                        {"home", j.home},
                        {"source", j.origin == JdkOrigin::Managed ? "managed" : "system"}});
    }
    json running = json::array();
    for (const DownloadStatus& d : downloads) {
        json entry = {{"id", d.id},
                      {"what", d.what},
                      {"received", d.received},
                      {"total", d.total},
                      {"state", downloadStateName(d.state)},
                      {"phase", d.phase},
                      {"started", d.startedMs},
                      {"source", d.source},
                      {"host", d.host},
                      {"file", d.file}};
        if (d.endedMs) entry["ended"] = d.endedMs;
        if (d.state == DownloadState::Failed) entry["error"] = d.error;
        running.push_back(std::move(entry));
    }
    return {
        {"jdks", list},
        {"downloads", running},
        {"sources", {{"jdk", sourcesJson(sources.jdk)}, {"server", sourcesJson(sources.server)}}},
        {"available", available}};
}

json toolchainsJson(Toolchains& t) {
    std::vector<JdkInfo> jdks = listJdks(t);
    return toolchainsJson(jdks, listDownloads(t.downloads), t.settings.sources, t.available);
}

}  // namespace qh
