#pragma once
// The test server: a Paper server of a project's Minecraft version, run on
// this computer with the project's plugin, one at a time. A start goes
// through these states:
//
//   downloading  the latest build is asked for and its jar fetched (or the
//                cached one used), then checked against its SHA-256
//   starting     the server folder is prepared and java runs the jar
//   ready        the server printed "Done (…)! For help, type "help""
//   stopping     "stop" was sent on its standard input (a kill follows
//                after a time limit)
//   stopped      it ended after a stop, or never started (with the reason)
//   crashed      it ended without a stop, or printed a crash report
//
// Its output is kept as the console (the last few thousand lines, kept
// after the end until the next start) and can be followed as it grows.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "error.h"
#include "test_server/console_lines.h"
#include "toolchains/download_manager.h"
#include "toolchains/download_sources.h"
#include "toolchains/toolchain_store.h"

namespace qh {

struct TestServerSettings {
    std::string serversDir;  // the servers folder beside the executable
    std::vector<DownloadSource>
        sources;  // download-sources.json's "server" list; the first is used
    std::string userAgent;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    DownloadManager* downloads = nullptr;        // where jar downloads run, listed with the JDKs'
    std::function<std::vector<JdkInfo>()> jdks;  // the JDKs at hand
    std::vector<std::string> environment;        // the server's; the program's when empty
    std::uint16_t preferredPort = 25565;         // taken when free, else the next free one
    // Whether a server could listen on 127.0.0.1:port; a bind test when unset.
    std::function<bool(std::uint16_t port)> portFree;
    std::chrono::milliseconds stopTimeout{std::chrono::seconds(30)};
    size_t scrollback = 5000;  // console lines kept
};

struct TestServer;

// Opens the servers folder (see openServerStore). On an error the test
// server cannot start this run (testServerAvailable is false) and the error
// is returned; its state can still be asked for.
std::shared_ptr<TestServer> openTestServer(TestServerSettings settings,
                                           MaybeError* error = nullptr);

bool testServerAvailable(const TestServer& server);

// Ends a running server at once and waits for everything of it to end; no
// start is taken afterwards. Followers of the console are let go.
void closeTestServer(TestServer& server);

bool eulaAgreed(TestServer& server);
MaybeError agreeToEula(TestServer& server);

// The Java a Paper server of that Minecraft version needs: the download
// service's minimum when it names one (else the one recorded with a cached
// jar, else the table of javaForMinecraft), and the JDK at hand for it.
struct ServerJava {
    bool ok = false;              // jdk is set
    bool unknownVersion = false;  // the service has no such Minecraft version
    int major = 0;                // the Java feature version needed
    JdkInfo jdk;
    std::string error;  // a sentence for the user when not ok
};
ServerJava chooseServerJava(TestServer& server, const std::string& minecraft);

struct TestServerStart {
    std::string project;     // a project id (see isProjectId)
    std::string minecraft;   // see parseMinecraftVersion
    std::string pluginName;  // named in the server's motd
    bool onlineMode = true;
    std::string memory = "2G";  // the -Xmx value
    std::string pluginJar;      // the jar's bytes, checked by checkPluginJar
    JdkInfo jdk;                // from chooseServerJava
    int javaMajor = 0;
};

enum class StartOutcome {
    Started,
    OtherProjectRuns,  // another project's server runs: it is left alone
    Unavailable,       // the servers folder is unusable, or the test server is closing
};

// Starts a server for the project. When the project's own server runs
// already it is stopped first (as by stopTestServer: a restart); the new one
// starts once it has ended, and only then is the plugin jar replaced.
// runningProject names the other project when it refuses.
StartOutcome startTestServer(const std::shared_ptr<TestServer>& server, TestServerStart start,
                             std::string* runningProject = nullptr);

// Stops the server: cancels its download, or sends "stop" and kills it
// after the time limit. False when none was running.
bool stopTestServer(TestServer& server);

enum class CommandOutcome { Sent, NotRunning, Busy };

// Sends one console line (without its line end) to the running server, and
// shows it in the console as "> line".
CommandOutcome sendServerCommand(TestServer& server, const std::string& line);

// {"state","run","project","minecraft","clientVersion","paperBuild","javaMajor",
//  "javaVersion","port","address","pid","onlineMode","memory","pluginName",
//  "downloadId","exitCode","error","eulaAgreed","eulaLink"}; fields not known
// (yet) are null.
nlohmann::ordered_json testServerStatus(TestServer& server);

// Following the console: what a follower has seen so far.
struct ConsoleCursor {
    std::uint64_t run = ~std::uint64_t(0);  // the run whose lines it has; none at first
    std::uint64_t after = 0;                // the number of the last line it has
    std::uint64_t stateVersion = 0;         // the state it was last told
};

struct ConsoleUpdate {
    bool reset = false;  // a new run began (or the follower had none): its lines follow
    std::uint64_t run = 0;
    std::vector<ConsoleLine> lines;
    std::optional<nlohmann::ordered_json> status;  // set when the state changed
    bool closing = false;                          // the test server is closing
};

// Waits up to timeout for something the follower has not seen, and moves
// the cursor past what it returns (at most maxLines lines at a time).
ConsoleUpdate waitForConsole(TestServer& server, ConsoleCursor& cursor,
                             std::chrono::milliseconds timeout, size_t maxLines = 500);

}  // namespace qh
