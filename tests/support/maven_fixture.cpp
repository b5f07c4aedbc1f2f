#include "maven_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "build_service/workspace_stage.h"
#include "platform/process.h"

namespace qh::test {
namespace {

bool onPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!dir.empty() && ::access((dir + "/" + std::string(name)).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Runs "bash SCRIPT DIR"; "" when it succeeded, else what went wrong with its output.
std::string runSetupScript(const std::string& script, const std::string& dir) {
    std::string command = "bash " + shellQuote(script) + " " + shellQuote(dir) + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "cannot run " + script;
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = ::pclose(p);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return script.substr(script.rfind('/') + 1) + " failed (status " + std::to_string(status) +
               "):\n" + output;
    }
    return "";
}

OfflineMaven prepare() {
    OfflineMaven m;
    for (const char* tool : {"javac", "jar", "bash", "flock"}) {
        if (!onPath(tool)) m.skipReason = std::string(tool) + " is not installed";
    }
    // The wrapper and the distribution are made from Debian's Maven.
    if (::access("/usr/bin/mvn", X_OK) != 0) m.skipReason = "Maven (/usr/bin/mvn) is not installed";
    if (!m.skipReason.empty()) return m;

    m.dir = std::string(QH_BINARY_DIR) + "/offline-maven";
    m.settings = m.dir + "/settings.xml";
    m.wrapperDir = m.dir + "/bin";
    m.distribution = m.dir + "/dist/maven";
    m.setupError = runSetupScript(
        std::string(QH_SOURCE_DIR) + "/tests/fixtures/maven/setup-offline-maven.sh", m.dir);
    return m;
}

Jdk21 prepareJdk21() {
    Jdk21 j;
    for (const char* tool : {"apt-get", "dpkg-deb", "bash", "flock"}) {
        if (!onPath(tool)) j.skipReason = std::string(tool) + " is not installed";
    }
    if (!j.skipReason.empty()) return j;
    // One fixture may serve several build trees (the test command's sanitizer builds).
    const char* shared = std::getenv("QH_JDK21_FIXTURE");
    std::string dir = shared && *shared ? shared : std::string(QH_BINARY_DIR) + "/jdk21";
    j.home = dir + "/jdk";
    j.setupError =
        runSetupScript(std::string(QH_SOURCE_DIR) + "/tests/fixtures/jdk21/setup-jdk21.sh", dir);
    return j;
}

}  // namespace

const OfflineMaven& offlineMaven() {
    static const OfflineMaven m = prepare();  // once per process, even from several threads
    return m;
}

const Jdk21& jdk21() {
    static const Jdk21 j = prepareJdk21();
    return j;
}

const StandInServer& standInServer() {
    static const StandInServer s = [] {
        StandInServer s;
        for (const char* tool : {"javac", "jar", "bash", "flock"}) {
            if (!onPath(tool)) s.skipReason = std::string(tool) + " is not installed";
        }
        if (!s.skipReason.empty()) return s;
        const std::string dir = std::string(QH_BINARY_DIR) + "/test-server";
        s.jar = dir + "/paper.jar";
        s.plugins = dir + "/plugins";
        s.setupError = runSetupScript(
            std::string(QH_SOURCE_DIR) + "/tests/fixtures/test-server/build-test-server.sh", dir);
        return s;
    }();
    return s;
}

std::string jdk17Home() {
    const std::string home = "/usr/lib/jvm/java-17-openjdk-amd64";
    return ::access((home + "/bin/javac").c_str(), X_OK) == 0 ? home : "";
}

std::string layShippedMaven(const OfflineMaven& m, const std::string& mavenHome) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(mavenHome + "/bin", ec);
    for (const char* name : {"mvn", "m2.conf"})
        fs::copy_file(m.distribution + "/bin/" + name, mavenHome + "/bin/" + name,
                      fs::copy_options::overwrite_existing, ec);
    for (const char* name : {"boot", "lib", "conf"})
        fs::create_directory_symlink(fs::canonical(m.distribution + "/" + name, ec),
                                     mavenHome + "/" + name, ec);
    fs::create_directory_symlink(QH_BINARY_DIR "/resources/maven/quillhaven",
                                 mavenHome + "/quillhaven", ec);
    if (ec) {
        ADD_FAILURE() << "laying out " << mavenHome << ": " << ec.message();
        return "";
    }
    return mavenHome + "/bin/mvn";
}

std::string prepareProject(const std::string& buildsDir, const BuildRequest& r) {
    auto prepared = prepareWorkspace(buildsDir, r, diskWorkspaceFiles());
    if (const auto* failed = std::get_if<WorkspaceFailure>(&prepared)) {
        ADD_FAILURE() << failed->path << ": " << failed->error.message;
        return "";
    }
    return std::get<Workspace>(prepared).projectDir;
}

MaybeError unpackJar(const std::string& jar, const std::string& into) {
    ProcessResult x = runProcess({"jar", {"xf", jar}, into, currentEnvironment()});
    if (x.error) return Error{x.error->message + "\n" + x.output};
    return std::nullopt;
}

}  // namespace qh::test
