/*
 * Ties the trade records to the JSON layer: defines their codecs here and wraps reading and
 * writing in plain functions, so each call is a single hand-over to that layer.
 */
#include "records/daemon/trades.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::TradeView)
ZORVAN_CODEC_DEFINE(zorvan::records::TradesResponse)
ZORVAN_CODEC_DEFINE(zorvan::records::TradeSymbolsResponse)

namespace zorvan::records {

std::size_t trade_view_field_id(std::string_view key) {
    // The number is the key's place in TradeView::json_fields, so "qty" gives 5 and reordering
    // that list changes the numbers.
    return daemon_detail::field_id<TradeView>(key);
}

void serialize_trade_view(json::Writer& w, const TradeView& v) { json::Codec<TradeView>::write(w, v); }

Result<TradesResponse, json::ReadError> trades_response_from_reader(std::string_view body) {
    return json::read_text<TradesResponse>(body);
}

Result<TradeSymbolsResponse, json::ReadError> trade_symbols_response_from_reader(
    std::string_view body) {
    return json::read_text<TradeSymbolsResponse>(body);
}

std::string write_trades_response(const TradesResponse& v) { return json::write_compact(v); }

std::string write_trade_symbols_response(const TradeSymbolsResponse& v) {
    return json::write_compact(v);
}

}  // namespace zorvan::records
