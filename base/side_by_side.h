#pragma once
// A few threads kept for work that splits into independent parts (a long reply read in pieces):
// the parts run side by side, one of them on the calling thread, and the call returns when all
// are done. Starting threads for each such call costs more than the parts save on a short one.
#include <cstddef>
#include <functional>

namespace zorvan::base {

// How many parts can run at once, the calling thread included (1 where the machine has one
// core).
std::size_t side_by_side_width();

// Runs part(0) … part(n - 1), each once, and returns when all have returned. The parts must not
// throw. Where the kept threads are busy with another caller's parts, this caller runs its own
// one after the other.
void run_side_by_side(std::size_t n, const std::function<void(std::size_t)>& part);

}  // namespace zorvan::base
