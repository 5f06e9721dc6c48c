#pragma once
// The slot of the running live relay. Empty at start; the live relay puts its handle in and
// pairing changes take it out or replace it.

#include <memory>
#include <mutex>

namespace zorvan::app {

// The running relay's handle; defined by the live relay.
struct LiveHandle;

struct LiveSlot {
    // Held only while the handle is read or swapped, never across a wait.
    std::mutex mutex;
    std::shared_ptr<LiveHandle> handle;
};

}  // namespace zorvan::app
