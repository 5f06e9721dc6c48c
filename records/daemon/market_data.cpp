/*
 * Turns candle and watchlist replies into records, and single candles back into JSON. The
 * whole-body functions start from text and return either the record or a read error. The
 * single-candle functions continue on a reader or writer the caller already holds, so a candle can
 * sit inside a larger document.
 */
#include "records/daemon/market_data.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::WireKline)
ZORVAN_REPLY_CODEC_DEFINE(records::KlinesResponse)
ZORVAN_REPLY_CODEC_DEFINE(records::CandleColumns)
ZORVAN_REPLY_CODEC_DEFINE(records::WatchlistResponse)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<KlinesResponse, json::ReadError> klines_response_from_reader(std::string_view body) {
    return json::read_text<KlinesResponse>(body);
}
Result<CandleColumns, json::ReadError> candle_columns_from_reader(std::string_view body) {
    return json::read_text<CandleColumns>(body);
}
Result<WatchlistResponse, json::ReadError> watchlist_response_from_reader(std::string_view body) {
    return json::read_text<WatchlistResponse>(body);
}

void wire_kline_from_reader(json::TextReader& r, WireKline& out) {
    json::Codec<WireKline>::read(r, out);
}
void serialize_wire_kline(json::Writer& w, const WireKline& v) {
    json::Codec<WireKline>::write(w, v);
}

std::size_t wire_kline_field_id(std::string_view key) {
    return json::reply_field_id<WireKline>(key);
}
// With the exact match, "t" gives 3, while "T" matches nothing and gives the field count, 8.
std::size_t candle_columns_field_id(std::string_view key) {
    return json::reply_field_id<CandleColumns>(key);
}

}  // namespace zorvan::records
