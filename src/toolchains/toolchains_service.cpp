#include "toolchains/toolchains_service.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/json_response.h"
#include "http/loopback.h"
#include "http/url.h"
#include "toolchains/source_url.h"

namespace qh {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kToolchains = "/api/toolchains";

// The path's elements after "/api/toolchains", or nothing for another shape.
std::optional<std::vector<std::string_view>> elementsOf(std::string_view path) {
    if (!path.starts_with(kToolchains)) return std::nullopt;
    path.remove_prefix(kToolchains.size());
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        if (path.front() != '/') return std::nullopt;
        path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part.empty()) return std::nullopt;
        parts.push_back(part);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    return parts;
}

// A feature version as the path names it: 1 to 2 digits, no sign or blank.
std::optional<int> majorOf(std::string_view text) {
    int major = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), major);
    if (ec != std::errc() || end != text.data() + text.size() || text.size() > 2)
        return std::nullopt;
    return major;
}

Response jdkPreview(Toolchains& t, int major, const std::string& source) {
    if (!findSource(t.settings.sources.jdk, source)) return textError(400, "没有这个下载源");
    JdkReleaseQuery q = previewJdk(t, major, source);
    if (!q.ok) return textError(502, q.error);
    return jsonResponse(200,
                        json{{"major", major},
                             {"version", q.release.semver},
                             {"file", q.release.name},
                             {"size", q.release.size},
                             {"source", source.empty() ? t.settings.sources.jdk[0].id : source},
                             {"host", hostOf(q.archiveUrl)}});
}

Response jdkRequest(Toolchains& t, int major, const std::string& source) {
    JdkRequestResult r = requestJdk(t, major, source);
    switch (r.result) {
        case JdkRequest::Started:
        case JdkRequest::AlreadyRunning:
            return jsonResponse(202, json{{"id", r.id}});
        case JdkRequest::Installed:
            return jsonResponse(200, json{{"installed", true}});
        case JdkRequest::BadMajor:
            return textError(400, "没有这个版本的 JDK 可下载");
        case JdkRequest::UnknownSource:
            return textError(400, "没有这个下载源");
        case JdkRequest::Unavailable:
            break;
    }
    return textError(503, "toolchains 文件夹不可用，无法下载 JDK");
}

}  // namespace

bool isToolchainsPath(std::string_view path) {
    return path == kToolchains || path.starts_with(std::string(kToolchains) + "/");
}

Response handleToolchains(Request& req, Toolchains& t) {
    if (!senderAllowed(req)) return textError(403, "Forbidden");
    std::optional<std::vector<std::string_view>> parts = elementsOf(req.path);
    if (!parts) return textError(404, "404 page not found");

    if (parts->empty()) {
        if (req.method != "GET") return methodNotAllowed("GET");
        return jsonResponse(200, toolchainsJson(t));
    }
    if (parts->size() == 2 && (*parts)[0] == "jdk") {
        std::optional<int> major = majorOf((*parts)[1]);
        if (!major) return textError(400, "没有这个版本的 JDK 可下载");
        const std::string source = queryValue(req.rawQuery, "source").value_or("");
        if (req.method == "GET") return jdkPreview(t, *major, source);
        if (req.method == "POST") return jdkRequest(t, *major, source);
        return methodNotAllowed("GET, POST");
    }
    if (parts->size() == 2 && (*parts)[0] == "downloads") {
        if (req.method != "DELETE") return methodNotAllowed("DELETE");
        if (!cancelToolchainDownload(t, std::string((*parts)[1])))
            return textError(404, "没有正在进行的这个下载");
        return jsonResponse(200, json::object());
    }
    return textError(404, "404 page not found");
}

}  // namespace qh
