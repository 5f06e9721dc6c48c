/*
 * Starts, replaces and stops the single stream kept in a live slot and carries its events to the
 * page. Connecting yields a command channel and a task, which go into the slot as one handle,
 * while a spawned forwarder reads the event channel that the stream was given. The forwarder holds
 * no part of the handle, so releasing the handle ends the stream without cutting off events
 * already queued. Commands for the stream go the other way, through the handle and under the
 * slot's mutex.
 */
#include "app/live_relay.h"

#include "app/error_reply.h"
#include "app/runtime.h"
#include "records/errors/typed_errors.h"

namespace zorvan::app {

namespace ws = client::ws;

void start_live(AppHandle& app, LiveSlot& slot, const DaemonTarget& target) {
    Runtime& rt = runtime();
    auto events = std::make_shared<ws::EventChannel>(rt.executor());
    ws::Stream stream = ws::connect(rt.executor(),
                                    {target.vps.host, target.vps.daemon_port, target.token, target.vps.spki_sha256},
                                    events, slot.timings ? *slot.timings : ws::Timings{}, [&rt](boost::asio::awaitable<void> task) {
                                        rt.spawn(std::move(task));
                                    });
    auto handle = std::make_shared<LiveHandle>(LiveHandle{std::move(stream.commands), std::move(stream.task)});
    std::shared_ptr<LiveHandle> old;
    {
        std::lock_guard lock(slot.mutex);
        // Taking the old handle and storing the new one is one step under the lock, so of two
        // concurrent starts the later one releases the stream of the earlier one.
        old = std::exchange(slot.handle, std::move(handle));
    }
    // Released outside the lock: aborting posts to the old stream's strand.
    old.reset();
    rt.spawn(forward_live_events(app, std::move(events)));
}

bool live_is_running(LiveSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.handle != nullptr;
}

void stop_live(LiveSlot& slot) {
    std::shared_ptr<LiveHandle> old;
    {
        std::lock_guard lock(slot.mutex);
        // The move leaves the slot null, so live_is_running answers false from here on. `old` is
        // declared outside the block and is therefore destroyed after the mutex is released, as in
        // start_live.
        old = std::move(slot.handle);
    }
}

boost::asio::awaitable<void> forward_live_events(AppHandle& app, std::shared_ptr<ws::EventChannel> events) {
    // Everything waiting in the channel goes to the page in one batch; the payloads are written
    // one after another into one text kept across batches.
    std::vector<ws::WsEvent> batch;
    batch.reserve(ws::event_channel_capacity);
    std::vector<AppHandle::EventText> out;
    out.reserve(ws::event_channel_capacity);
    std::vector<std::size_t> ends;
    ends.reserve(ws::event_channel_capacity);
    std::string text;
    while (co_await events->receive_batch(batch, ws::event_channel_capacity)) {
        text.clear();
        ends.clear();
        out.clear();
        for (const ws::WsEvent& item : batch) {
            switch (item.kind) {
                case ws::WsEvent::Kind::connected:
                    text += records::live_status_payload(true, std::nullopt);
                    break;
                case ws::WsEvent::Kind::disconnected:
                    text += records::live_status_payload(false, item.reason);
                    break;
                case ws::WsEvent::Kind::server: {
                    records::json::Writer w;
                    // Lends the gathered text to the writer as its buffer, so the event is written
                    // after the earlier payloads, and takes it back afterwards.
                    w.buffer().swap(text);
                    records::serialize_ws_event(w, *item.server);
                    text.swap(w.buffer());
                    break;
                }
            }
            ends.push_back(text.size());
        }
        // The views are cut only after the whole batch is written, because growing `text` may move
        // its storage. With payloads of 10 and 15 bytes `ends` is {10, 25}, and the second view
        // starts at 10 and spans 15.
        std::size_t begin = 0;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const ws::WsEvent& item = batch[i];
            const std::string_view name =
                item.kind == ws::WsEvent::Kind::server ? records::live_event_name(*item.server) : records::live_status_event;
            out.push_back({name, std::string_view(text).substr(begin, ends[i] - begin)});
            begin = ends[i];
        }
        try {
            app.emit_texts(out);
        } catch (const std::exception&) {
            // The page may be gone or reloading; the next batch is tried all the same.
        }
        batch.clear();
    }
}

std::optional<records::ErrorBody> live_watch(LiveSlot& slot, records::WsClientCommand command) {
    ws::CommandChannel::Offer offer;
    {
        // The offer never waits: a full channel drops its oldest command.
        std::lock_guard lock(slot.mutex);
        // Checked under the same lock as the offer, so the slot cannot be emptied between the two.
        if (!slot.handle) return refusal_from_error(records::ErrorChain(records::StreamNotConnected{}));
        offer = slot.handle->commands->offer(std::move(command));
    }
    if (offer == ws::CommandChannel::Offer::stopped) {
        return refusal_from_error(records::ErrorChain("поток данных остановлен"));
    }
    return std::nullopt;
}

}  // namespace zorvan::app
