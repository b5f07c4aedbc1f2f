#pragma once
// The second build stage: Maven compiles and packages the workspace.
#include <functional>
#include <optional>
#include <string>

#include "error.h"
#include "platform/process.h"

namespace qh {

// Starts a program, waits for it and collects its output: runProcess, or a
// stand-in in tests.
using ProcessRunner = std::function<ProcessResult(const ProcessSpec&)>;

// The Maven every build runs: the launcher chosen at start-up, and the home
// folder passed to it as MAVEN_HOME.
struct MavenLauncher {
    std::string command;  // a launcher's full path, or the bare "mvn"
    std::string home;     // the bundled distribution's folder
};

// The command line that runs Maven for projectDir with the given launcher:
// "cmd /c LAUNCHER ..." for a launcher ending in ".cmd", else the launcher itself,
// with the arguments "clean", "package", "-DskipTests", "-q", and MAVEN_HOME set.
ProcessSpec mavenProcessSpec(const MavenLauncher& maven, const std::string& projectDir);

// A run that failed: why, and what Maven wrote, decoded to UTF-8.
struct MavenFailure {
    Error error;
    std::string output;
};

// Runs Maven in projectDir through run. Nothing when the build succeeded.
std::optional<MavenFailure> runMaven(const std::string& projectDir, const MavenLauncher& maven,
                                     const ProcessRunner& run);

}  // namespace qh
