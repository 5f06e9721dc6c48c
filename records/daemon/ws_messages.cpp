/*
 * Turns frames of the event stream into typed events, and events, commands and status back into
 * compact JSON text. Incoming text goes through read_server_event; the event's variant index then
 * picks its page name, and ws_event_payload writes its body.
 */
#include "records/daemon/ws_messages.h"

namespace zorvan::records {

Result<WsServerEvent, std::string> read_server_event(std::string_view text) {
    auto read = json::read_text<WsServerEvent>(text);
    // The read error is flattened to its text, so callers get no typed error.
    if (!read) return Err{read.error().text()};
    return std::move(*read);
}

std::string write_client_command(const WsClientCommand& command) {
    json::Writer w;
    w.buffer().reserve(64 + command.symbol.size());
    w.begin_object();
    w.plain_key("op");
    w.string("watch_chart");
    w.plain_key("symbol");
    w.string(command.symbol);
    w.plain_key("interval");
    w.string(timeframe_name(command.interval));
    // Without a connection the key is left out altogether, not written as null.
    if (command.connection) {
        w.plain_key("connection");
        w.i64(*command.connection);
    }
    w.end_object();
    return w.take();
}

std::string_view live_event_name(const WsServerEvent& event) {
    static constexpr std::string_view names[] = {"live://job", "live://kline", "live://ticker", "live://market",
                                                 "live://backfilled"};
    return names[event.v.index()];
}

void serialize_ws_event(json::Writer& w, const WsServerEvent& event) {
    json::write(w, event);
}

std::string ws_event_payload(const WsServerEvent& event) {
    json::Writer w;
    w.buffer().reserve(128);
    serialize_ws_event(w, event);
    return w.take();
}

std::string live_status_payload(bool connected, const std::optional<std::string>& reason) {
    json::Writer w;
    w.buffer().reserve(128);
    w.begin_object();
    w.plain_key("connected");
    w.boolean(connected);
    w.plain_key("reason");
    if (reason) w.string(*reason);
    else w.null();
    w.end_object();
    return w.take();
}

}  // namespace zorvan::records
