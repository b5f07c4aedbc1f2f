#pragma once
// The Adoptium API (v3): the newest GA release of a JDK feature version for
// one operating system and architecture, through
//   GET <api>/v3/assets/latest/<feature>/hotspot
//       ?architecture=<arch>&image_type=jdk&os=<os>&vendor=eclipse
// which answers a list of assets:
//   [{"binary":{"os","architecture","image_type","jvm_impl","heap_size","project",
//               "package":{"name","link","size","checksum",...},...},
//     "release_name":"jdk-17.0.15+6",
//     "version":{"major","minor","security","patch","build","semver","openjdk_version",...},
//     ...}, ...]
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

struct JdkRelease {
    int major = 0;
    std::string semver;          // "17.0.15+6"
    std::string openjdkVersion;  // "17.0.15+6"
    std::string releaseName;     // "jdk-17.0.15+6"
    std::string link;            // the archive's address
    std::string name;            // the archive's file name
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

std::string adoptiumLatestUrl(std::string_view api, int feature, std::string_view os,
                              std::string_view arch);

enum class ReleaseParse {
    Ok,
    NotJson,    // not JSON, or not a list
    NoArchive,  // no usable archive for this feature version, system and architecture
};

struct ReleaseParseResult {
    ReleaseParse result = ReleaseParse::NotJson;
    std::string detail;  // English, for the log
};

// Picks the archive (zip for windows, tar.gz otherwise) of a JDK of that
// feature version, system and architecture from the API's answer; the newest
// when there are several.
ReleaseParseResult parseAdoptiumLatest(std::string_view json, int feature, std::string_view os,
                                       std::string_view arch, JdkRelease& out);

// The archive's address on a mirror of Adoptium's files:
// <archives>/<feature>/jdk/<arch>/<os>/<name>; "" for a name that is not a
// plain file name.
std::string mirrorArchiveUrl(std::string_view archives, int feature, std::string_view os,
                             std::string_view arch, std::string_view name);

}  // namespace qh
