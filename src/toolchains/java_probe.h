#pragma once
// Learning what a java launcher is by running it: its
// "-XshowSettings:properties -version" output names java.version and
// java.home. Nothing is taken from folder or file names.
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace qh {

struct JavaProbe {
    std::string version;    // java.version: "17.0.15", "1.8.0_392", "21"
    int major = 0;          // 17, 8, 21
    std::string home;       // the JDK's folder (java.home, or its parent for a JDK 8 "jre")
    bool compiler = false;  // home/bin holds javac: a JDK, not only a runtime
};

// java.version and java.home from the launcher's output ("" when absent).
void parseJavaProperties(std::string_view output, std::string& version, std::string& home);

// The feature version of a java.version text ("1.8.0_392" is 8, "17.0.15"
// is 17, "22-ea" is 22); 0 when it is not one.
int javaMajor(std::string_view version);

// Runs program (a full path, or "java" looked up on env's PATH) and reads
// what it says of itself. Fails when it does not run, exits with an error,
// or names no version or no home whose bin holds the launcher.
MaybeError probeJava(const std::string& program, const std::vector<std::string>& env,
                     JavaProbe& out);

}  // namespace qh
