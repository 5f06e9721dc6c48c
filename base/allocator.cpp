/*
 * Hands both limits to glibc through mallopt, which also ends its automatic threshold adjustment.
 */
#include "base/allocator.h"

#include <malloc.h>

namespace zorvan::base {

void tune_allocator() {
  mallopt(M_MMAP_THRESHOLD, kHeapMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kHeapTrimThresholdBytes);
}

}  // namespace zorvan::base
