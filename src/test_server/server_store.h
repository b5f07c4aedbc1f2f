#pragma once
// The servers folder beside the executable: Paper jars fetched for the test
// server, one server folder per project, and the user's agreement to
// Minecraft's EULA. Its layout:
//
//   servers/
//     paper/<version>/<build>/          one build of Paper, moved into place whole
//       paper-<version>-<build>.jar       as the download service named it
//       quillhaven-server.json            {"version","build","file","sha256","size",
//                                          "javaMinimum","source","url","installed"}
//     projects/<project id>/            the test server of one project (server.properties,
//                                       eula.txt, plugins/, world/, logs/ ...)
//     eula-agreed.json                  {"agreed":true,"link":...,"at":ms}
//     .incomplete/                      downloads under way; emptied at every start
//
// A build appears under paper/ only by the move of a complete folder whose
// jar has been checked against the SHA-256 the service published and whose
// record is already inside it.
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

struct ServerJarRecord {
    std::string version;  // Minecraft version
    int build = 0;
    std::string file;  // the jar's name in the build's folder
    std::string sha256;
    std::uint64_t size = 0;
    int javaMinimum = 0;  // as the service named it when the jar was fetched; 0: unknown
    std::string source;   // the download source's id
    std::string url;
    std::int64_t installedMs = 0;
};

struct CachedServerJar {
    ServerJarRecord record;
    std::string path;  // the jar
};

inline constexpr char kServerRecordName[] = "quillhaven-server.json";

std::string serverIncompleteFolder(const std::string& dir);                    // dir/.incomplete
std::string serverFolderOf(const std::string& dir, std::string_view project);  // dir/projects/<id>

// At start: makes the folder, paper/ and projects/ when missing, and empties
// .incomplete/. An error means the test server cannot be used this run.
MaybeError openServerStore(const std::string& dir);

// The cached build of that version (the newest one for build < 0) whose
// record reads and whose jar is there with the recorded size. Its content is
// not checked here: see checkCachedServerJar.
bool findCachedServerJar(const std::string& dir, std::string_view version, int build,
                         CachedServerJar& out);

// True when the jar's SHA-256 is still the recorded one.
bool checkCachedServerJar(const CachedServerJar& jar, std::string* actual = nullptr);

// Puts a checked download in place: the jar at jarPath (inside .incomplete/)
// moves with its record into paper/<version>/<build>. When that build is
// there already (put there meanwhile), it is kept and the download dropped.
MaybeError installServerJar(const std::string& dir, const std::string& jarPath,
                            const ServerJarRecord& record, CachedServerJar& installed);

// Removes a cached build (its jar failed the check before a start).
MaybeError removeCachedServerJar(const std::string& dir, std::string_view version, int build);

// Whether the user has agreed to Minecraft's EULA here, and recording that they did.
bool eulaAgreed(const std::string& dir);
MaybeError recordEulaAgreement(const std::string& dir);

}  // namespace qh
