#include <climits>

#include "paths.h"
#include "platform/path_rules.h"

namespace qh {

const PathStyle kNativePathStyle = PathStyle::Posix;
const char kPathSeparator = '/';

std::size_t longestPath() {
    return PATH_MAX;
}

}  // namespace qh
