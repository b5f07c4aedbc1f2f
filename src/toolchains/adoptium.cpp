#include "toolchains/adoptium.h"

#include <array>
#include <nlohmann/json.hpp>

#include "toolchains/source_url.h"

namespace qh {
namespace {

using json = nlohmann::json;

std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long number(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// Present and equal, or absent (the field is optional in the answer).
bool absentOr(const json& object, const char* key, std::string_view want) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ||
           (it->is_string() && it->get<std::string>() == want);
}

bool isSha256(std::string& hex) {
    if (hex.size() != 64) return false;
    for (char& c : hex) {
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-' || c == '+'))
            return false;
    }
    return true;
}

using VersionKey = std::array<long long, 6>;

VersionKey versionKey(const json& version) {
    return {number(version, "major"),    number(version, "minor"),
            number(version, "security"), number(version, "patch"),
            number(version, "build"),    number(version, "adopt_build_number")};
}

std::string percentEscapedPlus(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '+')
            out += "%2B";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

std::string adoptiumLatestUrl(std::string_view api, int feature, std::string_view os,
                              std::string_view arch) {
    return std::string(api) + "/v3/assets/latest/" + std::to_string(feature) +
           "/hotspot?architecture=" + std::string(arch) + "&image_type=jdk&os=" + std::string(os) +
           "&vendor=eclipse";
}

ReleaseParseResult parseAdoptiumLatest(std::string_view text_, int feature, std::string_view os,
                                       std::string_view arch, JdkRelease& out) {
    json root = json::parse(text_, nullptr, false);
    if (root.is_discarded()) return {ReleaseParse::NotJson, "the answer is not JSON"};
    if (!root.is_array()) return {ReleaseParse::NotJson, "the answer is not a list"};
    const std::string suffix = os == "windows" ? ".zip" : ".tar.gz";

    bool found = false;
    VersionKey best{};
    std::string why = "the list is empty";
    for (const json& asset : root) {
        if (!asset.is_object()) continue;
        auto binary = asset.find("binary");
        auto version = asset.find("version");
        if (binary == asset.end() || !binary->is_object()) {
            why = "an asset without \"binary\"";
            continue;
        }
        if (text(*binary, "os") != os || text(*binary, "architecture") != arch ||
            text(*binary, "image_type") != "jdk" || !absentOr(*binary, "jvm_impl", "hotspot") ||
            !absentOr(*binary, "heap_size", "normal") || !absentOr(*binary, "project", "jdk")) {
            why = "no asset for " + std::string(os) + " " + std::string(arch);
            continue;
        }
        json versionData =
            version != asset.end() && version->is_object() ? *version : json::object();
        if (versionData.contains("major") && number(versionData, "major") != feature) {
            why = "an asset of another feature version";
            continue;
        }
        auto pkg = binary->find("package");
        if (pkg == binary->end() || !pkg->is_object()) {
            why = "an asset without \"package\"";
            continue;
        }
        JdkRelease r;
        r.major = feature;
        r.link = text(*pkg, "link");
        r.name = text(*pkg, "name");
        r.sha256 = text(*pkg, "checksum");
        auto size = pkg->find("size");
        if (size != pkg->end() && size->is_number_unsigned()) r.size = size->get<std::uint64_t>();
        if (r.link.empty() || checkSourceUrl(r.link)) {
            why = "an archive without an https link";
            continue;
        }
        if (!isPlainFileName(r.name) || !r.name.ends_with(suffix)) {
            why = "no " + suffix + " archive";
            continue;
        }
        if (r.size == 0 || r.size > (std::uint64_t(4) << 30)) {
            why = "an archive without a usable size";
            continue;
        }
        if (!isSha256(r.sha256)) {
            why = "an archive without a SHA-256 checksum";
            continue;
        }
        r.semver = text(versionData, "semver");
        r.openjdkVersion = text(versionData, "openjdk_version");
        r.releaseName = text(asset, "release_name");
        VersionKey key = versionKey(versionData);
        if (!found || key > best) {
            out = r;
            best = key;
            found = true;
        }
    }
    if (!found) return {ReleaseParse::NoArchive, why};
    return {ReleaseParse::Ok, ""};
}

std::string mirrorArchiveUrl(std::string_view archives, int feature, std::string_view os,
                             std::string_view arch, std::string_view name) {
    if (!isPlainFileName(name)) return "";
    return std::string(archives) + "/" + std::to_string(feature) + "/jdk/" + std::string(arch) +
           "/" + std::string(os) + "/" + percentEscapedPlus(name);
}

}  // namespace qh
