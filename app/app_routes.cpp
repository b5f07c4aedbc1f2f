#include "app_routes.h"

#include "build_service/build_service.h"
#include "http/static_files.h"
#include "platform/process.h"
#include "project_store/projects_service.h"

std::shared_ptr<qh::ResidentMaven> applicationMaven(const qh::Layout& layout) {
    return qh::makeResidentMaven({layout.mavenCommand, layout.mavenHome});
}

qh::Routes applicationRoutes(const qh::Layout& layout, std::shared_ptr<qh::ResidentMaven> warm) {
    qh::BuildSetup build{layout.buildsDir,
                         {layout.mavenCommand, layout.mavenHome},
                         warm ? qh::residentMavenRunner(warm) : qh::ProcessRunner(qh::runProcess),
                         qh::diskWorkspaceFiles()};
    qh::ProjectStore store{layout.projectsDir};

    qh::Routes routes;
    routes.routes.push_back(qh::exactRoute(
        "/api/build", [build](qh::Request& req) { return qh::handleBuild(req, build); }));
    routes.routes.push_back(
        {qh::isProjectsPath, [store](qh::Request& req) { return qh::handleProjects(req, store); }});
    routes.fallback = [root = layout.resourcesDir](qh::Request& req) {
        return qh::serveStatic(req, root);
    };
    // No page of another origin may show the studio in a frame: laid
    // invisibly over a decoy, it would take the user's clicks.
    routes.everyResponse = {{"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy", "frame-ancestors 'none'"}};
    return routes;
}
