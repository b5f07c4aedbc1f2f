#pragma once
// Runs a program as a child process and collects its output.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace qh {

struct ProcessSpec {
    std::string program;            // full path, or a bare name looked up on PATH
    std::vector<std::string> args;  // arguments after the program name
    std::string workDir;            // the child's working folder
    std::vector<std::string> env;  // complete environment, "NAME=value"; last entry for a name wins
};

struct ProcessResult {
    std::string output;  // standard output and standard error, in the order written
    MaybeError error;    // empty exactly when the child started and exited with status 0
};

// Starts the child with standard input from the null device, waits for it
// and captures its output. Error texts: "exit status N", "signal: NAME",
// "exec: \"mvn\": executable file not found in $PATH",
// "exec: \"PATH\": file does not exist", "fork/exec PATH: <system message>".
ProcessResult runProcess(const ProcessSpec& run);

// The file runProcess would start for run.program, or the run error it
// would give when there is none ("exec: ..." as above).
Result<std::string> resolveProgram(const ProcessSpec& run);

// Ends every child that runProcess has started and that still runs, with
// whatever those children started in turn. For a program about to exit: a
// child left running would go on writing into a workspace that the next
// build may already be using.
void endChildProcesses();

// The process's own environment, entries in their order.
std::vector<std::string> currentEnvironment();

// The value of the last entry of env named name (names compare as the
// platform compares them); nothing when there is none.
std::optional<std::string> variableOf(const std::vector<std::string>& env, std::string_view name);

// A copy of env where NAME is set to value, replacing every inherited entry
// of that name (names compare as the platform compares them).
std::vector<std::string> withVariable(std::vector<std::string> env, const std::string& name,
                                      const std::string& value);

// A copy of env whose PATH starts with folder, then holds what it held before.
std::vector<std::string> withFolderFirstOnPath(std::vector<std::string> env,
                                               const std::string& folder);

}  // namespace qh
