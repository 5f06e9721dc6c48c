#pragma once
// The daemon stand-in's one backtest model. Sweep rows, reports and so the lab entries saved from
// either all walk the same candles (the market walk of market_walk.h) by the same rules, so that
// the same settings over the same window give the same trades, return and drawdown wherever they
// are shown.
//
// A window is walked in steps of whole bars of its interval, at most about kStepTarget of them
// over the searched part (a long window of short bars takes several bars to a step), after a
// warm-up for the indicators. Within a step the price is taken to go open, low, high, close when
// the step rose and open, high, low, close when it fell, so the orders and exits it reaches fill
// at their own prices in that order; the time of a fill or an exit is the first minute of its step
// in which the price reached it. Entry conditions are worked out on bars of their own timeframe
// and read at a step's close; the entry follows at the next step's open.
//
//   backtest::Market market("BTCUSDT", Timeframe::M5, {from, insample_to, to}, now);
//   backtest::EntrySignals signals(market);
//   auto run = backtest::run_grid(market, signals.of_config(params), params, account, {});
//
// Everything is a function of the symbol, the interval, the window's start and the end of its
// searched part: a report over a sweep's searched part walks exactly the steps the sweep walked.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/analysis/report.h"
#include "records/coin_config.h"
#include "records/exchange_rules.h"
#include "records/strategy/entry_filters.h"
#include "records/strategy/zorvan_params.h"
#include "records/timeframe.h"
#include "tests/support/stand_ins/market_walk.h"

namespace zorvan::test::backtest {

// The exchange's taker fee, a fraction of the order's value, paid on every fill and every close.
inline constexpr double kFeeRate = 0.00055;
// The profit factor of a run that closed trades at a profit and none at a loss.
inline constexpr double kNoLosses = 9999;
// About how many steps the searched part of a window is cut into.
inline constexpr std::int64_t kStepTarget = 2000;

std::int64_t interval_ms(records::Timeframe tf);

// The window of a run: [from, to), the part before insample_to the one a sweep searches (the rest
// its holdout); a report's window is all searched.
struct Window {
  std::int64_t from_ms = 0;
  std::int64_t insample_to_ms = 0;
  std::int64_t to_ms = 0;
};

// The steps of a window, warm-up first, with the minutes they are made of.
class Market {
 public:
  // Bars of one timeframe over the whole walk, made of its minutes: each closes at `close_ms`.
  struct Bars {
    std::vector<std::int64_t> close_ms;
    std::vector<double> open, high, low, close;
    std::size_t size() const { return close_ms.size(); }
  };

  Market(std::string symbol, records::Timeframe interval, const Window& window, std::int64_t now_ms);

  const std::string& symbol() const { return symbol_; }
  records::Timeframe interval() const { return interval_; }
  std::int64_t step_ms() const { return step_ms_; }
  std::size_t steps() const { return open_.size(); }
  // The window's first step, the first step after its searched part, and the end.
  std::size_t first() const { return first_; }
  std::size_t insample_end() const { return insample_end_; }
  std::int64_t start(std::size_t i) const { return bounds_[i]; }
  std::int64_t end(std::size_t i) const { return bounds_[i + 1]; }
  double open(std::size_t i) const { return open_[i]; }
  double high(std::size_t i) const { return high_[i]; }
  double low(std::size_t i) const { return low_[i]; }
  double close(std::size_t i) const { return close_[i]; }
  // Where the walk ends: the window's end, or the last whole minute before now.
  std::int64_t walk_end() const { return bounds_.back(); }

  // The first minute of step i, from `from` on, in which the price reached `level`, going down
  // (its low at or below the level) or up; `from` (or the step's start) when none did.
  std::int64_t touch_ms(std::size_t i, double level, bool down, std::int64_t from = 0) const;

  // The bars of a timeframe, worked out once.
  const Bars& bars(records::OptionalTimeframe tf) const;
  // A verdict known at each bar's close, as each step sees it: true when it held at a bar that
  // closed within the step; when none closed within it, as the last one closed before it.
  std::vector<std::uint8_t> per_step(const Bars& bars, const std::vector<std::uint8_t>& at_close) const;

