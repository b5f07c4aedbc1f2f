#include "toolchains/jdk_download.h"

#include "log.h"
#include "paths.h"
#include "platform/fs.h"
#include "platform/unpack.h"
#include "toolchains/download_messages.h"
#include "toolchains/source_url.h"
#include "toolchains/toolchain_store.h"
#include "toolchains/verified_download.h"

namespace qh {
namespace {

FetchOptions fetchOptions(const JdkDownloadSettings& s, const std::atomic<bool>* cancel) {
    FetchOptions o;
    o.userAgent = s.userAgent;
    o.connectTimeout = s.connectTimeout;
    o.stallTimeout = s.stallTimeout;
    o.cancel = cancel;
    return o;
}

std::string whatOf(int major) {
    return "JDK " + std::to_string(major);
}

JobOutcome cancelledOutcome() {
    return {DownloadState::Cancelled, ""};
}

JobOutcome failedOutcome(const std::string& id, const std::string& sentence,
                         const std::string& detail) {
    logf("下载 %s 失败: %s (%s)", {id, sentence, detail});
    return {DownloadState::Failed, sentence};
}

}  // namespace

JdkReleaseQuery queryJdkRelease(const JdkDownloadSettings& s, int major,
                                const std::atomic<bool>* cancel) {
    JdkReleaseQuery q;
    FetchOptions o = fetchOptions(s, cancel);
    o.maxBytes = kMaxApiAnswer;
    const std::string url = adoptiumLatestUrl(s.source.api, major, s.os, s.arch);
    std::string body;
    FetchResult fetch = fetchToMemory(url, body, o);
    if (fetch.failure == FetchFailure::Cancelled) {
        q.cancelled = true;
        return q;
    }
    if (!fetch.ok()) {
        q.error = fetchFailureSentence(fetch, FetchStage::Api, whatOf(major));
        logf("查询 JDK %d 失败: %s: %s", {major, url, fetch.detail});
        return q;
    }
    ReleaseParseResult parsed = parseAdoptiumLatest(body, major, s.os, s.arch, q.release);
    if (parsed.result != ReleaseParse::Ok) {
        q.error = releaseFailureSentence(parsed.result, hostOf(url), whatOf(major), s.os, s.arch);
        logf("查询 JDK %d 失败: %s: %s", {major, url, parsed.detail});
        return q;
    }
    q.archiveUrl = q.release.link;
    if (!s.source.archives.empty()) {
        q.archiveUrl = mirrorArchiveUrl(s.source.archives, major, s.os, s.arch, q.release.name);
        if (q.archiveUrl.empty()) {
            q.error = releaseFailureSentence(ReleaseParse::NoArchive, hostOf(url), whatOf(major),
                                             s.os, s.arch);
            return q;
        }
    }
    q.ok = true;
    return q;
}

JobOutcome runJdkDownload(const JdkDownloadSettings& s, int major, const std::string& id,
                          DownloadProgress& progress) {
    const std::atomic<bool>* cancel = &progress.cancel();
    const std::string what = whatOf(major);
    // Put in place since it was asked for (by an earlier download that was
    // just ending): nothing to fetch.
    if (managedJdkInstalled(s.toolchainsDir, major)) return {DownloadState::Done, ""};
    progress.phase("querying");
    progress.describe(s.source.id, hostOf(s.source.api), "");
    JdkReleaseQuery q = queryJdkRelease(s, major, cancel);
    if (q.cancelled) return cancelledOutcome();
    if (!q.ok) return {DownloadState::Failed, q.error};
    const JdkRelease& release = q.release;
    logf("下载 %s: %s (%d 字节, SHA-256 %s)", {id, q.archiveUrl, release.size, release.sha256});

    progress.describe(s.source.id, hostOf(q.archiveUrl), release.name);
    progress.bytes(0, release.size);
    progress.phase("downloading");
    const std::string incomplete = incompleteFolder(s.toolchainsDir);
    VerifiedDownload d;
    d.url = q.archiveUrl;
    d.size = release.size;
    d.sha256 = release.sha256;
    d.partPath = joinPath({incomplete, id + ".part"});
    FetchOptions o = fetchOptions(s, cancel);
    o.progress = [&](std::uint64_t received, std::uint64_t) {
        progress.bytes(received, release.size);
    };
    VerifiedResult got = downloadVerified(d, o, [&] { progress.phase("verifying"); });
    if (got.failure == DownloadFailure::Cancelled) return cancelledOutcome();
    if (!got.ok())
        return failedOutcome(id, downloadFailureSentence(got, what, release.name), got.detail);

    progress.phase("unpacking");
    const std::string unpacked = joinPath({incomplete, id});
    UnpackResult un = unpackArchive(d.partPath, unpacked, cancel);
    // The archive is of no use any more either way; its space is needed.
    removeAll(d.partPath);
    if (un.failure == UnpackFailure::Cancelled) return cancelledOutcome();
    if (!un.ok())
        return failedOutcome(id, unpackFailureSentence(un, what, release.name), un.detail);
    if (progress.cancelled()) {
        removeAll(unpacked);
        return cancelledOutcome();
    }

    progress.phase("installing");
    JdkRecord record;
    record.archive = release.name;
    record.sha256 = release.sha256;
    record.source = s.source.id;
    JdkInfo installed;
    if (MaybeError err = installUnpackedJdk(s.toolchainsDir, unpacked, major, record, installed)) {
        removeAll(unpacked);
        if (managedJdkInstalled(s.toolchainsDir, major)) return {DownloadState::Done, ""};
        return failedOutcome(id,
                             "下载的 " + what + " 无法使用：安装包中没有能运行的 " + what +
                                 "。请重试，或改用其他下载源。",
                             err->message);
    }
    logf("%s 已安装: %s (%s)", {what, installed.home, installed.version});
    return {DownloadState::Done, ""};
}

}  // namespace qh
