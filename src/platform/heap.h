#pragma once
// How the process's allocator treats large blocks.

namespace qh {

// Makes every large block (128 KiB and more) a mapping of its own that goes
// back to the system when it is freed, so that the memory of a busy moment
// (file buffers of many connection threads) does not stay with the idle
// process. Called once at start, before other threads exist.
void returnLargeBlocksWhenFreed();

}  // namespace qh