 private:
  std::string symbol_;
  records::Timeframe interval_;
  std::int64_t step_ms_ = 0;
  std::vector<std::int64_t> bounds_;
  std::vector<double> open_, high_, low_, close_;
  std::size_t first_ = 0, insample_end_ = 0;
  market::Minutes minutes_;
  mutable std::map<std::uint8_t, Bars> bars_;
};

// The entry conditions' verdicts per step, worked out once per filter for every run on the market.
class EntrySignals {
 public:
  explicit EntrySignals(const Market& market) : market_(market) {}
  const std::vector<std::uint8_t>& of(const records::EntryFilter& filter);
  // The same at the close of each bar of the filter's own timeframe (Market::bars).
  const std::vector<std::uint8_t>& at_close(const records::EntryFilter& filter);
  // Every condition a configuration enters by (see entry_conditions).
  std::vector<const std::vector<std::uint8_t>*> of_config(const records::ZorvanParams& params);

 private:
  const std::vector<double>& values(const std::string& key, records::OptionalTimeframe tf,
                                    const std::function<std::vector<double>(const Market::Bars&)>& make);
  std::string key_of(const records::EntryFilter& filter) const;
  const Market& market_;
  std::map<std::string, std::vector<double>> values_;
  std::map<std::string, std::vector<std::uint8_t>> closes_, verdicts_;
};

// The filters a configuration enters by: its entry set, or else its flat RSI condition; and its
// flat ADX condition beside them.
std::vector<records::EntryFilter> entry_conditions(const records::ZorvanParams& params);

// The money a run trades with and the exchange's rules it keeps.
struct Account {
  double margin = 1000;
  double leverage = 1;
  // The account's balance; the margin when none.
  std::optional<double> deposit;
  bool reinvest = false;
  double reinvest_pct = 100;
  std::optional<records::LotRules> lot;
  records::MmrTable mmr;
  double start_capital() const { return deposit.value_or(margin); }
};

// What to keep of a run.
struct RunOptions {
  // Keep every trade, fill, entry and equity point, for a report.
  bool detail = false;
};

// The figures of one part of a run: the searched part, or the holdout after it.
struct Figures {
  double start_equity = 0;
  double equity = 0;  // after the trades closed in this part
  std::uint32_t trades = 0;
  std::uint32_t wins = 0;
  double won = 0;
  double lost = 0;
  double pnl_sum_sq = 0;
  double peak = 0;
  double drawdown = 0;      // the deepest fall from a high, in money
  double drawdown_pct = 0;  // and in percent of that high
  std::int64_t longest_ms = 0;
  bool liquidated = false;

  double net() const { return equity - start_equity; }
  double profit_factor() const { return lost > 0 ? won / lost : won > 0 ? kNoLosses : 0; }
  double win_rate_pct() const { return trades ? 100.0 * wins / trades : 0; }
};

// A position still open at the end of the searched part, valued there.
struct OpenAtEnd {
  std::int64_t entry_ms = 0;
  std::int64_t end_ms = 0;
  double result = 0;  // at the last price, fees of opening and closing included
};

struct GridRun {
  Figures in, out;
  std::optional<OpenAtEnd> open_at_end;
  std::optional<std::int64_t> liq_ts_ms;
  std::optional<double> liq_price;
  double min_liq_dist_pct = 100;
  std::uint32_t margin_skips = 0, grid_cut = 0, lot_skips = 0, lot_cut = 0;
  // The largest share of a cycle's budget put into one position, and the orders filled then.
  double peak_load_pct = 0;
  std::uint32_t peak_orders_filled = 0;
  // With detail.
  std::vector<records::DetailedTrade> trades;
  std::vector<records::GridFill> fills;
  std::vector<records::EquityPoint> equity;
  std::vector<records::SkippedSignal> skipped;
  std::optional<records::OpenPositionAtEnd> open;
};

// The main strategy: a grid of orders below the entry, closed as a whole at its take or trailing
// stop. `conditions` are the configuration's entry verdicts (EntrySignals::of_config). With a
// holdout (the walk a report over it has, and the verdicts on it) the run goes on into it as an
// account of its own from the starting capital, the position open at the boundary carried over:
// without such a position the holdout's figures are those of that report.
GridRun run_grid(const Market& market, const std::vector<const std::vector<std::uint8_t>*>& conditions,
                 const records::ZorvanParams& params, const Account& account, RunOptions options,
                 const Market* holdout = nullptr,
                 const std::vector<const std::vector<std::uint8_t>*>* holdout_conditions = nullptr);

// The line of the second strategy, as each step's close leaves it: 1 above its buffer, -1 below
// it, 0 before the line is known; worked out once per line for every run on the market.
class LineStates {
 public:
  explicit LineStates(const Market& market) : market_(market) {}
  const std::vector<std::int8_t>& of(const records::KestravelParams& params);

