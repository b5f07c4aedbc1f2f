#pragma once
// A hint for big buffers that are about to be written in full.
#include <cstddef>

namespace qh {

// Asks the system to back the pages of [data, data + size) with large pages
// where it can, so that filling tens of megabytes of fresh memory does not
// take one page fault per 4 KiB. Only a hint: the content is unchanged, small
// buffers are left alone, and where the system has no such thing (or refuses)
// nothing happens.
void adviseLargePages(void* data, std::size_t size);

}  // namespace qh
