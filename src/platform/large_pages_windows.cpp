#include "platform/large_pages.h"

namespace qh {

void adviseLargePages(void*, std::size_t) {
    // Nothing to do: Windows gives large pages only to allocations made for
    // them, by accounts holding the "lock pages in memory" right.
}

}  // namespace qh
