#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace qh {

void adviseLargePages(void* data, std::size_t size) {
    // Below a few large pages the gain is small and the advice would only
    // split the allocator's mappings.
    constexpr std::size_t kMinimum = 8u << 20;
    constexpr std::uintptr_t kPage = 4096;
    if (size < kMinimum) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end <= begin) return;
    // Transparent huge pages: honoured when the system's setting is
    // "madvise" or "always"; an error (no such support) changes nothing.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace qh
