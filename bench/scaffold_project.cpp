// Helper of the build-overhead benchmark: lays out the Maven project of a
// build request exactly as the build endpoint does (the same decoder and the
// same workspace stage), so that Maven can be run on it directly and compared
// with a build through the server.
//
// Usage: scaffold_project REQUEST_JSON_FILE BUILDS_DIR
// Writes BUILDS_DIR/<pluginName>/ and prints that folder on standard output.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "build_service/build_request.h"
#include "build_service/workspace_stage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REQUEST_JSON_FILE BUILDS_DIR\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    qh::BuildRequest req;
    if (auto err = qh::decodeBuildRequest(body, req)) {
        std::fprintf(stderr, "the request does not decode: %s\n", err->message.c_str());
        return 1;
    }
    auto prepared = qh::prepareWorkspace(argv[2], req, qh::diskWorkspaceFiles());
    if (const auto* failed = std::get_if<qh::WorkspaceFailure>(&prepared)) {
        std::fprintf(stderr, "the workspace stage failed at %s: %s\n", failed->path.c_str(),
                     failed->error.message.c_str());
        return 1;
    }
    const qh::Workspace& ws = std::get<qh::Workspace>(prepared);
    std::printf("%s\n", ws.projectDir.c_str());
    return 0;
}
