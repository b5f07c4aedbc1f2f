#include "platform/launcher.h"

namespace qh {

const std::vector<std::string>& mavenLauncherNames() {
    // Maven 3.9 ships mvn.cmd; older distributions had mvn.bat.
    static const std::vector<std::string> names = {"mvn.cmd", "mvn.bat"};
    return names;
}

}  // namespace qh
