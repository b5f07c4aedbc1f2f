#include "build_service/delivery_stage.h"

#include <algorithm>
#include <vector>

#include "log.h"
#include "paths.h"
#include "platform/fs.h"

namespace qh {

StageResult<std::string> findJar(const std::string& projectDir) {
    // Entries directly in target whose names end in ".jar", in byte order of
    // their names. A target that cannot be read simply yields no match.
    std::string targetDir = joinPath({projectDir, "target"});
    std::vector<std::string> names;
    listFolder(targetDir, names);
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".jar"); });

    if (names.empty()) {
        // The listing's error is not looked at and no jar matched, so both
        // values of this line are fixed.
        return StageFailure{StageFailure::Form::Json, 500, "编译成功但未找到 JAR 文件",
                            "未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []"};
    }
    std::sort(names.begin(), names.end());

    // Sources and shaded-original jars are passed over when another one exists.
    auto pick = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.find("sources") == std::string::npos && n.find("original") == std::string::npos;
    });
    return targetDir + kPathSeparator + (pick != names.end() ? *pick : names.front());
}

StageResult<std::string> readJar(const std::string& path) {
    std::string jar;
    if (MaybeError err = readWholeFile(path, jar))
        return StageFailure{StageFailure::Form::Json, 500, "读取 JAR 文件失败",
                            formatLog("读取 JAR 文件失败: %v", {err})};
    return jar;
}

std::string contentDisposition(std::string_view pluginName) {
    std::string file = std::string(pluginName) + ".jar";
    // The name as a quoted string: a quote or backslash in it is escaped, so
    // it can never end the string early and add parameters of its own; control
    // characters, which a quoted string cannot hold, become blanks.
    std::string quoted;
    bool ascii = true;
    for (char c : file) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') quoted.push_back('\\');
        if (u < 0x20 || u == 0x7f) c = ' ';
        if (u >= 0x80) ascii = false;
        quoted.push_back(c);
    }
    std::string value = "attachment; filename=\"" + quoted + "\"";
    if (ascii) return value;
    // Beyond ASCII, browsers take the name from the UTF-8 form of filename*.
    static constexpr char kHex[] = "0123456789ABCDEF";
    value += "; filename*=UTF-8''";
    for (char c : file) {
        auto u = static_cast<unsigned char>(c);
        bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                     std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        if (plain) {
            value.push_back(c);
        } else {
            value.push_back('%');
            value.push_back(kHex[u >> 4]);
            value.push_back(kHex[u & 15]);
        }
    }
    return value;
}

void sendJar(Response& r, const std::string& pluginName, const std::string& jar) {
    setHeader(r, "Content-Disposition", contentDisposition(pluginName));
    setHeader(r, "Content-Type", "application/java-archive");
    setHeader(r, "Content-Length", std::to_string(jar.size()));
    sendStatus(r, 200);
    writeBody(r, jar);
}

}  // namespace qh
