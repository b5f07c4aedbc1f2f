#include <algorithm>
#include <string>
#include <vector>

#include "build/error_response.h"
#include "build/stages.h"
#include "log.h"
#include "paths.h"
#include "platform/fs.h"

namespace qh {

void runDeliveryStage(const BuildRequest& req, const std::string& projectDir, Response& r,
                      std::optional<std::string>& pendingRemoval) {
    // Entries directly in target whose names end in ".jar", in byte order of
    // their names. A target that cannot be read simply yields no match.
    std::string targetDir = joinPath({projectDir, "target"});
    std::vector<std::string> names;
    listFolder(targetDir, names);
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".jar"); });

    if (names.empty()) {
        // The listing's error is not looked at and no jar matched, so both
        // values of this line are fixed.
        logLine("未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []");
        writeJsonError(r, 500, "编译成功但未找到 JAR 文件");
        return;
    }
    std::sort(names.begin(), names.end());

    // Sources and shaded-original jars are passed over when another one exists.
    auto pick = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.find("sources") == std::string::npos && n.find("original") == std::string::npos;
    });
    std::string chosen = targetDir + kPathSeparator + (pick != names.end() ? *pick : names.front());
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
