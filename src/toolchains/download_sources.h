#pragma once
// The download sources, read from resources/download-sources.json:
//
//   {"jdk":    [{"id":"adoptium","api":"https://api.adoptium.net"}, ...],
//    "server": [{"id":"papermc","api":"https://fill.papermc.io"}, ...]}
//
// The first entry of each list is the default. An entry may also give
// "name" (shown to the user) and "archives": the base address of a mirror
// that serves the same archive files under
// <archives>/<major>/jdk/<arch>/<os>/<file name>; the archive's size and
// SHA-256 then still come from the API, so the mirror's bytes are checked
// against what the official service published.
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace qh {

struct DownloadSource {
    std::string id;        // 1 to 32 of a-z 0-9 "-"
    std::string name;      // for the user; the id when not given
    std::string api;       // base address of the API, without a trailing "/"
    std::string archives;  // base address of a mirror of the archives, or ""
};

struct DownloadSources {
    std::vector<DownloadSource> jdk;
    std::vector<DownloadSource> server;
};

// Parses and checks the file's text: both lists present and not empty, ids
// unique within a list, every address https (or http on a loopback host).
MaybeError parseDownloadSources(std::string_view text, DownloadSources& out);

MaybeError loadDownloadSources(const std::string& path, DownloadSources& out);

// The official sources alone (Adoptium's API, PaperMC's downloads service),
// for an installation whose sources file is missing or cannot be used.
DownloadSources officialDownloadSources();

// The entry of that id; the first (the default) for an empty id; nullptr
// when there is no such entry.
const DownloadSource* findSource(const std::vector<DownloadSource>& list, std::string_view id);

}  // namespace qh
