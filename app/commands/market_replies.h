#pragma once
// The instrument records as the page receives them: read from the daemon's reply by the same
// rules as the shared records, but written with every member present, an absent optional
// member going out as null (the page tests for null, not for a missing key).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/instruments.h"
#include "records/json/json.h"

namespace zorvan::app::commands {

struct InstrumentItemReply {
    std::string symbol;
    records::InstrumentKind kind = records::InstrumentKind::Other;
    std::optional<std::string> name;
    std::optional<std::int64_t> listed_ms;
    static constexpr std::string_view json_name = "InstrumentItem";
    static constexpr auto json_fields() {
        using namespace records::json;
        using I = InstrumentItemReply;
        return fields(field("symbol", &I::symbol), field("kind", &I::kind), field("name", &I::name).or_default(),
                      field("listed_ms", &I::listed_ms).or_default());
    }
};

struct InstrumentsReply {
    std::vector<std::string> symbols;
    std::vector<InstrumentItemReply> items;
    static constexpr std::string_view json_name = "InstrumentsResponse";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("symbols", &InstrumentsReply::symbols), field("items", &InstrumentsReply::items).or_default());
    }
};

struct InstrumentViewReply {
    std::string symbol;
    double qty_step = 0;
    double min_order_qty = 0;
    double price_tick = 0;
    std::optional<double> min_notional;
    std::optional<double> max_leverage;
    std::optional<double> last_price;
    std::optional<double> max_market_qty;
    static constexpr std::string_view json_name = "InstrumentView";
    static constexpr auto json_fields() {
        using namespace records::json;
        using I = InstrumentViewReply;
        return fields(field("symbol", &I::symbol), field("qty_step", &I::qty_step),
                      field("min_order_qty", &I::min_order_qty), field("price_tick", &I::price_tick),
                      field("min_notional", &I::min_notional), field("max_leverage", &I::max_leverage),
                      field("last_price", &I::last_price), field("max_market_qty", &I::max_market_qty).or_default());
    }
};

}  // namespace zorvan::app::commands
