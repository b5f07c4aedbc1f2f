#pragma once
// The installation layout: paths fixed once at start-up by findInstallLayout()
// and only read afterwards, from any thread, without a lock.
#include <string>

namespace qh {

extern std::string appDir;        // folder of the running executable
extern std::string resourcesDir;  // appDir/resources: the front end's files
extern std::string mavenHome;     // appDir/resources/maven: optional bundled Maven
extern std::string buildsDir;     // appDir/builds: one workspace per build
extern std::string projectsDir;   // appDir/projects: the user's projects
extern std::string mavenCommand;  // launcher path, or the bare "mvn"

// Sets appDir and the paths derived from it (used at start-up and by tests).
void setAppDir(const std::string& dir);

// Start-up: finds appDir from the executable's path and chooses the Maven
// launcher, logging the folder and the command.
// A missing executable path is fatal.
void findInstallLayout();

// The bundled launcher under mavenHome if it is usable, else "mvn" (after
// one log line).
std::string getMavenCommand();

}  // namespace qh
