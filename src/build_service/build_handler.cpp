// The build endpoint: from a request to a jar, one build at a time. The
// stages return their results; only this file logs and answers.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "build_service/build_request.h"
#include "build_service/build_service.h"
#include "build_service/delivery_stage.h"
#include "build_service/error_response.h"
#include "build_service/removal.h"
#include "http/json_response.h"
#include "http/loopback.h"
#include "log.h"

namespace qh {
namespace {

// Held by a build from its workspace stage until its jar is in memory.
std::mutex buildMutex;

// Everything checked before a build may start: the sender, the method, the
// body and the names. Fills build from the body.
std::optional<Response> refusalOf(Request& req, BuildRequest& build) {
    // A build runs the code it is given: a page of another site must not start one.
    if (!senderAllowed(req)) return textError(403, "Forbidden");
    if (req.method != "POST") return textError(405, "Method not allowed");
    if (!req.readBody) return textError(400, "Invalid JSON");
    BodyResult body = req.readBody();
    if (const BodyError* broken = std::get_if<BodyError>(&body)) {
        // A body refused for its size or its slowness says so; anything else
        // that breaks it off is as good as bad JSON.
        if (broken->status != 400) return textError(broken->status, statusText(broken->status));
        return textError(400, "Invalid JSON");
    }
    if (decodeBuildRequest(std::get<std::string>(body), build))
        return textError(400, "Invalid JSON");
    if (std::optional<std::string> refusal = nameRefusal(build)) return textError(400, *refusal);
    return std::nullopt;
}

// Measures Maven's local repository while it is in scope, a little more
// often than once a second; a large repository is measured less often, so
// that measuring never takes much of the machine.
class RepositoryWatch {
  public:
    RepositoryWatch(std::shared_ptr<BuildProgress> progress, const std::string& repository)
        : progress_(std::move(progress)) {
        if (!progress_) return;
        progress_->downloaded = 0;
        progress_->building = true;
        const std::uint64_t before = bytesBelow(repository);
        thread_ = std::jthread([p = progress_, repository, before](std::stop_token stop) {
            std::mutex m;
            std::condition_variable_any wake;
            for (;;) {
                std::unique_lock lock(m);
                auto began = std::chrono::steady_clock::now();
                const std::uint64_t now = bytesBelow(repository);
                p->downloaded = now > before ? now - before : 0;
                auto took = std::chrono::steady_clock::now() - began;
                auto pause = std::max<std::chrono::steady_clock::duration>(
                    std::chrono::milliseconds(700), took * 4);
                if (wake.wait_for(lock, stop, pause, [] { return false; }) || stop.stop_requested())
                    return;
            }
        });
    }
    ~RepositoryWatch() {
        if (!progress_) return;
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        progress_->building = false;
    }
    RepositoryWatch(const RepositoryWatch&) = delete;
    RepositoryWatch& operator=(const RepositoryWatch&) = delete;

