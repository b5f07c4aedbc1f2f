#include "test_server/test_server_service.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "build_service/utf8.h"
#include "http/json_response.h"
#include "http/loopback.h"
#include "http/url.h"
#include "log.h"
#include "project_store/project_store.h"
#include "test_server/minecraft_version.h"
#include "test_server/plugin_jar.h"
#include "test_server/server_properties.h"

namespace qh {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kBase = "/api/testserver";

Response failure(int status, std::string_view code, std::string_view message, json extra = {}) {
    json body = {{"error", code}, {"message", message}};
    if (extra.is_object())
        for (auto& [k, v] : extra.items()) body[k] = v;
    return jsonResponse(status, body);
}

// A declared body longer than limit (checked before anything is read).
bool declaredBeyond(const Request& req, std::uint64_t limit) {
    auto length = findHeader(req.headers, "Content-Length");
    if (!length) return false;
    std::uint64_t declared = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
    return ec != std::errc() || declared > limit;
}

// "2G", "512M": -Xmx values from 512 MiB to 64 GiB.
bool isMemory(std::string_view m) {
    if (m.size() < 2 || m.size() > 6) return false;
    const char unit = m.back();
    if (unit != 'M' && unit != 'G') return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(m.data(), m.data() + m.size() - 1, value);
    if (ec != std::errc() || end != m.data() + m.size() - 1 || m[0] == '0') return false;
    const std::uint64_t mib = unit == 'G' ? std::uint64_t(value) * 1024 : value;
    return mib >= 512 && mib <= 64 * 1024;
}

Response start(Request& req, const std::shared_ptr<TestServer>& server) {
    const std::string project = queryValue(req.rawQuery, "project").value_or("");
    const std::string minecraft = queryValue(req.rawQuery, "minecraft").value_or("");
    const std::string eula = queryValue(req.rawQuery, "eula").value_or("");
    const std::string onlineMode = queryValue(req.rawQuery, "onlineMode").value_or("true");
    const std::string memory = queryValue(req.rawQuery, "memory").value_or("2G");
    const std::string name = queryValue(req.rawQuery, "name").value_or("");
    MinecraftVersion version;
    if (!isProjectId(project))
        return failure(400, "bad-request", "project 参数不是有效的项目编号。");
    if (!parseMinecraftVersion(minecraft, version))
        return failure(400, "bad-request", "minecraft 参数不是有效的 Minecraft 版本。");
    if (onlineMode != "true" && onlineMode != "false")
        return failure(400, "bad-request", "onlineMode 只能是 true 或 false。");
    if (!isMemory(memory))
        return failure(400, "bad-request", "memory 应在 512M 到 64G 之间，例如 2G。");
    if (!eula.empty() && eula != "agree")
        return failure(400, "bad-request", "eula 参数只能是 agree。");
    if (name.size() > 256) return failure(400, "bad-request", "name 参数太长。");

    if (!testServerAvailable(*server))
        return failure(503, "unavailable",
                       "servers 文件夹无法创建或写入，测试服务器不可用。请确认 Quillhaven "
                       "所在的文件夹可以写入后重新打开 Quillhaven。");
    if (eula == "agree") {
        if (MaybeError err = agreeToEula(*server))
            logf("无法记录对 Minecraft EULA 的同意: %v", {err});
    } else if (!eulaAgreed(*server)) {
        return failure(409, "eula",
                       std::string("运行测试服务器前，需要你阅读并同意 Minecraft 最终用户许可协议"
                                   "（EULA）：") +
                           kMinecraftEulaLink +
                           " 。同意后 Quillhaven 才会在服务器文件夹的 eula.txt 中写入 eula=true。",
                       {{"link", kMinecraftEulaLink}});
    }

    const std::string tooLarge = "插件 jar 太大：最多 64 MiB。";
    if (declaredBeyond(req, kMaxPluginJar)) return failure(413, "too-large", tooLarge);
    if (!req.readBody) return failure(400, "not-jar", "请求中没有插件 jar。");
    BodyResult read = req.readBody();
    if (const BodyError* broken = std::get_if<BodyError>(&read))
        return failure(broken->status, broken->status == 413 ? "too-large" : "bad-request",
                       broken->status == 413 ? tooLarge : "无法读取请求中的插件 jar。");
    std::string& body = std::get<std::string>(read);
    if (body.size() > kMaxPluginJar) return failure(413, "too-large", tooLarge);
    std::string detail;
    switch (checkPluginJar(body, detail)) {
        case PluginJarCheck::Ok:
            break;
        case PluginJarCheck::NotZip:
            return failure(400, "not-jar", "请求中的文件不是 jar（zip）文件，无法作为插件运行。");
        case PluginJarCheck::NoPluginYml:
            return failure(400, "not-jar", "这个 jar 中没有 plugin.yml，不是 Bukkit 插件。");
    }

    ServerJava java = chooseServerJava(*server, minecraft);
    if (java.unknownVersion) return failure(400, "minecraft", java.error);
    if (!java.ok) {
        if (java.major == 0) return failure(400, "bad-request", java.error);
        return failure(409, "jdk", java.error, {{"major", java.major}});
    }

    TestServerStart s;
    s.project = project;
    s.minecraft = minecraft;
    s.pluginName = name;
    s.onlineMode = onlineMode == "true";
    s.memory = memory;
    s.pluginJar = std::move(body);
    s.jdk = java.jdk;
    s.javaMajor = java.major;
    std::string other;
    switch (startTestServer(server, std::move(s), &other)) {
        case StartOutcome::Started:
            logf("启动测试服务器: 项目 %s, Minecraft %s, JDK %s",
                 {project, minecraft, java.jdk.home});
            return jsonResponse(202, testServerStatus(*server));
        case StartOutcome::OtherProjectRuns:
            return failure(409, "running",
                           "另一个项目（" + other +
                               "）的测试服务器正在运行，同一时间只能运行一个。请先停止它。",
                           {{"project", other}});
        case StartOutcome::Unavailable:
            break;
    }
    return failure(503, "unavailable", "测试服务器正在关闭。");
}

// One console line, checked: UTF-8 without control characters (a line feed
// would make it two commands), at most kMaxCommandBytes.
Response command(Request& req, TestServer& server) {
    const std::string tooLarge = "命令太长：最多 4096 字节。";
    if (declaredBeyond(req, kMaxCommandBytes + 2)) return failure(413, "too-large", tooLarge);
    if (!req.readBody) return failure(400, "empty", "请求中没有命令。");
    BodyResult read = req.readBody();
    if (const BodyError* broken = std::get_if<BodyError>(&read))
        return failure(broken->status, broken->status == 413 ? "too-large" : "bad-request",
                       broken->status == 413 ? tooLarge : "无法读取请求中的命令。");
    std::string line = std::get<std::string>(read);
    // One line end at its end is what a line is sent with; it is not part of it.
    if (line.ends_with("\r\n"))
        line.resize(line.size() - 2);
    else if (line.ends_with("\n"))
        line.pop_back();
    if (line.size() > kMaxCommandBytes) return failure(413, "too-large", tooLarge);
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const auto* end = p + line.size();
    while (p < end) {
        const size_t n = utf8::sequenceLength(p, end);
        if (n == 0) return failure(400, "not-utf8", "命令不是有效的 UTF-8 文本。");
        const char32_t cp = utf8::decode(p, n);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))
            return failure(400, "control-characters",
                           "命令中不能有换行、制表符或其他控制字符，一次只能发送一行命令。");
        p += n;
    }
    if (line.find_first_not_of(' ') == std::string::npos)
        return failure(400, "empty", "命令是空的。");
    switch (sendServerCommand(server, line)) {
        case CommandOutcome::Sent:
            return jsonResponse(200, json{{"sent", true}});
        case CommandOutcome::NotRunning:
            return failure(409, "not-running", "测试服务器没有在运行。");
        case CommandOutcome::Busy:
            break;
    }
    return failure(503, "busy", "服务器还没有读取之前的命令，请稍后再发送。");
}

