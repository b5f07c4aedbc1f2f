#include "toolchains/download_messages.h"

namespace qh {
namespace {

std::string s(std::string_view v) {
    return std::string(v);
}

// A name among Chinese text gets a blank on either side...
std::string pad(std::string_view v) {
    return " " + std::string(v) + " ";
}

// ...but none before Chinese punctuation or at the start.
std::string tidy(std::string text) {
    for (std::string_view mark : {"。", "（", "，", "："}) {
        const std::string spaced = " " + std::string(mark);
        for (size_t at; (at = text.find(spaced)) != std::string::npos;) text.erase(at, 1);
    }
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

std::string fetchFailureSentenceRaw(const FetchResult& r, FetchStage stage, std::string_view what) {
    const std::string host = r.host.empty() ? s("下载源") : r.host;
    const bool api = stage == FetchStage::Api;
    switch (r.failure) {
        case FetchFailure::None:
        case FetchFailure::Cancelled:
            return "";
        case FetchFailure::Refused:
            return "下载地址 " + r.url + " 不安全（只接受 HTTPS 地址），已拒绝下载" + pad(what) +
                   "。请检查下载源设置。";
        case FetchFailure::Resolve:
            return "找不到服务器 " + host + "（域名无法解析），无法下载" + pad(what) +
                   "。请检查网络连接，或在下载源中改用镜像后重试。";
        case FetchFailure::Connect:
            return "无法连接 " + host + "，无法下载" + pad(what) +
                   "。请检查网络连接和代理设置，或改用镜像后重试。";
        case FetchFailure::Tls:
            return "与 " + host + " 的安全连接未通过证书验证，已停止下载" + pad(what) +
                   "。请检查电脑的日期和时间是否正确，以及网络（代理、公共 Wi-Fi）是否拦截了 "
                   "HTTPS。";
        case FetchFailure::Stalled:
            return host + " 长时间没有传来数据，已停止下载" + pad(what) +
                   "。网络可能太慢或已中断，请稍后重试，或改用镜像。";
        case FetchFailure::Cut:
            return "下载" + pad(what) + "时与 " + host + " 的连接中途断开。请检查网络后重试。";
        case FetchFailure::HttpStatus:
            if (r.status == 404)
                return api ? "下载源 " + host + " 上没有找到" + pad(what) +
                                 "（HTTP 404）：该版本可能不提供，或下载源地址有误。"
                           : "下载源 " + host + " 上没有找到" + pad(what) +
                                 "的安装包（HTTP 404）。请稍后重试，或改用其他下载源。";
            if (r.status >= 500)
                return "下载源 " + host + " 暂时出错（HTTP " + std::to_string(r.status) +
                       "），无法下载" + pad(what) + "。请稍后重试，或改用镜像。";
            return "下载源 " + host + " 拒绝了下载" + pad(what) + "的请求（HTTP " +
                   std::to_string(r.status) + "）。请稍后重试，或改用其他下载源。";
        case FetchFailure::TooLarge:
            return api ? "下载源 " + host + " 的回答大得异常，已停止下载" + pad(what) +
                             "。请改用其他下载源。"
                       : "从 " + host + " 收到的" + pad(what) +
                             "安装包比下载源公布的大小更大，已停止并删除该文件。请重试或改用其他下"
                             "载源。";
        case FetchFailure::Write:
            if (r.diskFull)
                return "磁盘空间不足，无法保存" + pad(what) + "。请清理磁盘空间后重试。";
            return "无法保存下载的" + pad(what) + "（" + r.detail +
                   "）。请确认 Quillhaven 所在的文件夹可以写入。";
        case FetchFailure::Other:
            break;
    }
    return "下载" + pad(what) + "时出错（" + r.detail + "）。请稍后重试。";
}

std::string releaseFailureSentenceRaw(ReleaseParse failure, std::string_view host,
                                      std::string_view what, std::string_view os,
                                      std::string_view arch) {
    if (failure == ReleaseParse::NoArchive)
        return "下载源 " + s(host) + " 没有提供适用于本机（" + s(os) + " " + s(arch) + "）的" +
               pad(what) + "安装包。请改用其他下载源。";
    return "下载源 " + s(host) + " 的回答无法识别，无法下载" + pad(what) +
           "。请稍后重试，或改用其他下载源。";
}

std::string downloadFailureSentenceRaw(const VerifiedResult& r, std::string_view what,
                                       std::string_view file) {
    switch (r.failure) {
        case DownloadFailure::None:
        case DownloadFailure::Cancelled:
            return "";
        case DownloadFailure::Fetch:
            return fetchFailureSentence(r.fetch, FetchStage::Archive, what);
        case DownloadFailure::SizeMismatch:
            return "下载的文件 " + s(file) + " 大小与下载源公布的不符，已删除该文件。请重试。";
        case DownloadFailure::ChecksumMismatch:
            return "下载的文件 " + s(file) +
                   " 未通过校验（SHA-256 "
                   "与下载源公布的不符），已删除该文件。请重试；多次失败时请改用其他下载源。";
        case DownloadFailure::Read:
        case DownloadFailure::Move:
            break;
    }
    return "无法处理下载的文件 " + s(file) + "（" + r.detail + "）。请重试。";
}

std::string unpackFailureSentenceRaw(const UnpackResult& r, std::string_view what,
                                     std::string_view file) {
    switch (r.failure) {
        case UnpackFailure::None:
        case UnpackFailure::Cancelled:
            return "";
        case UnpackFailure::Unsafe:
            return "安装包 " + s(file) +
                   " 中有会写到目标文件夹之外的条目，已拒绝解压并删除。请改用其他下载源。";
        case UnpackFailure::Unsupported:
            return "安装包 " + s(file) + " 中有无法解压的条目，已停止并删除。请改用其他下载源。";
        case UnpackFailure::Corrupt:
            return "安装包 " + s(file) + " 已损坏，无法解压，已删除。请重试。";
        case UnpackFailure::TooLarge:
            return "安装包 " + s(file) + " 解压后大得异常，已停止并删除。请改用其他下载源。";
        case UnpackFailure::DiskFull:
            return "磁盘空间不足，无法解压" + pad(what) + "。请清理磁盘空间后重试。";
        case UnpackFailure::Write:
            break;
    }
    return "无法解压" + pad(what) + "（" + r.detail +
           "）。请确认 Quillhaven 所在的文件夹可以写入。";
}

}  // namespace

std::string fetchFailureSentence(const FetchResult& r, FetchStage stage, std::string_view what) {
    return tidy(fetchFailureSentenceRaw(r, stage, what));
}

std::string releaseFailureSentence(ReleaseParse failure, std::string_view host,
                                   std::string_view what, std::string_view os,
                                   std::string_view arch) {
    return tidy(releaseFailureSentenceRaw(failure, host, what, os, arch));
}

std::string downloadFailureSentence(const VerifiedResult& r, std::string_view what,
                                    std::string_view file) {
    return tidy(downloadFailureSentenceRaw(r, what, file));
}

std::string unpackFailureSentence(const UnpackResult& r, std::string_view what,
                                  std::string_view file) {
    return tidy(unpackFailureSentenceRaw(r, what, file));
}

}  // namespace qh
