#pragma once
// The test server's API, below "/api/testserver" (JSON; errors as
// {"error":CODE,"message":SENTENCE}; the same Host and Origin checks as
// every API of the program):
//
//   GET  /api/testserver           the state (see testServerStatus)
//   POST /api/testserver/start?project=ID&minecraft=VERSION[&eula=agree]
//        [&onlineMode=false][&memory=2G][&name=PLUGIN]
//        with the plugin jar as the body: 202 and the state; the project's
//        own server, when it runs, is stopped first (a restart); 409
//        {"error":"running","project"} while another project's server runs;
//        409 {"error":"eula",...,"link"} without an
//        agreement, 409 {"error":"jdk","major":N,...} when no JDK fits, 400
//        {"error":"not-jar"} for a body that is no plugin jar, 400
//        {"error":"minecraft"} for a version PaperMC does not have, 400
//        {"error":"bad-request"} for a malformed parameter, 413
//        {"error":"too-large"}, 503 {"error":"unavailable"}
//   POST /api/testserver/stop      202 and the state; 200 when none ran
//   POST /api/testserver/command   one console line as text/plain: 200, 400
//        {"error":"control-characters"|"empty"|"not-utf8"}, 413
//        {"error":"too-large"} beyond 4 KiB, 409 {"error":"not-running"}, 503
//        {"error":"busy"}
//   GET  /api/testserver/console   the console as server-sent events:
//        "event: reset" (data: the state's name) first of all and whenever a
//        new start begins, every kept line as "data: TEXT", each new line as
//        it comes, "event: state" (data: the state's name) on every change of
//        the state, ": ping" every 15 s of quiet.
#include <memory>
#include <string_view>

#include "http/message.h"
#include "http/router.h"
#include "test_server/test_server.h"

namespace qh {

// Console lines longer than this are refused.
inline constexpr size_t kMaxCommandBytes = 4096;

bool isTestServerPath(std::string_view path);

Response handleTestServer(Request& req, const std::shared_ptr<TestServer>& server);

// The route of the whole API.
Route testServerRoute(std::shared_ptr<TestServer> server);

}  // namespace qh