std::string event(std::string_view name, std::string_view data) {
    return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}

Response console(const std::shared_ptr<TestServer>& server) {
    Response r;
    r.headers = {{"Content-Type", "text/event-stream; charset=utf-8"},
                 {"Cache-Control", "no-store"},
                 {"X-Content-Type-Options", "nosniff"}};
    StreamBody body;
    // Runs on this connection's own thread and holds no lock while it
    // writes, so a slow or gone client holds up nobody else. Lines carry no
    // id: a client that comes back gets every kept line again.
    body.produce = [server](const PieceWriter& write) {
        ConsoleCursor cursor;
        if (!write(": Quillhaven test server console\n\n")) return false;
        for (;;) {
            ConsoleUpdate u = waitForConsole(*server, cursor, std::chrono::seconds(15));
            std::string out;
            auto state = [&] { return u.status->value("state", "stopped"); };
            if (u.reset && u.status) out += event("reset", state());
            for (const ConsoleLine& line : u.lines) {
                out += "data: " + line.text + "\n\n";
                if (out.size() >= 65536) {
                    if (!write(out)) return false;
                    out.clear();
                }
            }
            if (u.status && !u.reset) out += event("state", state());
            if (out.empty() && !u.closing) out = ": ping\n\n";
            if (!out.empty() && !write(out)) return false;
            if (u.closing) return true;
        }
    };
    r.body = std::move(body);
    return r;
}

}  // namespace

bool isTestServerPath(std::string_view path) {
    return path == kBase ||
           (path.starts_with(kBase) && path.size() > kBase.size() && path[kBase.size()] == '/');
}

Response handleTestServer(Request& req, const std::shared_ptr<TestServer>& server) {
    if (!senderAllowed(req)) return failure(403, "forbidden", "Forbidden");
    std::string_view rest = std::string_view(req.path).substr(kBase.size());
    if (rest.empty()) {
        if (req.method != "GET" && req.method != "HEAD") return methodNotAllowed("GET, HEAD");
        return jsonResponse(200, testServerStatus(*server));
    }
    if (rest == "/console") {
        if (req.method != "GET" && req.method != "HEAD") return methodNotAllowed("GET, HEAD");
        return console(server);
    }
    if (rest == "/start") {
        if (req.method != "POST") return methodNotAllowed("POST");
        return start(req, server);
    }
    if (rest == "/stop") {
        if (req.method != "POST") return methodNotAllowed("POST");
        const bool stopping = stopTestServer(*server);
        return jsonResponse(stopping ? 202 : 200, testServerStatus(*server));
    }
    if (rest == "/command") {
        if (req.method != "POST") return methodNotAllowed("POST");
        return command(req, *server);
    }
    return failure(404, "not-found", "404 page not found");
}

Route testServerRoute(std::shared_ptr<TestServer> server) {
    return {isTestServerPath, [server](Request& req) { return handleTestServer(req, server); }};
}

}  // namespace qh
