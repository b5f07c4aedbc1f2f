#include <malloc.h>

#include "platform/heap.h"

namespace qh {

void returnLargeBlocksWhenFreed() {
    // glibc starts with this threshold but raises it each time a mapped block
    // is freed (up to 32 MiB). Past that, the 256 KiB read buffers of the
    // connection threads come from per-thread arenas, which keep their pages
    // after the threads end: megabytes of idle memory after one busy second.
    // Setting the threshold fixes it where it started.
    (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace qh
