// Quillhaven: the entry point. Starts the local server, waits until it
// answers, and shows the studio in the application window.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app_routes.h"
#include "host.h"
#include "http/server.h"
#include "layout.h"
#include "log.h"
#include "no_window.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "stop_signal.h"
#include "test_server/test_server_service.h"
#include "ui_webview.h"

int main() {
    // Before any thread exists: large buffers go back to the system when freed.
    qh::returnLargeBlocksWhenFreed();

    // A client that goes away mid-write must not end the process. Stop
    // requests are held back so that the main thread alone decides what they do.
    qh::holdStopRequests();

    const qh::Layout layout = qh::findInstallLayout();
    qh::makeDirs(layout.buildsDir);
    // Without it the studio keeps projects in the browser, as it says.
    qh::makeDirs(layout.projectsDir);

    // The listener is opened on a port the system picks (8080 if it can pick
    // none) before the probe starts, so that the first probe finds it;
    // serving then runs on its own thread. Either failing is fatal.
    auto fatal = [](const qh::Error& err) { qh::logFatal(err.message); };
    // Lives as long as the process: downloads run on threads of their own.
    static qh::Toolchains toolchains;
    openApplicationToolchains(layout, toolchains);
    const auto maven = applicationMaven(layout);
    qh::Routes routes = applicationRoutes(layout, toolchains, maven);
    // One test server at a time, on the same JDKs and downloads as builds.
    routes.routes.push_back(qh::testServerRoute(openApplicationTestServer(layout, toolchains)));
    qh::Result<std::uint16_t> listening = qh::startServer(0, routes, fatal);
    if (qh::errorOf(listening)) listening = qh::startServer(8080, routes, fatal);
    if (const qh::Error* err = qh::errorOf(listening)) fatal(*err);
    const std::uint16_t port = std::get<std::uint16_t>(listening);
    const std::string serverURL = "http://localhost:" + std::to_string(port);

    qh::waitForServer(serverURL);
    // While the user writes, a resident Maven starts and warms up, so that
    // even the first build is a warm one.
    startApplicationMaven(layout, toolchains, maven);

    // In the window the usual default applies: a stop request ends the process.
    qh::releaseStopRequests();
    if (qh::MaybeError noWindow = qh::openUI(serverURL, layout.appDir))
        qh::runWithoutWindow(serverURL, noWindow->message);
    // Nothing else is shut down in order: open connections, a build in
    // progress and a background removal end with the process. Maven does not
    // outlive it, or it would write into a workspace that the next start's
    // build of the same plugin could be using.
    qh::endChildProcesses();
    std::_Exit(0);
}
