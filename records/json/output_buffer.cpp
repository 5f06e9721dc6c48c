#include "records/json/output_buffer.h"

#include <cstdint>

#include "base/allocator.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zorvan::records::json {

namespace {

// Smaller blocks may come from the allocator's heap, which is reused and mostly backed already;
// advising a part of the heap would leave huge pages behind for small allocations later. From
// this size the client's allocator maps every block on its own.
constexpr std::size_t kHugeFrom = static_cast<std::size_t>(base::kHeapMmapThresholdBytes);

}  // namespace

void reserve_output(std::string& out, std::size_t bytes) {
    if (bytes <= out.capacity()) return;
    out.reserve(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugeFrom) return;
    // Only whole huge pages inside the reserved room, past what is already written; the advice
    // is a hint, and a refusal (huge pages switched off) changes nothing.
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    auto begin = reinterpret_cast<std::uintptr_t>(out.data()) + out.size();
    auto end = reinterpret_cast<std::uintptr_t>(out.data()) + out.capacity();
    begin = (begin + huge - 1) & ~(huge - 1);
    end &= ~(huge - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace zorvan::records::json
