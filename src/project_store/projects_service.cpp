#include "project_store/projects_service.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "http/header_text.h"
#include "http/loopback.h"
#include "layout.h"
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

void writeJson(Response& r, int status, const json& body) {
    setHeader(r, "Content-Type", "application/json");
    setHeader(r, "Cache-Control", "no-store");
    sendStatus(r, status);
    writeBody(r, body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

void notAllowed(Response& r, std::string_view allow) {
    setHeader(r, "Allow", allow);
    writeTextError(r, 405, "Method not allowed");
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
void storeFailed(Response& r, std::string_view what, const StoreOutcome& out) {
    logf("%s: %v", {what, out.error});
    writeTextError(r, 500, "项目文件读写失败，请稍后重试");
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void putProject(Response& r, Request& req, const std::string& id) {
    if (auto length = findHeader(req.headers, "Content-Length")) {
        // A declared body beyond the limit is refused before it is read.
        std::uint64_t declared = 0;
        auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
        if (ec != std::errc() || declared > kMaxProjectBytes) {
            writeTextError(r, 413, "项目太大：最多 16 MiB");
            return;
        }
    }
    std::string body;
    if (!req.readBody || req.readBody(body)) {
        int status = req.bodyRefusal ? req.bodyRefusal : 400;
        writeTextError(r, status, status == 413 ? "项目太大：最多 16 MiB" : "无法读取项目内容");
        return;
    }
    if (body.size() > kMaxProjectBytes) {
        writeTextError(r, 413, "项目太大：最多 16 MiB");
        return;
    }
    if (!json::accept(body)) {
        writeTextError(r, 400, "项目内容不是有效的 JSON");
        return;
    }
    SaveConditions conditions;
    if (auto ifMatch = findHeader(req.headers, "If-Match"))
        conditions.ifMatch = entityTags(*ifMatch);
    if (auto ifNoneMatch = findHeader(req.headers, "If-None-Match"))
        conditions.ifNoneMatchAny = trimBlanks(*ifNoneMatch) == "*";

    StoreOutcome out = saveProject(projectsDir, id, body, conditions);
    switch (out.result) {
        case StoreResult::Stale:
            if (!out.etag.empty()) setHeader(r, "ETag", out.etag);
            writeTextError(r, 412, "项目已在别处被修改");
            return;
        case StoreResult::Done:
        case StoreResult::Created:
            setHeader(r, "ETag", out.etag);
            writeJson(r, out.result == StoreResult::Created ? 201 : 200, json{{"etag", out.etag}});
            return;
        default:
            storeFailed(r, "保存项目失败", out);
            return;
    }
}

void projectRoute(Response& r, Request& req, std::string_view idText) {
    if (!isProjectId(idText)) {
        writeTextError(r, 400, "项目编号无效");
        return;
    }
    const std::string id(idText);
    if (req.method == "GET") {
        std::string document;
        StoreOutcome out = readProject(projectsDir, id, document);
        if (out.result == StoreResult::Missing) return writeTextError(r, 404, "项目不存在");
        if (out.result != StoreResult::Done) return storeFailed(r, "读取项目失败", out);
        setHeader(r, "ETag", out.etag);
        setHeader(r, "Content-Type", "application/json");
        setHeader(r, "Cache-Control", "no-store");
        sendStatus(r, 200);
        writeBody(r, document);
    } else if (req.method == "PUT") {
        putProject(r, req, id);
    } else if (req.method == "DELETE") {
        StoreOutcome out = trashProject(projectsDir, id, nowMs());
        if (out.result == StoreResult::Missing) return writeTextError(r, 404, "项目不存在");
        if (out.result != StoreResult::Done) return storeFailed(r, "删除项目失败", out);
        writeJson(r, 200, json{{"trashId", out.id}});
    } else {
        notAllowed(r, "GET, PUT, DELETE");
    }
}

void trashRoute(Response& r, Request& req, std::string_view trashId) {
    if (!isTrashId(trashId)) {
        writeTextError(r, 400, "回收站中的项目编号无效");
        return;
    }
    if (req.method != "POST") return notAllowed(r, "POST");
    StoreOutcome out = restoreProject(projectsDir, std::string(trashId));
    if (out.result == StoreResult::Missing) return writeTextError(r, 404, "回收站中没有这个项目");
    if (out.result == StoreResult::Exists)
        return writeTextError(r, 409, "已有同一编号的项目，无法恢复");
    if (out.result != StoreResult::Done) return storeFailed(r, "恢复项目失败", out);
    writeJson(r, 200, json{{"id", out.id}, {"etag", out.etag}});
}

}  // namespace

bool isProjectsPath(std::string_view path) {
    std::optional<std::string_view> rest;
    return splitPath(path, kProjects, rest) || splitPath(path, kTrash, rest);
}

void projectsHandler(Response& r, Request& req) {
    if (!senderAllowed(req)) return writeTextError(r, 403, "Forbidden");
    if (!storeAvailable(projectsDir))
        return writeTextError(r, 503, "项目文件夹不可用，项目只能暂存在浏览器中");

    std::optional<std::string_view> rest;
    if (splitPath(req.path, kProjects, rest)) {
        if (rest) return projectRoute(r, req, *rest);
        if (req.method != "GET") return notAllowed(r, "GET");
        return writeJson(r, 200, listJson(listProjects(projectsDir)));
    }
    if (splitPath(req.path, kTrash, rest)) {
        if (rest) return trashRoute(r, req, *rest);
        if (req.method == "GET") return writeJson(r, 200, listJson(listTrash(projectsDir)));
        if (req.method != "DELETE") return notAllowed(r, "GET, DELETE");
        if (MaybeError err = emptyTrash(projectsDir)) {
            logf("清空回收站失败: %v", {err});
            return writeTextError(r, 500, "无法清空回收站");
        }
        return writeJson(r, 200, json::object());
    }
    writeTextError(r, 404, "404 page not found");
}

}  // namespace qh
