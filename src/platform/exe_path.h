#pragma once
// The full path of the running executable, as the system reports it.
#include <string>

#include "error.h"

namespace qh {

MaybeError executablePath(std::string& path);

}  // namespace qh
