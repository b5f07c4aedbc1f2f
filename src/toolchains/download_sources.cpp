#include "toolchains/download_sources.h"

#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "toolchains/source_url.h"

namespace qh {
namespace {

using json = nlohmann::json;

bool isSourceId(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// A base address: allowed by the source rules, no query, no trailing "/".
MaybeError baseAddress(const json& value, std::string_view where, std::string& out) {
    if (!value.is_string()) return Error{std::string(where) + " is not a text"};
    std::string url = value.get<std::string>();
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (MaybeError err = checkSourceUrl(url))
        return Error{std::string(where) + ": " + err->message};
    if (url.find('?') != std::string::npos)
        return Error{std::string(where) + ": a base address has no query: " + url};
    out = url;
    return std::nullopt;
}

MaybeError parseList(const json& root, const char* key, std::vector<DownloadSource>& out) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_array() || it->empty())
        return Error{std::string("\"") + key + "\" is missing or not a list of sources"};
    out.clear();
    for (size_t i = 0; i < it->size(); ++i) {
        const json& entry = (*it)[i];
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        if (!entry.is_object()) return Error{where + " is not an object"};
        DownloadSource s;
        auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || !isSourceId(id->get<std::string>()))
            return Error{where + ".id must be 1 to 32 of a-z 0-9 -"};
        s.id = id->get<std::string>();
        for (const DownloadSource& other : out) {
            if (other.id == s.id) return Error{where + ".id \"" + s.id + "\" appears twice"};
        }
        auto api = entry.find("api");
        if (api == entry.end()) return Error{where + ".api is missing"};
        if (MaybeError err = baseAddress(*api, where + ".api", s.api)) return err;
        if (auto archives = entry.find("archives"); archives != entry.end()) {
            if (MaybeError err = baseAddress(*archives, where + ".archives", s.archives))
                return err;
        }
        s.name = s.id;
        if (auto name = entry.find("name"); name != entry.end()) {
            if (!name->is_string() || name->get<std::string>().empty() ||
                name->get<std::string>().size() > 200)
                return Error{where + ".name must be a text of 1 to 200 bytes"};
            s.name = name->get<std::string>();
        }
        out.push_back(std::move(s));
    }
    return std::nullopt;
}

}  // namespace

MaybeError parseDownloadSources(std::string_view text, DownloadSources& out) {
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return Error{"not a JSON object"};
    DownloadSources parsed;
    if (MaybeError err = parseList(root, "jdk", parsed.jdk)) return err;
    if (MaybeError err = parseList(root, "server", parsed.server)) return err;
    out = std::move(parsed);
    return std::nullopt;
}

MaybeError loadDownloadSources(const std::string& path, DownloadSources& out) {
    std::string text;
    if (MaybeError err = readWholeFile(path, text)) return err;
    if (MaybeError err = parseDownloadSources(text, out)) return Error{path + ": " + err->message};
    return std::nullopt;
}

DownloadSources officialDownloadSources() {
    DownloadSources sources;
    sources.jdk.push_back({"adoptium", "Eclipse Adoptium", "https://api.adoptium.net", ""});
    sources.server.push_back({"papermc", "PaperMC", "https://fill.papermc.io", ""});
    return sources;
}

const DownloadSource* findSource(const std::vector<DownloadSource>& list, std::string_view id) {
    if (list.empty()) return nullptr;
    if (id.empty()) return &list.front();
    for (const DownloadSource& s : list) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

}  // namespace qh
