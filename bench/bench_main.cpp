// The main of every benchmark program: the heap is set up as the client's own main sets it up,
// so the figures are those of the client process.
#include <benchmark/benchmark.h>

#include "base/allocator.h"

int main(int argc, char** argv) {
  zorvan::base::tune_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
