// The allocator setting that keeps large freed blocks from staying resident.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/heap.h"

namespace qh {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizers replace malloc
#else
constexpr bool kOwnAllocator = false;
#endif

constexpr const char* kFreshProcess = "QH_HEAP_TEST_FRESH_PROCESS";

// Keeps the compiler from pairing away an allocation and its free.
void* volatile sink = nullptr;

std::size_t mappedBlocks() {
    return mallinfo2().hblks;
}

// The check proper. Where a block comes from depends on everything the process
// has allocated before (a large free space at the top of the heap serves any
// request), so it runs only in a fresh process started for it.
TEST(HeapInFreshProcess, LargeBlocksStayMappingsAfterABiggerOneWasFreed) {
    if (!std::getenv(kFreshProcess)) GTEST_SKIP() << "started by the Heap test";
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

TEST(Heap, LargeBlocksStayMappingsAfterABiggerOneWasFreed) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator is in use";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kFreshProcess, "1", 1);
        ::execl("/proc/self/exe", "qh_unit",
                "--gtest_filter=HeapInFreshProcess.LargeBlocksStayMappingsAfterABiggerOneWasFreed",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed in its own process (output above)";
}

}  // namespace
}  // namespace qh
