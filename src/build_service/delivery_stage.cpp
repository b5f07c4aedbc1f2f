#include "build_service/delivery_stage.h"

#include <algorithm>
#include <vector>

#include "paths.h"
#include "platform/fs.h"

namespace qh {

std::optional<std::string> findJar(const std::string& projectDir) {
    // Entries directly in target whose names end in ".jar", in byte order of
    // their names. A target that cannot be read simply yields no match.
    std::string targetDir = joinPath({projectDir, "target"});
    std::vector<std::string> names;
    listFolder(targetDir, names);
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".jar"); });
    if (names.empty()) return std::nullopt;
    std::sort(names.begin(), names.end());

    // Sources and shaded-original jars are passed over when another one exists.
    auto pick = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.find("sources") == std::string::npos && n.find("original") == std::string::npos;
    });
    return targetDir + kPathSeparator + (pick != names.end() ? *pick : names.front());
}

Result<std::string> readJar(const std::string& path) {
    std::string jar;
    if (MaybeError err = readWholeFile(path, jar)) return *err;
    return jar;
}

}  // namespace qh
