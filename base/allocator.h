#pragma once
// Heap settings of the client process, applied once at the start of main.
//
// The client keeps building replies of a few hundred kilobytes to a few megabytes (coin lists,
// result pages, reports) and dropping them moments later. With the allocator's defaults each of
// them gets fresh pages from the kernel and gives them back on free, and on virtual machines a
// page fault costs more than writing the page: reading and writing a 1 MB coin list took several
// times longer than with the pages kept. Blocks below 32 MiB (the largest the allocator would
// reach by itself) come from the heap, and up to 64 MiB of free heap is kept for the next reply
// instead of being returned at once; larger texts reserve their room up front.

namespace zorvan::base {

inline constexpr int kHeapMmapThresholdBytes = 32 << 20;
inline constexpr int kHeapTrimThresholdBytes = 64 << 20;

// Applies the settings above; safe to call more than once.
void tune_allocator();

}  // namespace zorvan::base
