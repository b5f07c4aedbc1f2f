#pragma once
// Warm builds: the Maven that Quillhaven ships runs its builds in a JVM that
// stays between them (one per JDK), so that a build costs neither a JVM's
// start nor Maven's class loading and first compilation. Anything that goes
// wrong there sends the build to the process run it would have had anyway.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "build_service/maven_stage.h"

namespace qh {

// The JVM options of a resident Maven: its heap, stack and compilers, chosen
// for a small footprint (measured by bench/warm_build.py).
std::vector<std::string> defaultResidentJvmOptions();

struct ResidentMavenSettings {
    std::vector<std::string> jvmOptions = defaultResidentJvmOptions();
    // From the JVM's start until it says it is ready.
    std::chrono::milliseconds startLimit{60'000};
    // A request during which the JVM says nothing this long (it says it is
    // alive every second) is taken for a JVM that hangs.
    std::chrono::milliseconds silenceLimit{30'000};
    // The JVM ends itself after this long without a request.
    std::chrono::seconds idleLimit{600};
    // After this many faults in a row, a JDK gets no resident JVM for the rest
    // of the run.
    int faultLimit = 3;
};

// The resident JVMs of one Maven distribution, keyed by the JAVA_HOME of the
// run (empty: the java on PATH).
struct ResidentMaven;

std::shared_ptr<ResidentMaven> makeResidentMaven(MavenLauncher maven,
                                                 ResidentMavenSettings settings = {},
                                                 ProcessRunner cold = runProcess);

// The entry point and class-world configuration that the shipped Maven
// carries for its resident JVMs, in mavenHome/quillhaven: their presence
// marks a distribution as the one Quillhaven ships.
std::string residentMavenJar(const std::string& mavenHome);
std::string residentMavenConf(const std::string& mavenHome);

// A runner for the Maven stage: the Maven run of mavenProcessSpec with the
// shipped Maven's launcher goes to the resident JVM of its JDK; every other
// run, and every run the resident JVM cannot finish as a process would, goes
// to the cold runner (logged once per build, with the reason).
ProcessRunner residentMavenRunner(std::shared_ptr<ResidentMaven> resident);

// Starts in the background the resident JVM that a build with this
// environment would use (by default the one mavenProcessSpec gives), and has
// it build a small plugin once, offline, so that the first real build finds
// it warm. Does nothing when builds would not run in a resident JVM.
void startResidentMaven(const std::shared_ptr<ResidentMaven>& resident);
void startResidentMaven(const std::shared_ptr<ResidentMaven>& resident,
                        const std::vector<std::string>& env);

// Waits until the resident JVM of javaHome has finished starting (and
// warming up); its process id, or 0 when none runs or it failed.
long waitForResidentMaven(ResidentMaven& resident, const std::string& javaHome,
                          std::chrono::milliseconds limit);

}  // namespace qh
