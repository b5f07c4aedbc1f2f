#pragma once
// What JDK downloads and the search for installed JDKs depend on the
// platform for: the names Adoptium gives this system and processor, the
// names of the java launchers, and the folders where JDKs are usually
// installed.
#include <string>
#include <string_view>
#include <vector>

namespace qh {

std::string_view adoptiumOs();        // "linux", "windows"
std::string_view adoptiumArch();      // "x64", "aarch64"
std::string_view javaProgramName();   // "java", "java.exe"
std::string_view javacProgramName();  // "javac", "javac.exe"

// Folders whose sub-folders may be JDK homes (each is only a candidate: it
// counts once its java has run). env is the environment to read the
// Program Files folders from on Windows.
std::vector<std::string> usualJdkParents(const std::vector<std::string>& env);

}  // namespace qh
