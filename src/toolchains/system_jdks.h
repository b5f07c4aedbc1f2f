#pragma once
// JDKs installed on the system, found by running them: the java of
// JAVA_HOME, the java on PATH, and those in the platform's usual install
// folders. A candidate counts only once its java has run and named its home.
#include <string>
#include <vector>

#include "toolchains/toolchain_store.h"

namespace qh {

// The JDKs (with javac) found, each home once, by major version. env is the
// environment to read JAVA_HOME and PATH from and to run the candidates in.
std::vector<JdkInfo> findSystemJdks(const std::vector<std::string>& env);

// The candidates' launchers in the order they are tried (for tests): JAVA_HOME's,
// the bare "java" (looked up on PATH when run), then each sub-folder of the
// usual folders that holds bin/java.
std::vector<std::string> systemJavaCandidates(const std::vector<std::string>& env);

}  // namespace qh
