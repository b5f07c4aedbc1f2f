#include "toolchains/toolchain_store.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "paths.h"
#include "platform/durable_file.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/jdk_platform.h"
#include "platform/process.h"
#include "toolchains/archive_paths.h"
#include "toolchains/java_probe.h"

namespace qh {
namespace {

using json = nlohmann::ordered_json;

bool isMajorName(const std::string& name) {
    if (name.empty() || name.size() > 3 || name[0] == '0') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasJava(const std::string& home) {
    return statPath(joinPath({home, "bin", javaProgramName()})) == FileKind::Other;
}

MaybeError readRecord(const std::string& folder, JdkRecord& r) {
    std::string text;
    if (MaybeError err = readWholeFile(joinPath({folder, kJdkRecordName}), text)) return err;
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return Error{"record is not a JSON object"};
    try {
        r.major = j.at("major").get<int>();
        r.version = j.at("version").get<std::string>();
        r.home = j.at("home").get<std::string>();
        r.archive = j.value("archive", "");
        r.sha256 = j.value("sha256", "");
        r.source = j.value("source", "");
        r.installedMs = j.value("installed", std::int64_t(0));
    } catch (const json::exception& e) {
        return Error{std::string("record: ") + e.what()};
    }
    // The home is a folder of the JDK's own, never outside it.
    std::string clean;
    if (r.home != "." && (checkEntryName(r.home, clean) || clean.empty()))
        return Error{"record names an unusable home: " + r.home};
    return std::nullopt;
}

// The one sub-folder of the unpacked archive that holds bin/java, or the
// folder itself.
MaybeError findHome(const std::string& unpacked, std::string& relative) {
    if (hasJava(unpacked)) {
        relative = ".";
        return std::nullopt;
    }
    std::vector<std::string> names;
    if (MaybeError err = listFolder(unpacked, names)) return err;
    std::vector<std::string> homes;
    for (const std::string& n : names) {
        if (statPath(joinPath({unpacked, n})) == FileKind::Folder &&
            hasJava(joinPath({unpacked, n})))
            homes.push_back(n);
    }
    if (homes.size() != 1)
        return Error{homes.empty() ? "the archive holds no bin/" + std::string(javaProgramName())
                                   : "the archive holds more than one JDK"};
    relative = homes.front();
    return std::nullopt;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string managedJdksFolder(const std::string& dir) {
    return joinPath({dir, "jdk"});
}

std::string managedJdkFolder(const std::string& dir, int major) {
    return joinPath({dir, "jdk", std::to_string(major)});
}

std::string incompleteFolder(const std::string& dir) {
    return joinPath({dir, ".incomplete"});
}

MaybeError openToolchainStore(const std::string& dir) {
    if (MaybeError err = makeDirs(managedJdksFolder(dir))) return err;
    // Whatever a download left half-written when the program last ended.
    if (MaybeError err = removeAll(incompleteFolder(dir))) return err;
    return makeDirs(incompleteFolder(dir));
}

std::vector<JdkInfo> listManagedJdks(const std::string& dir) {
    std::vector<JdkInfo> out;
    std::vector<std::string> names;
    listFolder(managedJdksFolder(dir), names);
    for (const std::string& name : names) {
        if (!isMajorName(name)) continue;
        const std::string folder = joinPath({managedJdksFolder(dir), name});
        JdkRecord r;
        if (readRecord(folder, r) || std::to_string(r.major) != name) continue;
        JdkInfo info;
        info.major = r.major;
        info.version = r.version;
        info.home = r.home == "." ? folder : joinPath({folder, r.home});
        info.origin = JdkOrigin::Managed;
        if (hasJava(info.home)) out.push_back(info);
    }
    std::sort(out.begin(), out.end(),
              [](const JdkInfo& a, const JdkInfo& b) { return a.major < b.major; });
    return out;
}

bool managedJdkInstalled(const std::string& dir, int major) {
    for (const JdkInfo& j : listManagedJdks(dir)) {
        if (j.major == major) return true;
    }
    return false;
}

MaybeError installUnpackedJdk(const std::string& dir, const std::string& unpacked, int major,
                              JdkRecord record, JdkInfo& installed) {
    std::string relative;
    if (MaybeError err = findHome(unpacked, relative)) return err;
    const std::string home = relative == "." ? unpacked : joinPath({unpacked, relative});
    JavaProbe probe;
    if (MaybeError err =
            probeJava(joinPath({home, "bin", javaProgramName()}), currentEnvironment(), probe))
        return err;
    if (probe.major != major)
        return Error{"the archive's java is version " + probe.version + ", not " +
                     std::to_string(major)};
    if (!hasJava(home) || statPath(joinPath({home, "bin", javacProgramName()})) != FileKind::Other)
        return Error{"the archive holds a runtime without javac, not a JDK"};

    record.major = major;
    record.version = probe.version;
    record.home = relative;
    if (record.installedMs == 0) record.installedMs = nowMs();
    json j = {
        {"major", record.major},          {"version", record.version}, {"home", record.home},
        {"archive", record.archive},      {"sha256", record.sha256},   {"source", record.source},
        {"installed", record.installedMs}};
    if (MaybeError err = writeWholeFile(joinPath({unpacked, kJdkRecordName}), j.dump(2) + "\n"))
        return err;

    const std::string target = managedJdkFolder(dir, major);
    // A folder there that does not list as a JDK (its record lost, say) is
    // no JDK to keep.
    if (statPath(target) != FileKind::Missing && !managedJdkInstalled(dir, major)) {
        if (MaybeError err = removeAll(target)) return err;
    }
    if (MaybeError err = moveFileDurably(unpacked, target)) return err;
    installed.major = major;
    installed.version = record.version;
    installed.home = relative == "." ? target : joinPath({target, relative});
    installed.origin = JdkOrigin::Managed;
    return std::nullopt;
}

const JdkInfo* chooseJdk(const std::vector<JdkInfo>& jdks, int release) {
    const JdkInfo* best = nullptr;
    for (const JdkInfo& j : jdks) {
        if (j.major == release && j.origin == JdkOrigin::Managed) return &j;
    }
    for (const JdkInfo& j : jdks) {
        if (j.major < release) continue;
        if (!best || j.major < best->major ||
            (j.major == best->major && j.origin == JdkOrigin::Managed &&
             best->origin != JdkOrigin::Managed))
            best = &j;
    }
    return best;
}

}  // namespace qh
