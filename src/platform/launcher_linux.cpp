#include "platform/launcher.h"

namespace qh {

const std::vector<std::string>& mavenLauncherNames() {
    static const std::vector<std::string> names = {"mvn"};
    return names;
}

}  // namespace qh