 private:
  const Market& market_;
  std::map<std::string, std::vector<double>> lines_;
  std::map<std::string, std::vector<std::int8_t>> states_;
};

struct KestravelRun {
  Figures in, out;
  std::optional<OpenAtEnd> open_at_end;
  std::optional<std::int64_t> liq_ts_ms;
  std::optional<double> liq_price;
  double min_liq_dist_pct = 100;
  std::uint32_t margin_skips = 0, lot_skips = 0, targets_cut = 0;
  // With detail.
  std::vector<records::ClosedTrade> trades;
  std::vector<records::KestravelEntry> entries;
  std::vector<records::EquityPoint> equity;
  std::optional<records::ClosedTrade> open;
};

// The second strategy: a position on the side of the line, closed in parts at its targets, at its
// stop, or when the line turns. A holdout (its walk and the line on it) as for the main strategy.
KestravelRun run_kestravel(const Market& market, const std::vector<std::int8_t>& line,
                           const records::KestravelParams& params, const Account& account, RunOptions options,
                           const Market* holdout = nullptr, const std::vector<std::int8_t>* holdout_line = nullptr);

// The exchange's rules the stand-in's runs keep: a symbol's order sizes, and the maintenance
// margin of a position.
records::LotRules lot_rules(const std::string& symbol);
records::MmrTable mmr_table();

// A part's return is its net on the budget, as the lab takes it: the deposit is the balance that
// bears the losses and sets the liquidation price, not the base of a return.
inline double return_pct(const Figures& f, const Account& a) { return f.net() / a.margin * 100; }
inline double recovery(const Figures& f, const Account& a) {
  return f.drawdown_pct > 0 ? return_pct(f, a) / f.drawdown_pct : 0;
}

// The settings of a second-strategy row, with the targets of its set, as a configuration saved
// from it runs them.
template <class Row>
records::KestravelParams params_of(const Row& row, std::vector<records::TakeProfitStep> targets) {
  records::KestravelParams k;
  k.sma_period = row.sma_period;
  k.line_type = row.line_type;
  k.band_pct = row.band_pct;
  k.sides = row.sides;
  k.stop_pct = row.stop_pct;
  k.targets = std::move(targets);
  k.candle_type = row.candle_type;
  k.first_entry = row.first_entry;
  return k;
}

// The figures both strategies' rows and reports have, from a run's searched part.
template <class Run, class Row>
void put_shared_results(const Run& run, const Account& a, Row& row) {
  const Figures& f = run.in;
  row.net_profit = f.net();
  row.total_return_pct = return_pct(f, a);
  row.closed_trades = f.trades;
  row.win_rate_pct = f.win_rate_pct();
  row.profit_factor = f.profit_factor();
  row.max_drawdown_pct = f.drawdown_pct;
  row.recovery_factor = recovery(f, a);
  row.liquidated = f.liquidated;
  row.liq_ts_ms = f.liquidated ? run.liq_ts_ms : std::nullopt;
  row.min_liq_dist_pct = run.min_liq_dist_pct;
}

// A run's figures over the searched part into a sweep row or a report's row: the same numbers
// either way. `min_trade_days` is the sweep's limit on a trade's length (0: none).
template <class Row>
void put_grid_results(const GridRun& run, const Account& a, double min_trade_days, Row& row) {
  constexpr double day = 86'400'000.0;
  const Figures& f = run.in;
  put_shared_results(run, a, row);
  const double longest = static_cast<double>(f.longest_ms) / day;
  row.max_trade_days = longest;
  row.trades_filter_passed = min_trade_days <= 0 || longest <= min_trade_days ? 1 : 0;
  row.open_trade_days = run.open_at_end ? static_cast<double>(run.open_at_end->end_ms - run.open_at_end->entry_ms) / day : 0.0;
  row.open_trade_pnl_pct = run.open_at_end ? run.open_at_end->result / a.margin * 100 : 0.0;
  row.margin_skips = run.margin_skips;
  row.grid_cut = run.grid_cut;
  row.lot_skips = run.lot_skips;
  row.lot_cut = run.lot_cut;
}

template <class Row>
void put_kestravel_results(const KestravelRun& run, const Account& a, Row& row) {
  put_shared_results(run, a, row);
  row.margin_skips = run.margin_skips;
  row.lot_skips = run.lot_skips;
  row.targets_cut = run.targets_cut;
}

// The holdout's figures of a run that went on into it.
template <class Run, class Row>
void put_holdout(const Run& run, const Account& a, Row& row) {
  row.oos_return_pct = return_pct(run.out, a);
  row.oos_net_profit = run.out.net();
  row.oos_closed_trades = run.out.trades;
  row.oos_max_drawdown_pct = run.out.drawdown_pct;
  row.oos_liquidated = run.out.liquidated;
}

}  // namespace zorvan::test::backtest
