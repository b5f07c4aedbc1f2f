#include "paths.h"
#include "platform/path_rules.h"

namespace qh {

const PathStyle kNativePathStyle = PathStyle::Windows;
const char kPathSeparator = '\\';

std::size_t longestPath() {
    // The program is long-path aware (see its manifest): a path may have up
    // to 32767 UTF-16 units, each at most three bytes of UTF-8.
    return 32767 * 3;
}

}  // namespace qh
