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

    std::string script =
        std::string(QH_SOURCE_DIR) + "/tests/fixtures/maven/setup-offline-maven.sh";
    std::string command = "bash " + shellQuote(script) + " " + shellQuote(m.dir) + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        m.setupError = "cannot run " + script;
        return m;
    }
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = ::pclose(p);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.setupError =
            "setup-offline-maven.sh failed (status " + std::to_string(status) + "):\n" + output;
    }
    return m;
}

}  // namespace

const OfflineMaven& offlineMaven() {
    static const OfflineMaven m = prepare();  // once per process, even from several threads
    return m;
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
