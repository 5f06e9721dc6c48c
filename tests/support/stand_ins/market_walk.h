#pragma once
// The daemon stand-in's market: each symbol's price is a random walk of its own, and a pure
// function of the symbol and the time. History served in any pages and at any interval, the
// stream's live candles and prices, the coins' entries and the reports' trades all read this one
// walk, so they agree: a candle's open is the close before it, a candle of a larger interval is
// made of the minutes of the smaller ones, and the same request always gets the same candles.
//
// The walk: the price at the start of each day lies on a random walk between fixed points every
// 128 days; each day's minutes walk from that day's start to the next one's; each minute's seconds
// from its open to its close, within its wicks, so that a live price moves within the minute.
// Every step comes from a hash of the symbol and the moment, so that no step needs the ones before.
//
//   auto k = market::candle("BTCUSDT", 5 * 60'000, start, now);   // a live candle when now is inside it
//   double p = market::price_at("ETHUSDT", now);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/daemon/market_data.h"

namespace zorvan::test::market {

// A symbol's exchange rules: its price tick and its order sizes (step, minimum, and the least
// value of an order in USDT), as a linear perpetual's instrument states them.
struct Instrument {
  double price_tick = 0.01;
  double qty_step = 0.001;
  double min_order_qty = 0.001;
  double min_notional = 5;
};
Instrument instrument(const std::string& symbol);

// The price of a symbol at a moment, milliseconds since the epoch.
double price_at(const std::string& symbol, std::int64_t ms);

// The price at the start of a day (days since the epoch): cheaper than price_at, for figures that
// follow a long window day by day.
double day_open(const std::string& symbol, std::int64_t day);

// The candle that starts at `start` and lasts `span_ms` (a whole number of minutes), as it stands
// at `until`: the whole candle when it has ended by then, a live one when `until` falls inside it.
records::WireKline candle(const std::string& symbol, std::int64_t span_ms, std::int64_t start, std::int64_t until);

// The lowest and the highest price over [from, to), to the minute.
struct PriceRange {
  double low = 0;
  double high = 0;
};
PriceRange price_range(const std::string& symbol, std::int64_t from, std::int64_t to);

// The first moment in [from, to) at which the price reaches `level`, to the minute; none when it
// stays away from it.
std::optional<std::int64_t> first_touch(const std::string& symbol, double level, std::int64_t from, std::int64_t to);

// Every whole minute of [from, to) (both on a minute), each with its open, high and low: a minute's
// close is the next one's open, the last one's is `close`. For walking a long window minute by
// minute without working out any day twice.
struct Minutes {
  std::int64_t from = 0;
  std::vector<double> open, high, low;
  double close = 0;
  std::size_t size() const { return open.size(); }
  double close_of(std::size_t m) const { return m + 1 < open.size() ? open[m + 1] : close; }
};
Minutes minutes(const std::string& symbol, std::int64_t from, std::int64_t to);

}  // namespace zorvan::test::market
