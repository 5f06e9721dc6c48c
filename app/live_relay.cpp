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
        old = std::move(slot.handle);
    }
}

boost::asio::awaitable<void> forward_live_events(AppHandle& app, std::shared_ptr<ws::EventChannel> events) {
    while (auto item = co_await events->receive()) {
        try {
            switch (item->kind) {
                case ws::WsEvent::Kind::connected:
                    app.emit_text(records::live_status_event, records::live_status_payload(true, std::nullopt));
                    break;
                case ws::WsEvent::Kind::disconnected:
                    app.emit_text(records::live_status_event, records::live_status_payload(false, item->reason));
                    break;
                case ws::WsEvent::Kind::server:
                    app.emit_text(records::live_event_name(*item->server), records::ws_event_payload(*item->server));
                    break;
            }
        } catch (const std::exception&) {
            // The page may be gone or reloading; the next event is tried all the same.
        }
    }
}

std::optional<records::ErrorBody> live_watch(LiveSlot& slot, records::WsClientCommand command) {
    ws::CommandChannel::Offer offer;
    {
        // The offer never waits: a full channel drops its oldest command.
        std::lock_guard lock(slot.mutex);
        if (!slot.handle) return refusal_from_error(records::ErrorChain(records::StreamNotConnected{}));
        offer = slot.handle->commands->offer(std::move(command));
    }
    if (offer == ws::CommandChannel::Offer::stopped) {
        return refusal_from_error(records::ErrorChain("поток данных остановлен"));
    }
    return std::nullopt;
}

}  // namespace zorvan::app
