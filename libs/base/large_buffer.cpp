/*
 * Narrows a byte range to the whole 2 MiB pages inside it and gives madvise just those.
 */
#include "base/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tessaron::base {

void advise_huge_pages(void* at, std::size_t bytes) {
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    // The start rounds up and the end down: 3 MiB to 7 MiB leaves 4 to 6.
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (start + bytes) & ~(HUGE_PAGE - 1);
    if (bytes >= HUGE_PAGE && last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

}  // namespace tessaron::base
