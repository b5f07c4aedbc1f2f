// A program that fetches one JDK into a toolchains folder, for the test
// that kills a download half-way and starts again:
//   qh_download_tool TOOLCHAINS API MAJOR
// It opens the store (which empties what an earlier run left half-written),
// asks for the JDK from the source at API, reports "received N" on standard
// error as bytes arrive, and ends with "state NAME": status 0 when done.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "toolchains/toolchains.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qh_download_tool TOOLCHAINS API MAJOR\n");
        return 2;
    }
    qh::ToolchainSettings settings;
    settings.dir = argv[1];
    std::string sources = std::string(R"({"jdk":[{"id":"local","api":")") + argv[2] +
                          R"("}],"server":[{"id":"papermc","api":"https://fill.papermc.io"}]})";
    if (qh::MaybeError err = qh::parseDownloadSources(sources, settings.sources)) {
        std::fprintf(stderr, "sources: %s\n", err->message.c_str());
        return 2;
    }
    qh::Toolchains toolchains;
    if (qh::MaybeError err = qh::openToolchains(toolchains, settings)) {
        std::fprintf(stderr, "store: %s\n", err->message.c_str());
        return 2;
    }
    qh::JdkRequestResult request = qh::requestJdk(toolchains, std::stoi(argv[3]));
    if (request.result == qh::JdkRequest::Installed) {
        std::fprintf(stderr, "state done\n");
        return 0;
    }
    if (request.result != qh::JdkRequest::Started) return 2;
    std::fprintf(stderr, "started %s\n", request.id.c_str());
    for (;;) {
        qh::DownloadStatus s;
        if (!qh::findDownload(toolchains.downloads, request.id, s)) return 2;
        std::fprintf(stderr, "received %llu\n", static_cast<unsigned long long>(s.received));
        if (s.state != qh::DownloadState::Running) {
            std::fprintf(stderr, "state %s %s\n",
                         std::string(qh::downloadStateName(s.state)).c_str(), s.error.c_str());
            return s.state == qh::DownloadState::Done ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
