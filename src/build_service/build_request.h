#pragma once
// The record a build request carries, and its JSON decoding.
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

struct BuildRequest {
    std::string PluginName;   // "pluginName"
    std::string PackageName;  // "packageName"
    std::string MainClass;    // "mainClass"
    std::string FullMain;     // "fullMain" (decoded, not used by the build)
    std::string Version;      // "version"
    std::string Author;       // "author"
    std::string Website;      // "website"
    std::string GroupId;      // "groupId"
    std::string ArtifactId;   // "artifactId"
    std::string JavaCode;     // "javaCode"
    std::string PluginYaml;   // "pluginYml"
    std::string ConfigYaml;   // "configYml"
    std::string PomXml;       // "pomXml"
};

// The JSON key of each field, in the record's order.
struct BuildRequestKey {
    std::string_view key;
    std::string BuildRequest::*field;
};
extern const BuildRequestKey kBuildRequestKeys[13];

// Decodes the first JSON value of body into req (fields not in the body keep
// their values). Keys match exactly first, then under simple case folding;
// unknown keys are skipped; null leaves a field as it is; the later of two
// equal keys wins; invalid UTF-8 and lone escaped surrogates become U+FFFD.
// Whatever follows the first value is ignored. Returns an error for an empty
// body, a body cut off inside the value, any syntax error, a top-level value
// that is neither an object nor null, and a non-string non-null value under a
// known key.
MaybeError decodeBuildRequest(std::string_view body, BuildRequest& req);

// Why PluginName or MainClass cannot be used, or nothing when both can.
// PluginName becomes one folder below buildsDir and MainClass + ".java" one
// file name, so each must be a single plain path element that the file
// system can hold.
std::optional<std::string> nameRefusal(const BuildRequest& req);

}  // namespace qh