  private:
    std::shared_ptr<BuildProgress> progress_;
    std::jthread thread_;
};

// How a build ended: the jar to send, or the failure to answer.
struct BuildOutcome {
    std::optional<FailureAnswer> failure;
    std::string jarPath;
    std::string jar;
};

// Runs the stages while no other build runs. Failures and the found jar are
// logged here, in the order the stages meet them; nothing is written to the
// client while the lock is held, so a client that is slow to read its answer
// never holds up the builds of others.
BuildOutcome runBuild(const BuildRequest& build, const BuildSetup& setup) {
    std::lock_guard lock(buildMutex);
    auto fail = [](FailureAnswer answer) {
        logLine(answer.logLine);
        return BuildOutcome{std::move(answer), {}, {}};
    };

    auto prepared = prepareWorkspace(setup.buildsDir, build, setup.files);
    if (auto* failed = std::get_if<WorkspaceFailure>(&prepared)) return fail(answerFor(*failed));
    const Workspace& workspace = std::get<Workspace>(prepared);
    const std::string& projectDir = workspace.projectDir;

    std::string javaHome;
    if (setup.chooseJdk && workspace.javaRelease > 0) {
        if (std::optional<BuildJdk> jdk = setup.chooseJdk(workspace.javaRelease)) {
            javaHome = jdk->home;
            logf("使用 JDK %s: %s", {jdk->version, jdk->home});
        } else {
            logf("没有找到 Java %d 或更高版本的 JDK，使用系统环境中的 Java",
                 {workspace.javaRelease});
        }
    }
    std::optional<MavenFailure> failed;
    {
        RepositoryWatch watch(setup.progress, localRepository(setup.maven.home, setup.userHome));
        failed = runMaven(projectDir, setup.maven, setup.run, javaHome);
    }
    if (failed) return fail(answerFor(*failed));

    std::optional<std::string> jarPath = findJar(projectDir);
    if (!jarPath) return fail(answerNoJar());
    logf("找到 JAR 文件: %s", {*jarPath});

    Result<std::string> jar = readJar(*jarPath);
    if (const Error* err = errorOf(jar)) return fail(answerUnreadableJar(*err));

    // The jar is in memory, so its workspace can go now, off the request's
    // path. The removal is recorded before the lock is released: a later
    // build of the same name waits for it before it clears the folder.
    startBackgroundRemoval(projectDir);
    return BuildOutcome{std::nullopt, std::move(*jarPath), std::move(std::get<std::string>(jar))};
}

// The log line and the response text of each workspace step.
struct StepTexts {
    const char* log;
    const char* message;
};

StepTexts textsOf(WorkspaceStep step) {
    switch (step) {
        case WorkspaceStep::ClearOld:
            return {"无法清除旧构建目录 %s: %v，中止本次构建", "无法清除旧构建目录，请稍后重试"};
        case WorkspaceStep::ProjectDir:
            return {"创建项目目录失败: %v", "无法创建项目目录"};
        case WorkspaceStep::SourceDir:
            return {"创建源码目录失败: %v", "无法创建源码目录"};
        case WorkspaceStep::ResourcesDir:
            return {"创建资源目录失败: %v", "无法创建资源目录"};
        case WorkspaceStep::PomXml:
            return {"写入 pom.xml 失败: %v", "无法写入 pom.xml"};
        case WorkspaceStep::PluginYml:
            return {"写入 plugin.yml 失败: %v", "无法写入 plugin.yml"};
        case WorkspaceStep::ConfigYml:
            return {"写入 config.yml 失败: %v", "无法写入 config.yml"};
        case WorkspaceStep::JavaSource:
            break;
    }
    return {"写入 Java 文件失败: %v", "无法写入 Java 源文件"};
}

}  // namespace

FailureAnswer answerFor(const WorkspaceFailure& failure) {
    StepTexts texts = textsOf(failure.step);
    std::string line = failure.step == WorkspaceStep::ClearOld
                           ? formatLog(texts.log, {failure.path, failure.error})
                           : formatLog(texts.log, {failure.error});
    return {textError(500, texts.message), std::move(line)};
}

FailureAnswer answerFor(const MavenFailure& failure) {
    return {jsonError(500, "Maven 编译失败: " + failure.error.message + "\n" + failure.output),
            formatLog("Maven 编译失败: %v, 输出: %s", {failure.error, failure.output})};
}

FailureAnswer answerNoJar() {
    // The listing's error is not looked at and no jar matched, so both
    // values of this line are fixed.
    return {jsonError(500, "编译成功但未找到 JAR 文件"),
            "未找到编译后的 JAR 文件，Glob 错误: <nil>，文件列表: []"};
}

FailureAnswer answerUnreadableJar(const Error& error) {
    return {jsonError(500, "读取 JAR 文件失败"), formatLog("读取 JAR 文件失败: %v", {error})};
}

Response jarResponse(std::string_view pluginName, std::string jar) {
    Response r;
    r.headers = {{"Content-Disposition", contentDisposition(pluginName)},
                 {"Content-Type", "application/java-archive"},
                 {"Content-Length", std::to_string(jar.size())}};
    r.body = std::move(jar);
    return r;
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

Response handleBuildProgress(Request& req, const BuildProgress& progress) {
    if (!senderAllowed(req)) return textError(403, "Forbidden");
    if (req.method != "GET") return methodNotAllowed("GET");
    return jsonResponse(
        200, {{"building", progress.building.load()}, {"downloaded", progress.downloaded.load()}});
}

Response handleBuild(Request& req, const BuildSetup& setup) {
    logf("收到编译请求，方法: %s, URL: %s", {req.method, req.path});
    BuildRequest build;
    if (std::optional<Response> refusal = refusalOf(req, build)) return std::move(*refusal);

    BuildOutcome outcome = runBuild(build, setup);
    if (outcome.failure) return std::move(outcome.failure->response);

    // The jar goes out after the handler returns; the line saying so is
    // logged once it has been written (whether the client took it or not).
    Response answer = jarResponse(build.PluginName, std::move(outcome.jar));
    auto jar = std::make_shared<std::string>(std::move(std::get<std::string>(answer.body)));
    answer.body = StreamBody{jar->size(), [jar, path = outcome.jarPath](const PieceWriter& write) {
                                 bool sent = write(*jar);
                                 logf("JAR 文件已发送: %s (%d bytes)", {path, jar->size()});
                                 return sent;
                             }};
    return answer;
}

}  // namespace qh
