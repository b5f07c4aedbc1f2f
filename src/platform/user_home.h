#pragma once
// The user's home folder, as Java names it user.home: where Maven keeps its
// settings and local repository (.m2).
#include <string>

namespace qh {

// "" when the system names none.
std::string userHomeFolder();

}  // namespace qh
