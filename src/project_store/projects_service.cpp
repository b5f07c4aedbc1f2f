#include "project_store/projects_service.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "http/header_text.h"
#include "http/json_response.h"
#include "http/loopback.h"
#include "log.h"
#include "project_store/project_store.h"

namespace qh {
namespace {

// Objects keep the order their members are written in.
using json = nlohmann::ordered_json;

constexpr std::string_view kProjects = "/api/projects";
constexpr std::string_view kTrash = "/api/trash";

// The element after prefix + "/", or nothing when path is prefix itself.
// Returns false when path has another shape.
bool splitPath(std::string_view path, std::string_view prefix,
               std::optional<std::string_view>& rest) {
    if (!path.starts_with(prefix)) return false;
    path.remove_prefix(prefix.size());
    if (path.empty()) {
        rest.reset();
        return true;
    }
    if (path.front() != '/') return false;
    path.remove_prefix(1);
    if (path.empty() || path.find('/') != std::string_view::npos) return false;
    rest = path;
    return true;
}

json listJson(const std::vector<ProjectInfo>& list) {
    json projects = json::array();
    for (const ProjectInfo& p : list)
        projects.push_back(
            {{"id", p.id}, {"name", p.name}, {"modified", p.modifiedMs}, {"size", p.size}});
    return json{{"projects", projects}};
}

// The entity tags of an If-Match value: a comma-separated list, or "*".
std::vector<std::string> entityTags(std::string_view value) {
    std::vector<std::string> tags;
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view tag = trimBlanks(value.substr(0, comma));
        if (!tag.empty()) tags.emplace_back(tag);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return tags;
}

// Answers a store failure: logged, and 500 in plain text.
Response storeFailed(std::string_view what, const StoreOutcome& out) {
    logf("%s: %v", {what, out.error});
    return textError(500, "项目文件读写失败，请稍后重试");
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Response putProject(Request& req, const ProjectStore& store, const std::string& id) {
    if (auto length = findHeader(req.headers, "Content-Length")) {
        // A declared body beyond the limit is refused before it is read.
        std::uint64_t declared = 0;
        auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
        if (ec != std::errc() || declared > kMaxProjectBytes)
            return textError(413, "项目太大：最多 16 MiB");
    }
    if (!req.readBody) return textError(400, "无法读取项目内容");
    BodyResult read = req.readBody();
    if (const BodyError* broken = std::get_if<BodyError>(&read))
        return textError(broken->status,
                         broken->status == 413 ? "项目太大：最多 16 MiB" : "无法读取项目内容");
    const std::string& body = std::get<std::string>(read);
    if (body.size() > kMaxProjectBytes) return textError(413, "项目太大：最多 16 MiB");
    switch (documentShape(body)) {
        case DocumentShape::NotJson:
            return textError(400, "项目内容不是有效的 JSON");
        case DocumentShape::TooDeep:
            return textError(400, "项目内容嵌套太深");
        case DocumentShape::Valid:
            break;
    }
    SaveConditions conditions;
    if (auto ifMatch = findHeader(req.headers, "If-Match"))
        conditions.ifMatch = entityTags(*ifMatch);
    if (auto ifNoneMatch = findHeader(req.headers, "If-None-Match"))
        conditions.ifNoneMatchAny = trimBlanks(*ifNoneMatch) == "*";

    StoreOutcome out = saveProject(store, id, body, conditions);
    switch (out.result) {
        case StoreResult::Stale: {
            Response stale = textError(412, "项目已在别处被修改");
            if (!out.etag.empty()) stale.headers.insert(stale.headers.begin(), {"ETag", out.etag});
            return stale;
        }
        case StoreResult::Done:
        case StoreResult::Created: {
            Response saved = jsonResponse(out.result == StoreResult::Created ? 201 : 200,
                                          json{{"etag", out.etag}});
            saved.headers.insert(saved.headers.begin(), {"ETag", out.etag});
            return saved;
        }
        default:
            return storeFailed("保存项目失败", out);
    }
}

Response projectRoute(Request& req, const ProjectStore& store, std::string_view idText) {
    if (!isProjectId(idText)) return textError(400, "项目编号无效");
    const std::string id(idText);
    if (req.method == "GET") {
        std::string document;
        StoreOutcome out = readProject(store, id, document);
        if (out.result == StoreResult::Missing) return textError(404, "项目不存在");
        if (out.result != StoreResult::Done) return storeFailed("读取项目失败", out);
        Response r;
        r.headers = {{"ETag", out.etag},
                     {"Content-Type", "application/json"},
                     {"Cache-Control", "no-store"}};
        r.body = std::move(document);
        return r;
    }
    if (req.method == "PUT") return putProject(req, store, id);
    if (req.method == "DELETE") {
        StoreOutcome out = trashProject(store, id, nowMs());
        if (out.result == StoreResult::Missing) return textError(404, "项目不存在");
        if (out.result != StoreResult::Done) return storeFailed("删除项目失败", out);
        return jsonResponse(200, json{{"trashId", out.id}, {"dropped", out.dropped}});
    }
    return methodNotAllowed("GET, PUT, DELETE");
}

Response trashRoute(Request& req, const ProjectStore& store, std::string_view trashId) {
    if (!isTrashId(trashId)) return textError(400, "回收站中的项目编号无效");
    if (req.method != "POST") return methodNotAllowed("POST");
    StoreOutcome out = restoreProject(store, std::string(trashId));
    if (out.result == StoreResult::Missing) return textError(404, "回收站中没有这个项目");
    if (out.result == StoreResult::Exists) return textError(409, "已有同一编号的项目，无法恢复");
    if (out.result != StoreResult::Done) return storeFailed("恢复项目失败", out);
    return jsonResponse(200, json{{"id", out.id}, {"etag", out.etag}});
}

}  // namespace

bool isProjectsPath(std::string_view path) {
    std::optional<std::string_view> rest;
    return splitPath(path, kProjects, rest) || splitPath(path, kTrash, rest);
}

Response handleProjects(Request& req, const ProjectStore& store) {
    if (!senderAllowed(req)) return textError(403, "Forbidden");
    if (!storeAvailable(store)) return textError(503, "项目文件夹不可用，项目只能暂存在浏览器中");

    std::optional<std::string_view> rest;
    if (splitPath(req.path, kProjects, rest)) {
        if (rest) return projectRoute(req, store, *rest);
        if (req.method != "GET") return methodNotAllowed("GET");
        return jsonResponse(200, listJson(listProjects(store)));
    }
    if (splitPath(req.path, kTrash, rest)) {
        if (rest) return trashRoute(req, store, *rest);
        if (req.method == "GET") return jsonResponse(200, listJson(listTrash(store)));
        if (req.method != "DELETE") return methodNotAllowed("GET, DELETE");
        if (MaybeError err = emptyTrash(store)) {
            logf("清空回收站失败: %v", {err});
            return textError(500, "无法清空回收站");
        }
        return jsonResponse(200, json::object());
    }
    return textError(404, "404 page not found");
}

}  // namespace qh
