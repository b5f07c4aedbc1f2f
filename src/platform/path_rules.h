#pragma once
// Limits of the platform's file names.
#include <cstddef>

namespace qh {

// The longest path, in bytes of UTF-8, that the platform can open; a longer
// one names no file.
std::size_t longestPath();

}  // namespace qh
