/*
 * Describes instrument replies as plain structs, each with a field table that drives both reading
 * and writing. The tables decide which fields may be absent and which are left out when empty, so
 * a change to a struct needs the matching change in its table. The codecs are declared at the end
 * and compiled in the .cpp file.
 */
#pragma once
// Instrument records: the lot and price rules of one instrument (GET /v1/instrument), the symbol
// a configuration is to use (GET /v1/instrument/for-config) and instrument search results
// (GET /v1/instruments, GET /v1/backtest/instruments). Older daemons send no `items` and no
// `max_market_qty`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"
#include "records/enums.h"

namespace zorvan::records {

struct InstrumentView {
    std::string symbol;
    double qty_step = 0;
    double min_order_qty = 0;
    double price_tick = 0;
    // Empty when the daemon sends null, which is different from a limit of zero; test for a value
    // before using it.
    std::optional<double> min_notional;
    std::optional<double> max_leverage;
    std::optional<double> last_price;
    std::optional<double> max_market_qty;

    static constexpr std::string_view json_name = "InstrumentView";
    static constexpr auto json_fields() {
        using namespace json;
        using I = InstrumentView;
        // The order is part of the format: it sets each field's place in the array form and its
        // number in instrument_view_field_id. A field inserted before `price_tick` would move that
        // one from 3 to 4. Only `max_market_qty` has a default; the three optionals before it may
        // be null, but their elements must stand in the array form.
        return fields(field("symbol", &I::symbol), field("qty_step", &I::qty_step),
                      field("min_order_qty", &I::min_order_qty),
                      field("price_tick", &I::price_tick), field("min_notional", &I::min_notional),
                      field("max_leverage", &I::max_leverage), field("last_price", &I::last_price),
                      field("max_market_qty", &I::max_market_qty).or_default().skip_if_none());
    }
    // Compares the doubles exactly, without tolerance, so a last price that moved by one tick
    // makes two views unequal.
    bool operator==(const InstrumentView&) const = default;
};

struct ResolvedInstrument {
    std::string symbol;

    static constexpr std::string_view json_name = "ResolvedInstrument";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbol", &ResolvedInstrument::symbol));
    }
    bool operator==(const ResolvedInstrument&) const = default;
};

// `kind` never fails on a name: an unknown class reads as InstrumentKind::Other.
struct InstrumentItem {
    std::string symbol;
    InstrumentKind kind = InstrumentKind::Other;
    std::optional<std::string> name;
    std::optional<std::int64_t> listed_ms;

    static constexpr std::string_view json_name = "InstrumentItem";
    static constexpr auto json_fields() {
        using namespace json;
        using I = InstrumentItem;
        // An item without a name or listing time is written without those keys, not with nulls.
        return fields(field("symbol", &I::symbol), field("kind", &I::kind),
                      field("name", &I::name).or_default().skip_if_none(),
                      field("listed_ms", &I::listed_ms).or_default().skip_if_none());
    }
    bool operator==(const InstrumentItem&) const = default;
};

struct InstrumentsResponse {
    std::vector<std::string> symbols;
    // Empty both when the daemon sent no such field and when it sent an empty list, so an empty
    // `items` does not mean that `symbols` is empty too.
    std::vector<InstrumentItem> items;

    static constexpr std::string_view json_name = "InstrumentsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbols", &InstrumentsResponse::symbols),
                      field("items", &InstrumentsResponse::items).or_default());
    }
    bool operator==(const InstrumentsResponse&) const = default;
};

// Whole reply bodies.
Result<InstrumentView, json::ReadError> read_instrument_view(std::string_view body);
Result<ResolvedInstrument, json::ReadError> read_resolved_instrument(std::string_view body);
Result<InstrumentsResponse, json::ReadError> read_instruments_response(std::string_view body);

void serialize_instrument_item(json::Writer& w, const InstrumentItem& v);

// 0 `symbol` to 7 `max_market_qty`; 8 for any other key.
std::size_t instrument_view_field_id(std::string_view key);

}  // namespace zorvan::records

namespace zorvan::records::json {
// Each record declared here has its matching define in instruments.cpp; a new record needs both.
ZORVAN_REPLY_CODEC(records::InstrumentView);
ZORVAN_REPLY_CODEC(records::ResolvedInstrument);
ZORVAN_REPLY_CODEC(records::InstrumentItem);
ZORVAN_REPLY_CODEC(records::InstrumentsResponse);
}  // namespace zorvan::records::json
