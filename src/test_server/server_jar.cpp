#include "test_server/server_jar.h"

#include "log.h"
#include "paths.h"
#include "platform/fs.h"
#include "platform/http_fetch.h"
#include "toolchains/download_messages.h"
#include "toolchains/jdk_download.h"
#include "toolchains/source_url.h"
#include "toolchains/verified_download.h"

namespace qh {
namespace {

FetchOptions fetchOptions(const ServerJarSettings& s, const std::atomic<bool>* cancel) {
    FetchOptions o;
    o.userAgent = s.userAgent;
    o.connectTimeout = s.connectTimeout;
    o.stallTimeout = s.stallTimeout;
    o.cancel = cancel;
    o.maxBytes = kMaxApiAnswer;
    return o;
}

std::string whatOf(const std::string& version) {
    return "Paper " + version;
}

std::string unreadableAnswer(const std::string& url, const std::string& version) {
    return "下载源 " + hostOf(url) + " 的回答无法识别，无法下载 " + whatOf(version) +
           "。请稍后重试，或改用其他下载源。";
}

}  // namespace

PaperVersionQuery queryPaperVersion(const ServerJarSettings& s, const std::string& version,
                                    const std::atomic<bool>* cancel) {
    PaperVersionQuery q;
    const std::string url = fillVersionUrl(s.source.api, version);
    std::string body;
    FetchResult fetch = fetchToMemory(url, body, fetchOptions(s, cancel));
    if (!fetch.ok()) {
        q.unknownVersion = fetch.failure == FetchFailure::HttpStatus && fetch.status == 404;
        q.error = q.unknownVersion ? "PaperMC 没有 Minecraft " + version + " 的服务端（" +
                                         hostOf(url) + " 上找不到这个版本）。请换一个目标版本。"
                                   : fetchFailureSentence(fetch, FetchStage::Api, whatOf(version));
        logf("查询 Paper %s 失败: %s: %s", {version, url, fetch.detail});
        return q;
    }
    FillParseResult parsed = parseFillVersion(body, q.javaMinimum);
    if (parsed.result != FillParse::Ok) {
        q.error = unreadableAnswer(url, version);
        logf("查询 Paper %s 失败: %s: %s", {version, url, parsed.detail});
        return q;
    }
    q.ok = true;
    return q;
}

PaperBuildQuery queryLatestPaperBuild(const ServerJarSettings& s, const std::string& version,
                                      const std::atomic<bool>* cancel) {
    PaperBuildQuery q;
    const std::string url = fillLatestBuildUrl(s.source.api, version);
    std::string body;
    FetchResult fetch = fetchToMemory(url, body, fetchOptions(s, cancel));
    if (fetch.failure == FetchFailure::Cancelled) {
        q.cancelled = true;
        return q;
    }
    if (!fetch.ok()) {
        q.error = fetch.failure == FetchFailure::HttpStatus && fetch.status == 404
                      ? "PaperMC 还没有 Minecraft " + version + " 的构建（" + hostOf(url) +
                            " 上找不到）。请换一个目标版本。"
                      : fetchFailureSentence(fetch, FetchStage::Api, whatOf(version));
        logf("查询 Paper %s 的最新构建失败: %s: %s", {version, url, fetch.detail});
        return q;
    }
    FillParseResult parsed = parseFillBuild(body, q.build);
    if (parsed.result != FillParse::Ok) {
        q.error =
            parsed.result == FillParse::NoDownload
                ? "PaperMC 的 " + whatOf(version) + " 最新构建没有提供服务端文件。请稍后重试。"
                : unreadableAnswer(url, version);
        logf("查询 Paper %s 的最新构建失败: %s: %s", {version, url, parsed.detail});
        return q;
    }
    q.ok = true;
    return q;
}

std::string serverJarDownloadName(const std::string& version, int build) {
    return "paper-" + version + "-" + std::to_string(build);
}

JobOutcome runServerJarDownload(const ServerJarSettings& s, const std::string& version,
                                const PaperBuild& build, int javaMinimum, const std::string& id,
                                DownloadProgress& progress) {
    CachedServerJar cached;
    if (findCachedServerJar(s.serversDir, version, build.id, cached))
        return {DownloadState::Done, ""};
    const std::string what = whatOf(version);
    logf("下载 %s: %s (%d 字节, SHA-256 %s)", {id, build.url, build.size, build.sha256});
    progress.describe(s.source.id, hostOf(build.url), build.name);
    progress.bytes(0, build.size);
    progress.phase("downloading");

    VerifiedDownload d;
    d.url = build.url;
    d.size = build.size;
    d.sha256 = build.sha256;
    d.partPath = joinPath({serverIncompleteFolder(s.serversDir), id + ".part"});
    FetchOptions o;
    o.userAgent = s.userAgent;
    o.connectTimeout = s.connectTimeout;
    o.stallTimeout = s.stallTimeout;
    o.cancel = &progress.cancel();
    o.progress = [&](std::uint64_t received, std::uint64_t) {
        progress.bytes(received, build.size);
    };
    VerifiedResult got = downloadVerified(d, o, [&] { progress.phase("verifying"); });
    if (got.failure == DownloadFailure::Cancelled) return {DownloadState::Cancelled, ""};
    if (!got.ok()) {
        std::string sentence = downloadFailureSentence(got, what, build.name);
        logf("下载 %s 失败: %s (%s)", {id, sentence, got.detail});
        return {DownloadState::Failed, sentence};
    }

    progress.phase("installing");
    ServerJarRecord record;
    record.version = version;
    record.build = build.id;
    record.file = build.name;
    record.sha256 = build.sha256;
    record.size = build.size;
    record.javaMinimum = javaMinimum;
    record.source = s.source.id;
    record.url = build.url;
    if (MaybeError err = installServerJar(s.serversDir, d.partPath, record, cached)) {
        removeAll(d.partPath);
        logf("下载 %s 失败: %v", {id, err});
        return {DownloadState::Failed, "无法保存下载的 " + what + "（" + err->message +
                                           "）。请确认 Quillhaven 所在的文件夹可以写入。"};
    }
    logf("%s 构建 %d 已保存: %s", {what, build.id, cached.path});
    return {DownloadState::Done, ""};
}

}  // namespace qh
