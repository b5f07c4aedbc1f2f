#include "test_server/fill_api.h"

#include <nlohmann/json.hpp>

#include "toolchains/source_url.h"

namespace qh {
namespace {

using json = nlohmann::json;

FillParseResult bad(std::string detail) {
    return {FillParse::BadField, std::move(detail)};
}

bool isJarName(const std::string& name) {
    if (name.size() < 5 || name.size() > 128 || !name.ends_with(".jar") || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool lowerHex64(std::string& s) {
    if (s.size() != 64) return false;
    for (char& c : s) {
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string fillVersionUrl(std::string_view api, std::string_view version) {
    return std::string(api) + "/v3/projects/paper/versions/" + std::string(version);
}

std::string fillLatestBuildUrl(std::string_view api, std::string_view version) {
    return fillVersionUrl(api, version) + "/builds/latest";
}

FillParseResult parseFillVersion(std::string_view body, int& javaMinimum) {
    javaMinimum = 0;
    json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return {FillParse::NotJson, "the answer is not a JSON object"};
    const json* v = j.contains("version") ? &j["version"] : nullptr;
    if (!v || !v->is_object()) return bad("no version object");
    if (!v->contains("java")) return {};
    const json& java = (*v)["java"];
    if (!java.is_object() || !java.contains("version")) return {};
    const json& min = java["version"].is_object() && java["version"].contains("minimum")
                          ? java["version"]["minimum"]
                          : json();
    if (min.is_null()) return {};
    if (!min.is_number_integer() || min.get<long long>() < 8 || min.get<long long>() > 99)
        return bad("java.version.minimum is not a Java feature version");
    javaMinimum = min.get<int>();
    return {};
}

FillParseResult parseFillBuild(std::string_view body, PaperBuild& out) {
    json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return {FillParse::NotJson, "the answer is not a JSON object"};
    PaperBuild b;
    if (!j.contains("id") || !j["id"].is_number_integer() || j["id"].get<long long>() < 0 ||
        j["id"].get<long long>() > 1000000)
        return bad("no build id");
    b.id = j["id"].get<int>();
    if (j.contains("channel") && j["channel"].is_string()) b.channel = j["channel"];
    if (!j.contains("downloads") || !j["downloads"].is_object() ||
        !j["downloads"].contains("server:default"))
        return {FillParse::NoDownload, "no server:default download"};
    const json& d = j["downloads"]["server:default"];
    if (!d.is_object()) return {FillParse::NoDownload, "server:default is not an object"};
    if (!d.contains("name") || !d["name"].is_string()) return bad("no file name");
    b.name = d["name"];
    if (!isJarName(b.name)) return bad("unusable file name: " + b.name);
    if (!d.contains("url") || !d["url"].is_string()) return bad("no url");
    b.url = d["url"];
    if (MaybeError err = checkSourceUrl(b.url)) return bad("url: " + err->message);
    if (!d.contains("size") || !d["size"].is_number_unsigned()) return bad("no size");
    b.size = d["size"].get<std::uint64_t>();
    if (b.size == 0 || b.size > kMaxServerJar) return bad("size out of bounds");
    const json* sum =
        d.contains("checksums") && d["checksums"].is_object() && d["checksums"].contains("sha256")
            ? &d["checksums"]["sha256"]
            : nullptr;
    if (!sum || !sum->is_string()) return bad("no sha256");
    b.sha256 = sum->get<std::string>();
    if (!lowerHex64(b.sha256)) return bad("sha256 is not 64 hexadecimal digits");
    out = std::move(b);
    return {};
}

}  // namespace qh
