#include "test_server/server_store.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "paths.h"
#include "platform/durable_file.h"
#include "platform/file_info.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "test_server/server_properties.h"

namespace qh {
namespace {

using json = nlohmann::ordered_json;

std::string paperFolder(const std::string& dir, std::string_view version) {
    return joinPath({dir, "paper", version});
}

std::string buildFolder(const std::string& dir, std::string_view version, int build) {
    return joinPath({dir, "paper", version, std::to_string(build)});
}

bool isBuildName(const std::string& name) {
    if (name.empty() || name.size() > 7 || (name.size() > 1 && name[0] == '0')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool readRecord(const std::string& folder, ServerJarRecord& r) {
    std::string text;
    if (readWholeFile(joinPath({folder, kServerRecordName}), text)) return false;
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    try {
        r.version = j.at("version").get<std::string>();
        r.build = j.at("build").get<int>();
        r.file = j.at("file").get<std::string>();
        r.sha256 = j.at("sha256").get<std::string>();
        r.size = j.at("size").get<std::uint64_t>();
        r.javaMinimum = j.value("javaMinimum", 0);
        r.source = j.value("source", "");
        r.url = j.value("url", "");
        r.installedMs = j.value("installed", std::int64_t(0));
    } catch (const json::exception&) {
        return false;
    }
    // The file is one of the folder's own, never a path leading out of it.
    return !r.file.empty() && r.file.find_first_of("/\\:") == std::string::npos && r.file != "." &&
           r.file != "..";
}

}  // namespace

std::string serverIncompleteFolder(const std::string& dir) {
    return joinPath({dir, ".incomplete"});
}

std::string serverFolderOf(const std::string& dir, std::string_view project) {
    return joinPath({dir, "projects", project});
}

MaybeError openServerStore(const std::string& dir) {
    if (MaybeError err = makeDirs(joinPath({dir, "paper"}))) return err;
    if (MaybeError err = makeDirs(joinPath({dir, "projects"}))) return err;
    if (MaybeError err = removeAll(serverIncompleteFolder(dir))) return err;
    return makeDirs(serverIncompleteFolder(dir));
}

bool findCachedServerJar(const std::string& dir, std::string_view version, int build,
                         CachedServerJar& out) {
    std::vector<int> builds;
    if (build >= 0) {
        builds.push_back(build);
    } else {
        std::vector<std::string> names;
        listFolder(paperFolder(dir, version), names);
        for (const std::string& n : names)
            if (isBuildName(n)) builds.push_back(std::stoi(n));
        std::sort(builds.rbegin(), builds.rend());
    }
    for (int b : builds) {
        const std::string folder = buildFolder(dir, version, b);
        ServerJarRecord r;
        if (!readRecord(folder, r) || r.build != b || r.version != version) continue;
        const std::string jar = joinPath({folder, r.file});
        FileStamp stamp = fileStamp(jar);
        if (!stamp.exists || stamp.size != r.size) continue;
        out = {r, jar};
        return true;
    }
    return false;
}

bool checkCachedServerJar(const CachedServerJar& jar, std::string* actual) {
    std::string hex;
    if (sha256File(jar.path, hex)) return false;
    if (actual) *actual = hex;
    return hex == jar.record.sha256;
}

MaybeError installServerJar(const std::string& dir, const std::string& jarPath,
                            const ServerJarRecord& record, CachedServerJar& installed) {
    const std::string staging =
        joinPath({serverIncompleteFolder(dir),
                  "paper-" + record.version + "-" + std::to_string(record.build)});
    removeAll(staging);
    if (MaybeError err = makeDirs(staging)) return err;
    if (MaybeError err = moveFileDurably(jarPath, joinPath({staging, record.file}))) {
        removeAll(staging);
        return err;
    }
    ServerJarRecord r = record;
    r.installedMs = nowMs();
    json j = {{"version", r.version}, {"build", r.build}, {"file", r.file},
              {"sha256", r.sha256},   {"size", r.size},   {"javaMinimum", r.javaMinimum},
              {"source", r.source},   {"url", r.url},     {"installed", r.installedMs}};
    if (MaybeError err = writeWholeFile(joinPath({staging, kServerRecordName}), j.dump(2) + "\n")) {
        removeAll(staging);
        return err;
    }
    if (MaybeError err = makeDirs(paperFolder(dir, r.version))) {
        removeAll(staging);
        return err;
    }
    const std::string target = buildFolder(dir, r.version, r.build);
    if (MaybeError err = moveFileDurably(staging, target)) {
        removeAll(staging);
        if (findCachedServerJar(dir, r.version, r.build, installed)) return std::nullopt;
        return err;
    }
    installed = {r, joinPath({target, r.file})};
    return std::nullopt;
}

MaybeError removeCachedServerJar(const std::string& dir, std::string_view version, int build) {
    return removeAll(buildFolder(dir, version, build));
}

bool eulaAgreed(const std::string& dir) {
    std::string text;
    if (readWholeFile(joinPath({dir, "eula-agreed.json"}), text)) return false;
    json j = json::parse(text, nullptr, false);
    return j.is_object() && j.value("agreed", false) == true;
}

MaybeError recordEulaAgreement(const std::string& dir) {
    json j = {{"agreed", true}, {"link", kMinecraftEulaLink}, {"at", nowMs()}};
    return writeWholeFile(joinPath({dir, "eula-agreed.json"}), j.dump(2) + "\n");
}

}  // namespace qh
