#pragma once
// The messages of the daemon's event stream: the events it pushes (job progress, candles,
// tickers, its own market feed, back-fill notices), the one command the client sends back, and
// the payloads under which the events reach the page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/daemon/market_data.h"
#include "records/json/json.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct WsJobEvent {
    std::int64_t id = 0;
    std::string status;
    double progress = 0;
    std::string stage;
    std::optional<std::string> stage_code;
    std::optional<json::Params> stage_params;

    static constexpr std::string_view json_name = "WsServerEvent::Job";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        using J = WsJobEvent;
        return fields(field("id", &J::id), field("status", &J::status), field("progress", &J::progress),
                      field("stage", &J::stage), field("stage_code", &J::stage_code).or_default().skip_if_none(),
                      field("stage_params", &J::stage_params).or_default().skip_if_none());
    }
    bool operator==(const WsJobEvent&) const = default;
};

struct WsKlineEvent {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    WireKline candle;
    bool confirm = false;

    static constexpr std::string_view json_name = "WsServerEvent::Kline";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        using K = WsKlineEvent;
        return fields(field("symbol", &K::symbol), field("interval", &K::interval), field("candle", &K::candle),
                      field("confirm", &K::confirm));
    }
    bool operator==(const WsKlineEvent&) const = default;
};

struct WsTickerEvent {
    std::string symbol;
    std::optional<double> last_price;
    std::optional<double> price_24h_pcnt;

    static constexpr std::string_view json_name = "WsServerEvent::Ticker";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        using T = WsTickerEvent;
        return fields(field("symbol", &T::symbol), field("last_price", &T::last_price),
                      field("price_24h_pcnt", &T::price_24h_pcnt));
    }
    bool operator==(const WsTickerEvent&) const = default;
};

struct WsMarketEvent {
    bool connected = false;

    static constexpr std::string_view json_name = "WsServerEvent::Market";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("connected", &WsMarketEvent::connected));
    }
    bool operator==(const WsMarketEvent&) const = default;
};

struct WsBackfilledEvent {
    std::string symbol;
    Timeframe interval = Timeframe::M1;

    static constexpr std::string_view json_name = "WsServerEvent::Backfilled";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbol", &WsBackfilledEvent::symbol), field("interval", &WsBackfilledEvent::interval));
    }
    bool operator==(const WsBackfilledEvent&) const = default;
};

// One event of the stream, tagged by "type" wherever that member stands.
struct WsServerEvent {
    using Variant = std::variant<WsJobEvent, WsKlineEvent, WsTickerEvent, WsMarketEvent, WsBackfilledEvent>;
    Variant v;

    static constexpr std::string_view json_name = "WsServerEvent";
    static constexpr std::string_view json_tag = "type";
    static constexpr std::array<std::string_view, 5> json_variants = {"job", "kline", "ticker", "market",
                                                                       "backfilled"};
    bool operator==(const WsServerEvent&) const = default;
};

// The candle series the client wants to follow; the connection picks the daemon's exchange
// connection (none: the daemon's default).
struct WsWatchChart {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::optional<std::int64_t> connection;
    bool operator==(const WsWatchChart&) const = default;
};
using WsClientCommand = WsWatchChart;

// The text of one frame as an event, or the one-line reason it is none.
Result<WsServerEvent, std::string> read_server_event(std::string_view text);
// {"op":"watch_chart","symbol":…,"interval":…[,"connection":…]} without white space.
std::string write_client_command(const WsClientCommand& command);

// The page's event name of a daemon event: "live://job", "live://kline", ...
std::string_view live_event_name(const WsServerEvent& event);
// The event written back for the page: "type" first, then the variant's members in order.
void serialize_ws_event(json::Writer& w, const WsServerEvent& event);
std::string ws_event_payload(const WsServerEvent& event);
// The payload of "live://status": {"connected":…,"reason":… or null}.
std::string live_status_payload(bool connected, const std::optional<std::string>& reason);

inline constexpr std::string_view live_status_event = "live://status";

}  // namespace zorvan::records
