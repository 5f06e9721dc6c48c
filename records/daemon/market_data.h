#pragma once
// Candles of the trading chart (GET /v1/klines), candles of a backtest period in columns
// (GET /v1/backtest/candles) and the watchlist (GET, POST /v1/watchlist, DELETE
// /v1/watchlist/{symbol}). Every field is required in both forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"
#include "records/timeframe.h"

namespace zorvan::records {

// One candle; also the candle of the live kline event.
struct WireKline {
    std::int64_t start_ts_ms = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
    double turnover = 0;

    static constexpr std::string_view json_name = "WireKline";
    static constexpr auto json_fields() {
        using namespace json;
        using K = WireKline;
        return fields(field("start_ts_ms", &K::start_ts_ms), field("open", &K::open),
                      field("high", &K::high), field("low", &K::low), field("close", &K::close),
                      field("volume", &K::volume), field("turnover", &K::turnover));
    }
    bool operator==(const WireKline&) const = default;
};

struct KlinesResponse {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::vector<WireKline> klines;

    static constexpr std::string_view json_name = "KlinesResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbol", &KlinesResponse::symbol),
                      field("interval", &KlinesResponse::interval),
                      field("klines", &KlinesResponse::klines));
    }
    bool operator==(const KlinesResponse&) const = default;
};

// Parallel lists, one entry per candle; their lengths are the daemon's business.
struct CandleColumns {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    Timeframe display = Timeframe::M1;
    std::vector<std::int64_t> t;
    std::vector<double> o;
    std::vector<double> h;
    std::vector<double> l;
    std::vector<double> c;

    static constexpr std::string_view json_name = "CandleColumns";
    static constexpr auto json_fields() {
        using namespace json;
        using C = CandleColumns;
        return fields(field("symbol", &C::symbol), field("interval", &C::interval),
                      field("display", &C::display), field("t", &C::t), field("o", &C::o),
                      field("h", &C::h), field("l", &C::l), field("c", &C::c));
    }
    bool operator==(const CandleColumns&) const = default;
};

struct WatchlistResponse {
    std::vector<std::string> symbols;

    static constexpr std::string_view json_name = "WatchlistResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("symbols", &WatchlistResponse::symbols));
    }
    bool operator==(const WatchlistResponse&) const = default;
};

// Whole reply bodies.
Result<KlinesResponse, json::ReadError> klines_response_from_reader(std::string_view body);
Result<CandleColumns, json::ReadError> candle_columns_from_reader(std::string_view body);
Result<WatchlistResponse, json::ReadError> watchlist_response_from_reader(std::string_view body);

// One candle at the reader's position, in either form.
void wire_kline_from_reader(json::TextReader& r, WireKline& out);
void serialize_wire_kline(json::Writer& w, const WireKline& v);

// 0 `start_ts_ms` to 6 `turnover`; 7 for any other key.
std::size_t wire_kline_field_id(std::string_view key);
// 0 `symbol` to 7 `c`; 8 for any other key ("T" and "close" included).
std::size_t candle_columns_field_id(std::string_view key);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::WireKline);
ZORVAN_REPLY_CODEC(records::KlinesResponse);
ZORVAN_REPLY_CODEC(records::CandleColumns);
ZORVAN_REPLY_CODEC(records::WatchlistResponse);
}  // namespace zorvan::records::json
