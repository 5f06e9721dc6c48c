#include "records/json/output_buffer.h"

#include <cstdint>

#include "base/allocator.h"

#if defined(__linux__)
#include <linux/mman.h>
#include <sys/mman.h>
#endif

namespace zorvan::records::json {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Above this size the client's allocator maps a block on its own, and unmaps it when freed.
constexpr std::size_t kMappedFrom = static_cast<std::size_t>(base::kHeapMmapThresholdBytes);
// What the allocator adds to a mapped block (its header, the string's terminator), well inside
// one page: a request this much below a whole number of huge pages maps exactly that many, and
// the kernel places such a mapping on a huge-page boundary.
constexpr std::size_t kMapOverhead = 256;

}  // namespace

void reserve_output(std::string& out, std::size_t bytes) {
    if (bytes <= out.capacity()) return;
    if (bytes < kLargeTextBytes) {
        out.reserve(bytes);
        return;
    }
    const bool mapped = bytes + kMapOverhead > kMappedFrom;
    if (mapped) bytes = (bytes + kMapOverhead + kHugePage - 1) / kHugePage * kHugePage - kMapOverhead;
    out.reserve(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole huge pages of the room past what is already written. A block from the heap keeps its
    // pages for the next large text once freed (the allocator holds on to freed heap), so the
    // advice is paid for once; only a mapped block is new memory every time. The advice is a
    // hint, and a refusal (huge pages switched off) changes nothing.
    const auto data = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t end = (data + out.capacity()) & ~(kHugePage - 1);
    const std::uintptr_t head = (data + out.size()) & ~(kHugePage - 1);
    // A mapped block starts on a huge page whose first bytes hold the allocator's header (the
    // string's text starts a few bytes in): that huge page is the block's own too.
    const bool own_head = mapped && out.empty() && data - head < 4096;
    if (own_head && head + kHugePage <= end) {
        ::madvise(reinterpret_cast<void*>(head), end - head, MADV_HUGEPAGE);
#if defined(MADV_COLLAPSE)
        // The header was written before the advice, so that first page is backed already and its
        // huge page would stay in 4 KiB pages; it is made one huge page now.
        ::madvise(reinterpret_cast<void*>(head), kHugePage, MADV_COLLAPSE);
#endif
        return;
    }
#endif
    advise_huge_pages(out.data(), out.size(), out.capacity());
}

void advise_huge_pages(const void* data, std::size_t used, std::size_t room) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + used + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (at + room) & ~(kHugePage - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)used;
    (void)room;
#endif
}

}  // namespace zorvan::records::json
