#pragma once
// PaperMC's download service, API v3 ("Fill"): the addresses asked and the
// answers read. For a Minecraft version:
//
//   GET {api}/v3/projects/paper/versions/{version}
//     {"version":{"id","support":{...},"java":{"version":{"minimum":21},...}},
//      "builds":[497,496,...]}
//   GET {api}/v3/projects/paper/versions/{version}/builds/latest
//     {"id":497,"time","channel":"STABLE","commits":[...],
//      "downloads":{"server:default":{"name":"paper-1.20.4-497.jar",
//                   "checksums":{"sha256":"..."},"size":N,"url":"https://..."}}}
//
// An unknown version is answered 404 with {"error","message"}.
#include <cstdint>
#include <string>
#include <string_view>

namespace qh {

// The largest server jar accepted (Paper's are about 50 MB).
inline constexpr std::uint64_t kMaxServerJar = std::uint64_t(512) << 20;

std::string fillVersionUrl(std::string_view api, std::string_view version);
std::string fillLatestBuildUrl(std::string_view api, std::string_view version);

// One build's server jar, as the service describes it.
struct PaperBuild {
    int id = 0;
    std::string channel;  // "STABLE", "BETA", "ALPHA", "RECOMMENDED"
    std::string name;     // the file's name: letters, digits, ".", "-", "_", ending in ".jar"
    std::string url;      // https (http only on a loopback host)
    std::string sha256;   // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
};

enum class FillParse {
    Ok,
    NotJson,     // not a JSON object
    NoDownload,  // the build has no "server:default" download
    BadField,    // a field missing or out of its bounds
};

struct FillParseResult {
    FillParse result = FillParse::Ok;
    std::string detail;  // English, for the log
};

// The version's minimum Java feature version; 0 when the answer names none.
FillParseResult parseFillVersion(std::string_view body, int& javaMinimum);

FillParseResult parseFillBuild(std::string_view body, PaperBuild& out);

}  // namespace qh
