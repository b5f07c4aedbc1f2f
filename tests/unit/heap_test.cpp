// The allocator setting that keeps large freed blocks from staying resident.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "platform/heap.h"

namespace qh {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizers replace malloc
#else
constexpr bool kOwnAllocator = false;
#endif

// Keeps the compiler from pairing away an allocation and its free.
void* volatile sink = nullptr;

std::size_t mappedBlocks() {
    return mallinfo2().hblks;
}

TEST(Heap, LargeBlocksStayMappingsAfterABiggerOneWasFreed) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator is in use";
    returnLargeBlocksWhenFreed();

    // By default freeing this mapped block would raise the threshold to 1 MiB,
    // and the next 256 KiB block would come from the heap and stay there.
    sink = std::malloc(1 << 20);
    std::free(sink);

    const std::size_t before = mappedBlocks();
    sink = std::malloc(256 << 10);
    EXPECT_EQ(mappedBlocks(), before + 1);
    std::free(sink);
    EXPECT_EQ(mappedBlocks(), before);
}

}  // namespace
}  // namespace qh
