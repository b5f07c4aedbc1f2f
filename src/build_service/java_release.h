#pragma once
// The Java release a Maven project compiles for, read from its pom.xml.
#include <string_view>

namespace qh {

// The release the pom asks the compiler for: the compiler plugin's
// <release>, else the properties maven.compiler.release, maven.compiler.target
// and maven.compiler.source (in that order), else the plugin's <target> or
// <source>. A value may name a property of the pom ("${java.version}").
// "1.8" counts as 8. Returns 0 when the pom names none, or none that reads as
// a release.
int javaReleaseOfPom(std::string_view pom);

}  // namespace qh
