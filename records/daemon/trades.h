#pragma once
// The trade journal of one exchange connection: one page of GET /v1/trades (newest first; the
// next page is asked for with the `ts_ms` and `id` of the last trade), and the symbols that have
// trades (GET /v1/trades/symbols).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/common.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct TradeView {
    std::int64_t id = 0;
    std::int64_t connection = 0;
    std::string symbol;
    std::int64_t ts_ms = 0;
    std::string kind;  // "entry", "grid_add", "tp_close", "funding", ...: passed on unread
    double qty = 0;
    double price = 0;
    double fee = 0;  // on a "funding" row: the funding payment, a cost when positive
    std::optional<double> pnl;  // set on closing trades; must stand in the array form
    std::int64_t cycle_id = 0;
    std::optional<std::string> side;  // "long"/"short" as free text; may be cut off the array

    static constexpr std::string_view json_name = "TradeView";
    static constexpr auto json_fields() {
        using namespace json;
        using T = TradeView;
        return fields(field("id", &T::id), field("connection", &T::connection).or_default(),
                      field("symbol", &T::symbol), field("ts_ms", &T::ts_ms),
                      field("kind", &T::kind), field("qty", &T::qty), field("price", &T::price),
                      field("fee", &T::fee), field("pnl", &T::pnl),
                      field("cycle_id", &T::cycle_id), field("side", &T::side).or_default());
    }
    bool operator==(const TradeView&) const = default;
};

struct TradesResponse {
    std::vector<TradeView> trades;
    bool has_more = false;  // older trades exist beyond this page

    static constexpr std::string_view json_name = "TradesResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("trades", &TradesResponse::trades),
                      field("has_more", &TradesResponse::has_more).or_default());
    }
    bool operator==(const TradesResponse&) const = default;
};

struct TradeSymbolsResponse {
    std::vector<std::string> symbols;

    static constexpr std::string_view json_name = "TradeSymbolsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbols", &TradeSymbolsResponse::symbols));
    }
    bool operator==(const TradeSymbolsResponse&) const = default;
};

// 0 `id` to 10 `side`; 11 for any other key.
std::size_t trade_view_field_id(std::string_view key);
void serialize_trade_view(json::Writer& w, const TradeView& v);

Result<TradesResponse, json::ReadError> trades_response_from_reader(std::string_view body);
Result<TradeSymbolsResponse, json::ReadError> trade_symbols_response_from_reader(
    std::string_view body);
std::string write_trades_response(const TradesResponse& v);
std::string write_trade_symbols_response(const TradeSymbolsResponse& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::TradeView)
ZORVAN_CODEC_DECLARE(zorvan::records::TradesResponse)
ZORVAN_CODEC_DECLARE(zorvan::records::TradeSymbolsResponse)
