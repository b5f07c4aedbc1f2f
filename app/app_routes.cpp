#include "app_routes.h"

#include <thread>

#include "build_service/build_service.h"
#include "build_service/scaffold.h"
#include "http/static_files.h"
#include "log.h"
#include "paths.h"
#include "platform/file_info.h"
#include "platform/process.h"
#include "platform/user_home.h"
#include "project_store/projects_service.h"
#include "toolchains/toolchains_service.h"

namespace {

// The JDK a build of that release runs on: see chooseJdk.
std::optional<qh::BuildJdk> jdkFor(qh::Toolchains& toolchains, int release) {
    std::vector<qh::JdkInfo> jdks = qh::listJdks(toolchains);
    const qh::JdkInfo* jdk = qh::chooseJdk(jdks, release);
    if (!jdk) return std::nullopt;
    return qh::BuildJdk{jdk->major, jdk->version, jdk->home};
}

}  // namespace

void openApplicationToolchains(const qh::Layout& layout, qh::Toolchains& toolchains) {
    qh::ToolchainSettings settings;
    settings.dir = layout.toolchainsDir;
    // Without the file (an installation that lacks it) the official sources
    // serve; a file that cannot be used is said so.
    const std::string sources = qh::joinPath({layout.resourcesDir, "download-sources.json"});
    if (qh::statPath(sources) == qh::FileKind::Missing) {
        settings.sources = qh::officialDownloadSources();
    } else if (qh::MaybeError err = qh::loadDownloadSources(sources, settings.sources)) {
        qh::logf("无法读取下载源 %s，改用官方下载源: %v", {sources, err});
        settings.sources = qh::officialDownloadSources();
    }
    if (qh::MaybeError err = qh::openToolchains(toolchains, std::move(settings)))
        qh::logf("无法使用 toolchains 文件夹，JDK 下载不可用: %v", {err});
    // Finding the system's JDKs runs each java found; it is done now, off the
    // main thread, so that the studio's first look does not wait for it.
    std::thread([&toolchains] { qh::listJdks(toolchains); }).detach();
}

std::shared_ptr<qh::TestServer> openApplicationTestServer(const qh::Layout& layout,
                                                          qh::Toolchains& toolchains) {
    qh::TestServerSettings settings;
    settings.serversDir = layout.serversDir;
    settings.sources = toolchains.settings.sources.server;
    settings.userAgent = toolchains.settings.userAgent;
    settings.connectTimeout = toolchains.settings.connectTimeout;
    settings.stallTimeout = toolchains.settings.stallTimeout;
    settings.downloads = &toolchains.downloads;
    settings.jdks = [&toolchains] { return qh::listJdks(toolchains); };
    qh::MaybeError err;
    auto server = qh::openTestServer(std::move(settings), &err);
    if (err) qh::logf("无法使用 servers 文件夹，测试服务器不可用: %v", {err});
    return server;
}

std::shared_ptr<qh::ResidentMaven> applicationMaven(const qh::Layout& layout) {
    return qh::makeResidentMaven({layout.mavenCommand, layout.mavenHome});
}

void startApplicationMaven(const qh::Layout& layout, qh::Toolchains& toolchains,
                           std::shared_ptr<qh::ResidentMaven> warm) {
    // Finding the JDK may wait for the system's JDKs to be found.
    std::thread([layout, &toolchains, warm] {
        std::optional<qh::BuildJdk> jdk = jdkFor(toolchains, qh::kDefaultJavaRelease);
        const qh::ProcessSpec build = qh::mavenProcessSpec({layout.mavenCommand, layout.mavenHome},
                                                           "", jdk ? jdk->home : std::string());
        qh::startResidentMaven(warm, build.env);
    }).detach();
}

qh::Routes applicationRoutes(const qh::Layout& layout, qh::Toolchains& toolchains,
                             std::shared_ptr<qh::ResidentMaven> warm) {
    qh::BuildSetup build{layout.buildsDir,
                         {layout.mavenCommand, layout.mavenHome},
                         warm ? qh::residentMavenRunner(warm) : qh::ProcessRunner(qh::runProcess),
                         qh::diskWorkspaceFiles(),
                         [&toolchains](int release) { return jdkFor(toolchains, release); },
                         std::make_shared<qh::BuildProgress>(),
                         qh::userHomeFolder()};
    qh::ProjectStore store{layout.projectsDir};

    qh::Routes routes;
    routes.routes.push_back(qh::exactRoute(
        "/api/build", [build](qh::Request& req) { return qh::handleBuild(req, build); }));
    routes.routes.push_back(
        qh::exactRoute("/api/build/progress", [progress = build.progress](qh::Request& req) {
            return qh::handleBuildProgress(req, *progress);
        }));
    routes.routes.push_back(
        {qh::isProjectsPath, [store](qh::Request& req) { return qh::handleProjects(req, store); }});
    routes.routes.push_back({qh::isToolchainsPath, [&toolchains](qh::Request& req) {
                                 return qh::handleToolchains(req, toolchains);
                             }});
    routes.fallback = [root = layout.resourcesDir](qh::Request& req) {
        return qh::serveStatic(req, root);
    };
    // No page of another origin may show the studio in a frame: laid
    // invisibly over a decoy, it would take the user's clicks.
    routes.everyResponse = {{"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy", "frame-ancestors 'none'"}};
    return routes;
}
