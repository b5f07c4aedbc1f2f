#pragma once
// The installation layout: the folders beside the executable and the Maven
// launcher, found once at start-up and handed to whatever needs them.
#include <string>

namespace qh {

struct Layout {
    std::string appDir;         // folder of the running executable
    std::string resourcesDir;   // appDir/resources: the front end's files
    std::string mavenHome;      // appDir/resources/maven: optional bundled Maven
    std::string buildsDir;      // appDir/builds: one workspace per build
    std::string projectsDir;    // appDir/projects: the user's projects
    std::string toolchainsDir;  // appDir/toolchains: JDKs that Quillhaven downloaded
    std::string serversDir;     // appDir/servers: server jars and the test servers' folders
    std::string mavenCommand;   // launcher path, or the bare "mvn"; empty until chosen
};

// The folders of an installation in appDir; the Maven command is left empty.
Layout layoutIn(const std::string& appDir);

// Start-up: finds appDir from the executable's path and chooses the Maven
// launcher, logging the folder and the command.
// A missing executable path is fatal.
Layout findInstallLayout();

// The bundled launcher under mavenHome if it is usable, else "mvn" (after
// one log line).
std::string getMavenCommand(const std::string& mavenHome);

}  // namespace qh
