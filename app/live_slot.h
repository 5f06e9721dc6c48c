#pragma once
// The slot of the running live relay. Empty at start; the live relay puts its handle in and
// pairing changes take it out or replace it.

#include <memory>
#include <mutex>

namespace zorvan::client::ws {
struct Timings;
}

namespace zorvan::app {

// The running relay's handle; defined by the live relay.
struct LiveHandle;

struct LiveSlot {
    // Held only while the handle is read, swapped or given one command, never across a wait.
    std::mutex mutex;
    std::shared_ptr<LiveHandle> handle;
    // The timing of the streams started into this slot; none: the protocol's (tests shorten it).
    std::shared_ptr<const client::ws::Timings> timings;
};

}  // namespace zorvan::app
