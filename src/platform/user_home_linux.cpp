#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/user_home.h"

namespace qh {

std::string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

}  // namespace qh
