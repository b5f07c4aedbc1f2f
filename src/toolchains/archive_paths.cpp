#include "toolchains/archive_paths.h"

#include <algorithm>

namespace qh {
namespace {

constexpr size_t kMaxName = 4096;
constexpr size_t kMaxComponent = 255;
constexpr int kMaxLinkSteps = 40;

std::vector<std::string_view> splitSlash(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out.push_back('/');
        out += p;
    }
    return out;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before an extension.
bool isDeviceName(std::string_view component) {
    std::string stem;
    for (char c : component.substr(0, component.find('.'))) stem.push_back(upper(c));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool isAbsolute(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    return name.size() >= 2 && name[1] == ':';
}

// The proper prefixes of a cleaned path ("a/b/c": "a", "a/b").
std::vector<std::string> prefixes(const std::string& path) {
    std::vector<std::string> out;
    for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
        out.push_back(path.substr(0, i));
    return out;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool taken(const UnpackPlan& plan, const std::string& path) {
    return plan.folders.count(path) || plan.files.count(path) || plan.symlinks.count(path) ||
           plan.hardlinks.count(path);
}

MaybeError belowLink(const UnpackPlan& plan, const std::string& path) {
    for (const std::string& p : prefixes(path)) {
        if (plan.symlinks.count(p) || plan.hardlinks.count(p) || plan.files.count(p))
            return Error{"entry " + path + " lies below the link or file " + p};
    }
    return std::nullopt;
}

}  // namespace

MaybeError checkEntryName(std::string_view name, std::string& clean) {
    clean.clear();
    if (name.size() > kMaxName) return Error{"entry name too long"};
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return Error{"entry name with a control character"};
        if (c == '\\') return Error{"entry name with a backslash: " + std::string(name)};
        if (c == ':') return Error{"entry name with a colon: " + std::string(name)};
    }
    if (isAbsolute(name)) return Error{"absolute entry name: " + std::string(name)};
    std::vector<std::string> parts;
    for (std::string_view part : splitSlash(name)) {
        if (part == ".") continue;
        if (part == "..") return Error{"entry name with \"..\": " + std::string(name)};
        if (part.size() > kMaxComponent) return Error{"entry name component too long"};
        if (part.back() == '.' || part.back() == ' ')
            return Error{"entry name component ending in a dot or blank: " + std::string(name)};
        if (isDeviceName(part)) return Error{"entry name is a device name: " + std::string(name)};
        parts.emplace_back(part);
    }
    clean = joined(parts);
    return std::nullopt;
}

MaybeError planEntry(UnpackPlan& plan, const std::string& clean, EntryKind kind,
                     std::string_view linkTarget) {
    if (clean.empty()) {
        if (kind == EntryKind::Folder) return std::nullopt;  // the folder itself
        return Error{"an entry that is not a folder names the folder itself"};
    }
    if (MaybeError err = belowLink(plan, clean)) return err;
    if (kind == EntryKind::Folder) {
        if (plan.folders.count(clean)) return std::nullopt;
        if (taken(plan, clean)) return Error{"entry " + clean + " appears twice"};
        // Its parents become folders too.
        for (const std::string& p : prefixes(clean)) plan.folders.insert(p);
        plan.folders.insert(clean);
        return std::nullopt;
    }
    if (taken(plan, clean)) return Error{"entry " + clean + " appears twice"};
    for (const std::string& p : prefixes(clean)) plan.folders.insert(p);
    switch (kind) {
        case EntryKind::File:
            plan.files.insert(clean);
            break;
        case EntryKind::Symlink:
            if (linkTarget.empty()) return Error{"link " + clean + " without a target"};
            if (isAbsolute(linkTarget))
                return Error{"link " + clean +
                             " points to an absolute path: " + std::string(linkTarget)};
            for (unsigned char c : linkTarget) {
                if (c < 0x20 || c == 0x7f || c == '\\' || c == ':')
                    return Error{"link " + clean + " has a target of another platform's form"};
            }
            plan.symlinks[clean] = std::string(linkTarget);
            break;
        case EntryKind::Hardlink: {
            std::string target;
            if (MaybeError err = checkEntryName(linkTarget, target))
                return Error{"hard link " + clean + ": " + err->message};
            if (target.empty()) return Error{"hard link " + clean + " to the folder itself"};
            plan.hardlinks[clean] = target;
            break;
        }
        case EntryKind::Folder:
            break;
    }
    return std::nullopt;
}

MaybeError resolveInPlan(const UnpackPlan& plan, std::string_view path, std::string& resolved) {
    // Components still to walk, the next at the back.
    std::vector<std::string> pending;
    for (std::string_view p : splitSlash(path)) pending.emplace_back(p);
    std::reverse(pending.begin(), pending.end());
    std::vector<std::string> at;  // where the walk stands, from the folder
    int steps = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (at.empty()) return Error{"leads outside the folder: " + std::string(path)};
            at.pop_back();
            continue;
        }
        at.push_back(part);
        auto link = plan.symlinks.find(joined(at));
        if (link == plan.symlinks.end()) continue;
        if (++steps > kMaxLinkSteps) return Error{"too many links: " + std::string(path)};
        if (isAbsolute(link->second))
            return Error{"leads to an absolute path: " + std::string(path)};
        at.pop_back();
        std::vector<std::string_view> target = splitSlash(link->second);
        for (auto it = target.rbegin(); it != target.rend(); ++it) pending.emplace_back(*it);
    }
    resolved = joined(at);
    return std::nullopt;
}

MaybeError checkPlan(const UnpackPlan& plan) {
    for (const std::string& path : plan.folders) {
        if (MaybeError err = belowLink(plan, path)) return err;
    }
    for (const std::string& path : plan.files) {
        if (MaybeError err = belowLink(plan, path)) return err;
    }
    for (const auto& [path, target] : plan.symlinks) {
        if (MaybeError err = belowLink(plan, path)) return err;
    }
    for (const auto& [path, target] : plan.hardlinks) {
        if (MaybeError err = belowLink(plan, path)) return err;
    }
    // A folder that is also a link's name (a folder met after the link, or
    // made as a parent).
    for (const auto& [path, target] : plan.symlinks) {
        if (plan.folders.count(path)) return Error{"link " + path + " is also a folder"};
    }
    for (const auto& [path, target] : plan.hardlinks) {
        if (plan.folders.count(path)) return Error{"link " + path + " is also a folder"};
    }

    for (const auto& [path, target] : plan.symlinks) {
        std::string from = parentOf(path);
        std::string whole = from.empty() ? target : from + "/" + target;
        std::string resolved;
        if (MaybeError err = resolveInPlan(plan, whole, resolved))
            return Error{"link " + path + " -> " + target + ": " + err->message};
    }
    for (const auto& [path, target] : plan.hardlinks) {
        std::string resolved;
        if (MaybeError err = resolveInPlan(plan, target, resolved))
            return Error{"hard link " + path + " -> " + target + ": " + err->message};
        if (!plan.files.count(resolved))
            return Error{"hard link " + path + " -> " + target + " names no file of the archive"};
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> hardlinksToMake(const UnpackPlan& plan) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [path, target] : plan.hardlinks) {
        std::string resolved;
        if (!resolveInPlan(plan, target, resolved)) out.emplace_back(path, resolved);
    }
    return out;
}

}  // namespace qh
