#include <algorithm>

#include "build/error_response.h"
#include "build/stages.h"
#include "log.h"
#include "paths.h"
#include "platform/fs.h"

namespace qh {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

void runDeliveryStage(const BuildRequest& req, const std::string& projectDir, Response& r,
                      std::optional<std::string>& pendingRemoval) {
    // Entries directly in target whose names end in ".jar", in byte order of
    // their names. A target that cannot be read simply yields no match.
    std::string targetDir = joinPath({projectDir, "target"});
    std::vector<std::string> names;
    listFolder(targetDir, names);
    std::erase_if(names, [](const std::string& n) { return !endsWith(n, ".jar"); });
    std::sort(names.begin(), names.end());
    std::vector<std::string> matches;
    for (const auto& n : names) matches.push_back(targetDir + kPathSeparator + n);

    if (matches.empty()) {
        logf("未找到编译后的 JAR 文件，Glob 错误: %v，文件列表: %v", {MaybeError{}, matches});
        writeJsonError(r, 500, "编译成功但未找到 JAR 文件");
        return;
    }

    // Sources and shaded-original jars are passed over when another one exists.
    std::string chosen = matches.front();
    for (const auto& m : matches) {
        std::string_view base = baseName(m);
        if (base.find("sources") == std::string_view::npos &&
            base.find("original") == std::string_view::npos) {
            chosen = m;
            break;
        }
    }
    logf("找到 JAR 文件: %s", {chosen});

    std::string jar;
    if (MaybeError err = readWholeFile(chosen, jar)) {
        logf("读取 JAR 文件失败: %v", {err});
        writeJsonError(r, 500, "读取 JAR 文件失败");
        return;
    }
    pendingRemoval = projectDir;

    setHeader(r, "Content-Disposition", "attachment; filename=\"" + req.PluginName + ".jar\"");
    setHeader(r, "Content-Type", "application/java-archive");
    setHeader(r, "Content-Length", std::to_string(jar.size()));
    sendStatus(r, 200);
    writeBody(r, jar);
    logf("JAR 文件已发送: %s (%d bytes)", {chosen, jar.size()});
}

}  // namespace qh
