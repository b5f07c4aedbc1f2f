#pragma once
// The offline Maven of the tests: Debian's Maven and its packaged plugins, our own
// stand-in of the plugin API in a local repository, a "mvn" wrapper that adds the
// offline settings, and a Maven installation to use as a bundled distribution.
// Prepared once per test process by tests/fixtures/maven/setup-offline-maven.sh.
#include <string>

#include "build_service/build_request.h"
#include "error.h"

namespace qh::test {

struct OfflineMaven {
    std::string skipReason;    // set when javac, jar or Maven are not installed
    std::string setupError;    // set, with the script's output, when the setup failed
    std::string dir;           // the prepared folder
    std::string settings;      // dir/settings.xml
    std::string wrapperDir;    // dir/bin: put it first on PATH to use the wrapper as "mvn"
    std::string distribution;  // dir/dist/maven: use it as mavenHome (launcher bin/mvn)
};

// Lays the Maven that Quillhaven ships out in mavenHome, from the prepared
// distribution and the resident entry point of this build: bin/ with real
// copies of the launcher (it finds its home from its own path), the rest
// linked. Returns the launcher's path ("" and a test failure when it fails).
std::string layShippedMaven(const OfflineMaven& m, const std::string& mavenHome);

// Runs the setup script on first use (into the build folder) and returns its paths.
// Tests: GTEST_SKIP() when skipReason is set, fail when setupError is set.
const OfflineMaven& offlineMaven();

// A JDK 21 made from Debian 13's packages by tests/fixtures/jdk21/setup-jdk21.sh
// (which fetches them from Debian's archive on its first run).
struct Jdk21 {
    std::string skipReason;  // set when apt-get or dpkg are not there
    std::string setupError;  // set, with the script's output, when the setup failed
    std::string home;        // the JDK: use it as JAVA_HOME
};

// Runs the setup script on first use, into $QH_JDK21_FIXTURE when that is set, else
// into the build folder. Tests: as above.
const Jdk21& jdk21();

// The stand-in Paper server and its test plugins, built by
// tests/fixtures/test-server/build-test-server.sh into the build folder.
struct StandInServer {
    std::string skipReason;  // set when javac or jar are not installed
    std::string setupError;  // set, with the script's output, when the build failed
    std::string jar;         // paper.jar
    std::string plugins;     // the folder of heal.jar, broken.jar, halt.jar
};

// Runs the build script on first use and returns its paths.
const StandInServer& standInServer();

// The system's JDK 17 (Debian's), or "" when it is not installed.
std::string jdk17Home();

// The Maven project for r under buildsDir, laid out by the workspace stage
// itself; "" (and a test failure) when the stage fails.
std::string prepareProject(const std::string& buildsDir, const BuildRequest& r);

// Unpacks a jar into a folder with the JDK's jar tool.
MaybeError unpackJar(const std::string& jar, const std::string& into);

}  // namespace qh::test
