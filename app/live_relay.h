#pragma once
// The live relay: the one long-lived connection of the client to its daemon. A stream started
// for the paired server puts its handle into the live slot (replacing any other stream); a
// forwarder per stream turns every item of the stream's event channel into one "live://" event
// for the page, in order. Releasing the handle ends the stream; its forwarder still emits what
// was already queued, then ends.

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/daemon_target.h"
#include "app/live_slot.h"
#include "app/shell_api.h"
#include "client/ws_stream.h"
#include "records/errors/error_body.h"

namespace zorvan::app {

struct LiveHandle {
    std::shared_ptr<client::ws::CommandChannel> commands;
    // Releasing it aborts the stream task.
    std::unique_ptr<client::ws::StreamTask> task;
};

// Starts a stream for the target, puts it into the slot (the stream that was there ends) and
// starts its forwarder. Never fails; an unreachable daemon shows as statuses.
void start_live(AppHandle& app, LiveSlot& slot, const DaemonTarget& target);
// Whether the slot holds a stream, whatever the state of its connection.
bool live_is_running(LiveSlot& slot);
// Empties the slot; the stream that was there ends.
void stop_live(LiveSlot& slot);

// Emits each item of one stream's event channel, in order, until the channel is closed and
// empty; the items waiting at a wake-up go to the shell as one batch. A failed emission is
// dropped.
boost::asio::awaitable<void> forward_live_events(AppHandle& app, std::shared_ptr<client::ws::EventChannel> events);

// The chart subscription for the running stream: nothing (queued), or the error reply.
std::optional<records::ErrorBody> live_watch(LiveSlot& slot, records::WsClientCommand command);

}  // namespace zorvan::app
