#pragma once
// The toolchain store: JDKs that Quillhaven downloaded, in a folder beside
// the executable (the folder is always passed in). Its layout:
//
//   toolchains/
//     jdk/
//       17/                        one managed JDK, moved into place whole
//         quillhaven-jdk.json {"major","version","home","archive","sha256","source","installed"}
//         jdk-17.0.15+6/           the archive's content as packed (bin/java, lib/, release, ...)
//       21/
//     .incomplete/                 downloads and unpacking under way; emptied at every start
//       <download id>.part         the archive while it arrives
//       <download id>/             the archive being unpacked
//
// A JDK appears under jdk/ only by the move of a complete folder whose
// record is already inside it, so a download that is cancelled, fails or is
// killed leaves nothing there; what it left in .incomplete/ goes at the
// next start.
#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace qh {

enum class JdkOrigin { System, Managed };

struct JdkInfo {
    int major = 0;
    std::string version;  // java.version, "17.0.15"
    std::string home;     // the folder holding bin/java
    JdkOrigin origin = JdkOrigin::System;
};

// What a managed JDK's record holds.
struct JdkRecord {
    int major = 0;
    std::string version;
    std::string home;     // relative to the JDK's folder under jdk/ ("." for the folder itself)
    std::string archive;  // the archive's file name
    std::string sha256;
    std::string source;  // the download source's id
    std::int64_t installedMs = 0;
};

inline constexpr char kJdkRecordName[] = "quillhaven-jdk.json";

std::string managedJdksFolder(const std::string& dir);            // dir/jdk
std::string managedJdkFolder(const std::string& dir, int major);  // dir/jdk/<major>
std::string incompleteFolder(const std::string& dir);             // dir/.incomplete

// At start: makes the folder and jdk/ when missing, and empties .incomplete/.
// An error means the store cannot be used this run.
MaybeError openToolchainStore(const std::string& dir);

// The managed JDKs, by major version. A folder without a readable record,
// or whose home lacks its java launcher, is left out.
std::vector<JdkInfo> listManagedJdks(const std::string& dir);

bool managedJdkInstalled(const std::string& dir, int major);

// Puts an unpacked JDK archive (a folder inside .incomplete/) in place as the
// managed JDK of that major version: finds its home (the folder itself or its
// one sub-folder holding bin/java), runs its java to learn its version
// (which must be of that major version and come with javac), writes the
// record into it and moves it to jdk/<major>. record gives the archive,
// checksum and source; the rest is filled in. On failure nothing has moved.
MaybeError installUnpackedJdk(const std::string& dir, const std::string& unpacked, int major,
                              JdkRecord record, JdkInfo& installed);

// The JDK a build of that Java release should use: a managed one of exactly
// that major version, else the lowest major version at least that (managed
// before system at the same version); nullptr when none fits.
const JdkInfo* chooseJdk(const std::vector<JdkInfo>& jdks, int release);

}  // namespace qh
