#pragma once
// What a build shows while Maven runs: a first build of a target fetches
// Maven's plugins and the server API into the local repository, and Maven,
// run quietly, says nothing of it; the growth of that folder tells the user.
#include <atomic>
#include <cstdint>
#include <string>

namespace qh {

struct BuildProgress {
    std::atomic<bool> building{false};
    std::atomic<std::uint64_t> downloaded{0};  // bytes the local repository grew by
};

// Maven's local repository: <localRepository> of the user's settings
// (userHome/.m2/settings.xml), else of the distribution's
// (mavenHome/conf/settings.xml), else userHome/.m2/repository. "${user.home}"
// in the setting stands for userHome.
std::string localRepository(const std::string& mavenHome, const std::string& userHome);

// The bytes of the files below folder; 0 when it cannot be read.
std::uint64_t bytesBelow(const std::string& folder);

}  // namespace qh
