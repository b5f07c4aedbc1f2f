#include "build_service/build_progress.h"

#include <filesystem>
#include <string_view>

#include "paths.h"
#include "platform/fs.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 text; std::filesystem reads a plain string in the system's
// code page on Windows, so it is given them as UTF-8.
fs::path pathOf(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

// The <localRepository> of a settings file, with ${user.home} replaced; "".
std::string repositoryIn(const std::string& settingsPath, const std::string& userHome) {
    std::string settings;
    if (readWholeFile(settingsPath, settings)) return "";
    // Comments are skipped, so that the commented-out example of the
    // distribution's file does not count.
    size_t pos = 0;
    for (;;) {
        size_t open = settings.find("<localRepository>", pos);
        if (open == std::string::npos) return "";
        size_t comment = settings.rfind("<!--", open);
        if (comment != std::string::npos && comment >= pos) {
            size_t end = settings.find("-->", comment);
            if (end == std::string::npos) return "";
            if (end > open) {
                pos = end + 3;
                continue;
            }
        }
        size_t b = open + std::string_view("<localRepository>").size();
        size_t e = settings.find("</localRepository>", b);
        if (e == std::string::npos) return "";
        std::string value = settings.substr(b, e - b);
        while (!value.empty() &&
               std::string_view(" \t\r\n").find(value.front()) != std::string_view::npos)
            value.erase(value.begin());
        while (!value.empty() &&
               std::string_view(" \t\r\n").find(value.back()) != std::string_view::npos)
            value.pop_back();
        const std::string home = "${user.home}";
        for (size_t at; (at = value.find(home)) != std::string::npos;)
            value.replace(at, home.size(), userHome);
        return value;
    }
}

}  // namespace

std::string localRepository(const std::string& mavenHome, const std::string& userHome) {
    for (const std::string& settings : {joinPath({userHome, ".m2", "settings.xml"}),
                                        joinPath({mavenHome, "conf", "settings.xml"})}) {
        std::string repo = repositoryIn(settings, userHome);
        if (!repo.empty()) return repo;
    }
    return joinPath({userHome, ".m2", "repository"});
}

std::uint64_t bytesBelow(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(pathOf(folder), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

}  // namespace qh
