#include "platform/heap.h"

namespace qh {

void returnLargeBlocksWhenFreed() {
    // Nothing to do: the Windows heap already gives every block above its
    // threshold (about 512 KiB) its own virtual allocation, released when
    // the block is freed.
}

}  // namespace qh
