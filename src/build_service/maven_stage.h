#pragma once
// The second build stage: Maven compiles and packages the workspace.
#include <functional>
#include <optional>
#include <string>

#include "build_service/stage_result.h"
#include "platform/process.h"

namespace qh {

// Starts a program, waits for it and collects its output: runProcess, or a
// stand-in in tests.
using ProcessRunner = std::function<ProcessResult(const ProcessSpec&)>;

// The command line that runs Maven for projectDir with the given launcher:
// "cmd /c LAUNCHER ..." for a launcher ending in ".cmd", else the launcher itself,
// with the arguments "clean", "package", "-DskipTests", "-q", and MAVEN_HOME set.
ProcessSpec mavenProcessSpec(const std::string& launcher, const std::string& projectDir);

// Runs mavenCommand in projectDir through run. A failed run gives the JSON
// failure that carries Maven's output; a good one gives nothing.
std::optional<StageFailure> runMaven(const std::string& projectDir, const ProcessRunner& run);

}  // namespace qh
