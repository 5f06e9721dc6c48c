/*
 * Expands a sweep request into its combinations of settings, runs each kept one through the
 * backtest model, and answers queries over the resulting rows one page at a time. A plan turns the
 * request's ranges into lists of values and records the size of each list, and a combination
 * number is split into one index per list. Making the settings and filling in the figures are
 * separate steps, and the second must get rows made from the same request. Every row is run over
 * the searched part; the best ones by net profit then go into the holdout. Apart from sweeps, a
 * calculator measures how deep the price falls after an entry before it reaches a take, and
 * derives a grid from that.
 */
#include "tests/support/stand_ins/sweep_rows.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "engine/grid.h"
#include "engine/grid_filter.h"
#include "engine/sweep.h"
#include "tests/support/stand_ins/backtest_model.h"
#include "tests/support/stand_ins/market_walk.h"

namespace zorvan::test {

namespace {

using records::KestravelRowView;
using records::KestravelSweepRequest;
using records::SweepRequest;
using records::SweepRowView;

// Saturates at the largest 64-bit value instead of wrapping, so an enormous sweep still counts as
// enormous. Zero is tested first, which also keeps the division below from dividing by zero.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > std::numeric_limits<std::uint64_t>::max() / b) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// A mixed-radix counter over the sweep's dimensions, the last one turning fastest.
struct Dims {
  // The order of the sizes is a contract: whoever reads the digits must take them in the order in
  // which the plan pushed the sizes.
  std::vector<std::uint64_t> sizes;
  // With no dimensions the product is 1, a single combination. One empty dimension makes it 0, and
  // then no combination is kept, so digits() is not reached with a size of 0 to divide by.
  std::uint64_t total() const {
    std::uint64_t n = 1;
    for (auto s : sizes) n = sat_mul(n, s);
    return n;
  }
  // Peels the digits off from the last dimension backwards. With sizes {2, 3}, c = 4 gives 4 % 3 =
  // 1 for the last digit and 4 / 3 = 1 for the first, so {1, 1}.
  std::vector<std::uint64_t> digits(std::uint64_t c) const {
    std::vector<std::uint64_t> d(sizes.size());
    for (std::size_t i = sizes.size(); i-- > 0;) {
      d[i] = c % sizes[i];
      c /= sizes[i];
    }
    return d;
  }
};

// The combinations a sweep keeps: all of them, or kSweepRowLimit spread evenly over them.
std::vector<std::uint64_t> kept_combinations(std::uint64_t total) {
  std::vector<std::uint64_t> out;
  if (total == 0) return out;
  const std::uint64_t n = std::min<std::uint64_t>(total, kSweepRowLimit);
  out.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    // The 128-bit product keeps j * total from overflowing when total is near the 64-bit limit.
    // With 10 combinations and room for 4 this picks 0, 2, 5 and 7; when all fit, n equals total
    // and the formula gives j itself. The numbers come out ascending and distinct because total is
    // at least n.
    out.push_back(static_cast<std::uint64_t>(static_cast<unsigned __int128>(j) * total / n));
  }
  return out;
}

// Range values are doubles, so a period that comes as 13.9999 has to be rounded to 14, where a
// plain cast would give 13. Zero and negative values become 0, since the result is unsigned.
std::uint64_t as_count(double v) { return v <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(v)); }

// The window of a sweep: its searched part, and the holdout after it.
backtest::Window window_of(std::int64_t from_ms, std::int64_t to_ms, double oos_pct) {
  return {from_ms, insample_end_ms(from_ms, to_ms, oos_pct), to_ms};
}

// When the boundary lies at the end of the window there is nothing after it to check, and the
// second pass is skipped.
bool has_holdout(const backtest::Window& w) { return w.insample_to_ms < w.to_ms; }

// The searched part and the holdout each as a window of its own, all of it walked, as a report
// over it has it.
backtest::Window searched_of(const backtest::Window& w) { return {w.from_ms, w.insample_to_ms, w.insample_to_ms}; }
// Setting the boundary equal to the end leaves these windows without a holdout of their own. A
// window 0..100 with its boundary at 75 splits into 0..75 and 75..100.
backtest::Window holdout_of(const backtest::Window& w) { return {w.insample_to_ms, w.to_ms, w.to_ms}; }

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs body(0) .. body(n - 1) on a few threads: the runs of a sweep's rows are independent of
// each other, and a wide sweep holds thousands of them.
void in_parallel(std::size_t n, const std::function<void(std::size_t)>& body) {
  // hardware_concurrency() may return 0 when the count is unknown; the clamp then still leaves one
  // thread.
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  // The slice is n divided by the threads, rounded up, but at least 256, so small jobs start no
  // thread at all. For n = 1000 and 4 threads it is 256, which gives the caller 0..255 and three
  // workers the rest.
  const std::size_t per = std::max<std::size_t>(256, (n + threads - 1) / threads);
  std::vector<std::thread> workers;
  for (std::size_t from = per; from < n; from += per) {
    // `from` is captured by value because the loop goes on changing it; the other names can be
    // references, as the join below comes before they go out of scope. The body must write only to
    // what belongs to its own index, and must not throw, since an exception leaving a thread ends
    // the process.
    workers.emplace_back([&, from] {
      for (std::size_t i = from; i < std::min(n, from + per); ++i) body(i);
    });
  }
  // The calling thread does the first slice itself, then waits, so every result is written when
  // this function returns.
  for (std::size_t i = 0; i < std::min(n, per); ++i) body(i);
  for (auto& w : workers) w.join();
}

// The best rows of a sweep, by net profit, get the holdout check.
constexpr std::size_t kHoldoutChecked = 50;

template <class Row>
std::vector<std::size_t> best_rows(const std::vector<Row>& rows) {
  // Indices are sorted rather than rows, so the rows stay in the order tried. Equal profits keep
  // that order too: {5, 9, 5} gives {1, 0, 2}.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return rows[x].net_profit > rows[y].net_profit; });
  // The minimum only lets the list shrink; growing it would add index 0 again and again.
  order.resize(std::min(order.size(), kHoldoutChecked));
  return order;
}

std::int64_t bar_ms(records::Timeframe tf) {
  // Indexed by the numeric value of the timeframe, so the entries must follow the enum's order,
  // and a new timeframe needs its entry here.
  static constexpr std::int64_t minutes[] = {1, 3, 5, 15, 30, 60, 120, 240, 1440};
  return minutes[static_cast<std::size_t>(tf)] * 60'000;
}

// The parameters of an entry filter in the order of its fields (its `above` flag left out).
std::vector<double> filter_values(const records::EntryFilter& f) {
  // The order within each list has to match the names that cond_axes_named_ranges gives for the
  // same kind, because zorvan_field finds a parameter's place by counting those names. The last
  // branch serves the one kind not named above it.
  return std::visit(
      [](const auto& c) -> std::vector<double> {
        using T = std::decay_t<decltype(c)>;
        auto d = [](auto v) { return static_cast<double>(v); };
        if constexpr (std::is_same_v<T, records::RsiFilter>) {
          return {d(c.period), c.entry_below};
        } else if constexpr (std::is_same_v<T, records::MacdFilter>) {
          return {d(c.fast), d(c.slow), d(c.signal), c.hist_below_pct};
        } else if constexpr (std::is_same_v<T, records::StochFilter>) {
          return {d(c.k_period), d(c.smooth), c.entry_below};
        } else if constexpr (std::is_same_v<T, records::SmaFilter>) {
          return {d(c.period)};
        } else if constexpr (std::is_same_v<T, records::RocFilter>) {
          return {d(c.period), c.entry_below};
        } else if constexpr (std::is_same_v<T, records::AtrPctFilter>) {
          return {d(c.period), c.entry_below};
        } else if constexpr (std::is_same_v<T, records::DumpFilter>) {
          return {c.drop_pct};
        } else if constexpr (std::is_same_v<T, records::TurtleFilter>) {
          return {d(c.period), c.inner_amp};
        } else {
          return {d(c.period), c.threshold};
        }
      },
      f.cond);
}

// k counts from 1, as in the e{n}_p{k} names. For a MACD filter k = 4 is hist_below_pct, and k = 5
// gives no value.
std::optional<double> filter_param(const records::EntryFilter& f, std::size_t k) {
  const auto values = filter_values(f);
  if (k < 1 || k > values.size()) return std::nullopt;
  return values[k - 1];
}

// ---- the main strategy

records::FilterCond filter_cond(const records::CondAxes& axes, const std::vector<double>& v) {
  // Counts are rounded through as_count, while levels are taken as they are. at() throws if a
  // condition got fewer values than its kind needs.
  auto n = [&](std::size_t i) { return as_count(v.at(i)); };
  // The counterpart of filter_values: the values arrive in the same field order and become a
  // filter. The `above` flag is not swept, so it is copied from the axes.
  return std::visit(
      [&](const auto& a) -> records::FilterCond {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, records::RsiAxes>) {
          return records::RsiFilter{n(0), v.at(1)};
        } else if constexpr (std::is_same_v<T, records::MacdAxes>) {
          return records::MacdFilter{n(0), n(1), n(2), v.at(3)};
        } else if constexpr (std::is_same_v<T, records::StochAxes>) {
          return records::StochFilter{n(0), n(1), v.at(2)};
        } else if constexpr (std::is_same_v<T, records::SmaAxes>) {
          return records::SmaFilter{n(0)};
        } else if constexpr (std::is_same_v<T, records::RocAxes>) {
          return records::RocFilter{n(0), v.at(1)};
        } else if constexpr (std::is_same_v<T, records::AtrPctAxes>) {
          return records::AtrPctFilter{n(0), v.at(1), a.above};
        } else if constexpr (std::is_same_v<T, records::DumpAxes>) {
          return records::DumpFilter{v.at(0)};
        } else if constexpr (std::is_same_v<T, records::TurtleAxes>) {
          return records::TurtleFilter{n(0), v.at(1)};
        } else {
          return records::AdxFilter{n(0), v.at(1), a.above};
        }
      },
      axes);
}

// The swept entry conditions: the request's own, or the one RSI condition of the flat axes.
std::vector<records::FilterAxes> entry_conditions(const records::ZorvanAxes& axes) {
  std::vector<records::FilterAxes> out;
  // An entry list that is present but empty yields no conditions and so no dimensions, which
  // differs from a list that is absent and stands for the flat RSI axes.
  if (axes.entry) {
    for (std::size_t i = 0; i < axes.entry->size(); ++i) out.push_back((*axes.entry)[i]);
  } else {
    out.push_back(records::FilterAxes{records::RsiAxes{axes.rsi_period, axes.rsi_entry}, records::kOwnIntervalMask});
  }
  return out;
}

struct ZorvanPlan {
  std::vector<records::FilterAxes> conditions;
  // Indexed first by condition and then by that condition's parameter; the timeframes beside it
  // have the same outer index.
  std::vector<std::vector<engine::RangeValues>> condition_values;
  std::vector<std::vector<records::OptionalTimeframe>> condition_tfs;
  // Only one of the two coefficient ranges is held in coef, the one that belongs to the request's
  // grid shape.
  engine::RangeValues tp, activation, distance, orders, coverage, multiplier, coef;
  Dims dims;
};

// The pushes onto dims.sizes define the digit order that zorvan_params_of reads back, so a
// dimension added, dropped or moved here must change there as well.
ZorvanPlan plan_of(const SweepRequest& r) {
  ZorvanPlan p;
  const auto& a = r.axes;
  p.conditions = entry_conditions(a);
  for (const auto& c : p.conditions) {
    auto& values = p.condition_values.emplace_back();
    // A condition adds one dimension for each parameter and then one for its timeframes. An RSI
    // condition with 3 periods, 4 levels and 2 timeframes pushes 3, 4, 2 and contributes 24
    // combinations.
    for (const auto& named : engine::cond_axes_named_ranges(c)) {
      values.push_back(engine::param_range_values(named.range));
      p.dims.sizes.push_back(values.back().size());
    }
    auto& tfs = p.condition_tfs.emplace_back();
    for (auto tf : records::tfs_iter(c.tfs)) tfs.push_back(tf);
    p.dims.sizes.push_back(tfs.size());
  }
  // The takes are listed in every exit mode, but they count as a dimension only in the fixed one;
  // a trailing row just shows the first of them.
  p.tp = engine::param_range_values(a.tp_pct);
  p.activation = engine::param_range_values(a.trail_activation_pct);
  p.distance = engine::param_range_values(a.trail_distance_pct);
  if (a.exit_mode == records::ExitMode::Fixed) {
    p.dims.sizes.push_back(p.tp.size());
  } else {
    p.dims.sizes.push_back(p.activation.size());
    // A linked distance follows the activation, so a dimension for it would only repeat the same
    // settings under several numbers.
    if (!a.trail_linked) p.dims.sizes.push_back(p.distance.size());
  }
  p.orders = engine::param_range_values(a.orders);
  p.coverage = engine::param_range_values(a.coverage_pct);
  p.multiplier = engine::param_range_values(a.multiplier_pct);
  p.coef = engine::param_range_values(a.grid_shape == records::GridShape::Power ? a.power_coef : a.log_coef);
  // These four come last whatever the exit mode, which makes the coefficient the fastest-turning
  // dimension.
  for (const auto* axis : {&p.orders, &p.coverage, &p.multiplier, &p.coef}) p.dims.sizes.push_back(axis->size());
  return p;
}

// Builds one row from the digits of one combination. k walks through the digits in step with the
// pushes in plan_of, and each read moves it on by one, so a branch must use up exactly as many
// digits as the plan pushed for it.
SweepRowView zorvan_params_of(const SweepRequest& r, const ZorvanPlan& p, const std::vector<std::uint64_t>& d) {
  const auto& a = r.axes;
  SweepRowView row;
  std::size_t k = 0;
  records::EntryFilters entry;
  for (std::size_t i = 0; i < p.conditions.size(); ++i) {
    std::vector<double> values;
    for (const auto& axis : p.condition_values[i]) values.push_back(axis[d[k++]]);
    const records::OptionalTimeframe tf = p.condition_tfs[i][d[k++]];
    records::EntryFilter f{filter_cond(p.conditions[i].cond, values), tf};
    // The flat RSI fields show the first RSI condition; once the period is set, a later one leaves
    // them alone. The pointer looks into f, so this has to happen before f is moved into the
    // table.
    if (const auto* rsi = std::get_if<records::RsiFilter>(&f.cond); rsi && row.rsi_period == 0) {
      row.rsi_period = static_cast<std::uint32_t>(rsi->period);
      row.rsi_entry = rsi->entry_below;
    }
    records::entry_table_insert(entry, std::move(f));
  }
  // Rows of a sweep over the flat axes carry no entry table, only the flat RSI fields. Names such
  // as e1_p1 therefore find no value in them.
  if (a.entry) row.entry = std::move(entry);
  row.exit_mode = a.exit_mode;
  row.exit_base = a.exit_base;
  if (a.exit_mode == records::ExitMode::Fixed) {
    row.tp_pct = p.tp[d[k++]];
  } else {
    // Trailing rows use no digit for the take, as the plan gave it no dimension. They show the
    // first listed value, or 0 when the list is empty.
    row.tp_pct = p.tp.empty() ? 0 : p.tp[0];
    row.trail_activation_pct = p.activation[d[k++]];
    // Linked, the stop keeps the distance at which it was armed.
    row.trail_distance_pct = a.trail_linked ? row.trail_activation_pct : p.distance[d[k++]];
  }
  row.orders = engine::grid_orders_from_value(p.orders[d[k++]]);
  row.coverage_pct = p.coverage[d[k++]];
  row.multiplier_pct = p.multiplier[d[k++]];
  row.grid_shape = a.grid_shape;
  // Read before the shape is looked at, since both shapes take their coefficient from the same
  // digit.
  const double coef = p.coef[d[k++]];
  if (a.grid_shape == records::GridShape::Power) {
    row.power_coef = coef;
  } else {
    row.log_coef = coef;
  }
  row.adx_period = r.adx_period;
  row.adx_threshold = r.adx_threshold;
  return row;
}

// Puts usable figures in place of unusable ones: a margin of zero or less becomes 1000, a leverage
// below 1 becomes 1, and a request without its own mmr gets the model's table.
backtest::Account account_of(const SweepRequest& r) {
  backtest::Account a;
  a.margin = r.margin > 0 ? r.margin : 1000;
  a.leverage = std::max(1.0, r.leverage);
  a.deposit = r.deposit;
  a.reinvest = r.reinvest;
  a.reinvest_pct = r.reinvest_pct;
  a.lot = r.lot;
  a.mmr = r.mmr.value_or(backtest::mmr_table());
  return a;
}

// ---- the second strategy

struct KestravelPlan {
  engine::RangeValues sma, band, stop;
  std::vector<records::Sides> sides;
  std::vector<records::CandleType> candles;
  std::vector<records::LineType> lines;
  std::vector<std::vector<records::TakeProfitStep>> targets;
  Dims dims;
};

// Expands the second strategy's axes. Its dimensions are fixed in number, so the digits can be
// read by position, with the target sets turning fastest.
KestravelPlan plan_of(const KestravelSweepRequest& r) {
  KestravelPlan p;
  const auto& a = r.axes;
  p.sma = engine::param_range_values(a.sma_period);
  p.band = engine::param_range_values(a.band_pct);
  p.stop = engine::param_range_values(a.stop_pct);
  // An axis left empty gets one default value. With a size of 0 it would bring the whole product
  // to 0 and the sweep would have no rows.
  p.sides = a.sides.empty() ? std::vector{records::Sides::Both} : a.sides;
  p.candles = a.candle_types.empty() ? std::vector{records::CandleType::Japanese} : a.candle_types;
  p.lines = a.line_types.empty() ? std::vector{records::LineType::Sma} : a.line_types;
  p.targets = kestravel_target_sets(r);
  p.dims.sizes = {p.lines.size(), p.candles.size(), p.sides.size(), p.sma.size(),
                  p.band.size(),  p.stop.size(),    p.targets.size()};
  return p;
}

// Margin, leverage and mmr fall back as for the main strategy; the reinvest settings keep the
// account's own defaults.
backtest::Account account_of(const KestravelSweepRequest& r) {
  backtest::Account a;
  a.margin = r.margin > 0 ? r.margin : 1000;
  a.leverage = std::max(1.0, r.leverage);
  a.deposit = r.deposit;
  a.lot = r.lot;
  a.mmr = r.mmr.value_or(backtest::mmr_table());
  return a;
}

// ---- paging

std::optional<double> bound(std::string_view text) {
  // An empty side of a range is an open one: in field::30 there is no minimum and the maximum is
  // 30. Text that is not a number makes stod throw.
  if (text.empty()) return std::nullopt;
  return std::stod(std::string(text));
}

template <class T>
std::optional<double> num(const std::optional<T>& v) {
  // Turning flags and counts into doubles lets one comparison serve every column; a true flag
  // sorts and filters as 1.
  return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
}

// Empty axes of one kind, for the names of its parameters.
records::FilterAxes sample_axes(records::CondKind kind) {
  // Only the names of the ranges are read from the result, so their default contents do not
  // matter.
  records::CondAxes axes;
  switch (kind) {
    case records::CondKind::rsi: axes = records::RsiAxes{}; break;
    case records::CondKind::macd: axes = records::MacdAxes{}; break;
    case records::CondKind::stoch: axes = records::StochAxes{}; break;
    case records::CondKind::sma: axes = records::SmaAxes{}; break;
    case records::CondKind::roc: axes = records::RocAxes{}; break;
    case records::CondKind::atr_pct: axes = records::AtrPctAxes{}; break;
    case records::CondKind::dump: axes = records::DumpAxes{}; break;
    case records::CondKind::turtle: axes = records::TurtleAxes{}; break;
    case records::CondKind::adx: axes = records::AdxAxes{}; break;
  }
  return records::FilterAxes{axes, records::kOwnIntervalMask};
}

// The flat names of the entry parameters (rsi_period, sma_period, ...) and their kinds.
const std::map<std::string, records::CondKind, std::less<>>& flat_entry_kinds() {
  // Built on the first call and kept, so the reference handed out stays valid. emplace does not
  // overwrite: if two kinds shared a name, the one earlier in the enum would keep it.
  static const std::map<std::string, records::CondKind, std::less<>> kinds = [] {
    std::map<std::string, records::CondKind, std::less<>> m;
    for (std::size_t i = 0; i < records::kCondKindCount; ++i) {
      const auto kind = static_cast<records::CondKind>(i);
      for (const auto& named : engine::cond_axes_named_ranges(sample_axes(kind))) m.emplace(std::string(named.name), kind);
    }
    return m;
  }();
  return kinds;
}

// A row's value under a sort or filter name: a row key, a flat entry-parameter name (the first
// condition of its kind) or e{n}_p{k} (the k-th parameter of the n-th condition).
std::optional<double> zorvan_field(const SweepRowView& r, std::string_view key) {
  // The transparent comparison lets find() take a string_view without building a string. This
  // table is asked first, so rsi_period is answered from the row's flat field even when the row
  // has an entry table.
  static const std::map<std::string, std::function<std::optional<double>(const SweepRowView&)>, std::less<>> fields{
      {"rsi_period", [](const SweepRowView& x) { return std::optional<double>(x.rsi_period); }},
      {"rsi_entry", [](const SweepRowView& x) { return std::optional<double>(x.rsi_entry); }},
      {"tp_pct", [](const SweepRowView& x) { return std::optional<double>(x.tp_pct); }},
      {"trail_activation_pct", [](const SweepRowView& x) { return std::optional<double>(x.trail_activation_pct); }},
      {"trail_distance_pct", [](const SweepRowView& x) { return std::optional<double>(x.trail_distance_pct); }},
      {"orders", [](const SweepRowView& x) { return std::optional<double>(x.orders); }},
      {"coverage_pct", [](const SweepRowView& x) { return std::optional<double>(x.coverage_pct); }},
      {"multiplier_pct", [](const SweepRowView& x) { return std::optional<double>(x.multiplier_pct); }},
      {"log_coef", [](const SweepRowView& x) { return std::optional<double>(x.log_coef); }},
      {"power_coef", [](const SweepRowView& x) { return std::optional<double>(x.power_coef); }},
      {"adx_period", [](const SweepRowView& x) { return std::optional<double>(x.adx_period); }},
      {"adx_threshold", [](const SweepRowView& x) { return std::optional<double>(x.adx_threshold); }},
      {"net_profit", [](const SweepRowView& x) { return std::optional<double>(x.net_profit); }},
      {"total_return_pct", [](const SweepRowView& x) { return std::optional<double>(x.total_return_pct); }},
      {"closed_trades", [](const SweepRowView& x) { return std::optional<double>(x.closed_trades); }},
      {"trades_filter_passed", [](const SweepRowView& x) { return std::optional<double>(x.trades_filter_passed); }},
      {"win_rate_pct", [](const SweepRowView& x) { return std::optional<double>(x.win_rate_pct); }},
      {"profit_factor", [](const SweepRowView& x) { return std::optional<double>(x.profit_factor); }},
      {"max_drawdown_pct", [](const SweepRowView& x) { return std::optional<double>(x.max_drawdown_pct); }},
      {"recovery_factor", [](const SweepRowView& x) { return std::optional<double>(x.recovery_factor); }},
      {"max_trade_days", [](const SweepRowView& x) { return x.max_trade_days; }},
      {"oos_return_pct", [](const SweepRowView& x) { return x.oos_return_pct; }},
      {"oos_net_profit", [](const SweepRowView& x) { return x.oos_net_profit; }},
      {"oos_closed_trades", [](const SweepRowView& x) { return num(x.oos_closed_trades); }},
      {"oos_max_drawdown_pct", [](const SweepRowView& x) { return x.oos_max_drawdown_pct; }},
      {"open_trade_days", [](const SweepRowView& x) { return x.open_trade_days; }},
      {"open_trade_pnl_pct", [](const SweepRowView& x) { return x.open_trade_pnl_pct; }},
      {"liquidated", [](const SweepRowView& x) { return num(x.liquidated); }},
      {"liq_ts_ms", [](const SweepRowView& x) { return num(x.liq_ts_ms); }},
      {"min_liq_dist_pct", [](const SweepRowView& x) { return x.min_liq_dist_pct; }},
      {"oos_liquidated", [](const SweepRowView& x) { return num(x.oos_liquidated); }},
      {"margin_skips", [](const SweepRowView& x) { return num(x.margin_skips); }},
      {"grid_cut", [](const SweepRowView& x) { return num(x.grid_cut); }},
      {"lot_skips", [](const SweepRowView& x) { return num(x.lot_skips); }},
      {"lot_cut", [](const SweepRowView& x) { return num(x.lot_cut); }},
  };
  if (auto it = fields.find(key); it != fields.end()) return it->second(r);
  if (!r.entry) return std::nullopt;
  const auto& entry = *r.entry;
  if (key.size() > 3 && key[0] == 'e') {
    const auto underscore = key.find('_');
    if (underscore != std::string_view::npos && key.substr(underscore + 1, 1) == "p") {
      // For e2_p1 the digits between the 'e' and the underscore give n = 2 and those after the 'p'
      // give k = 1. atoi returns 0 for text that is not a number, and the check that both are at
      // least 1 then turns it away.
      const auto n = static_cast<std::size_t>(std::atoi(std::string(key.substr(1, underscore - 1)).c_str()));
      const auto k = static_cast<std::size_t>(std::atoi(std::string(key.substr(underscore + 2)).c_str()));
      if (n >= 1 && n <= entry.size() && k >= 1) return filter_param(entry[n - 1], k);
    }
  }
  if (auto kind = flat_entry_kinds().find(key); kind != flat_entry_kinds().end()) {
    // The parameter's place among its kind's names, in field order.
    std::size_t k = 0;
    // The count stops at the matching name, so the third name of a kind gives k = 3. A match is
    // certain, because the map was filled from these same lists.
    for (const auto& named : engine::cond_axes_named_ranges(sample_axes(kind->second))) {
      ++k;
      if (named.name == key) break;
    }
    // When several conditions are of the same kind the first one answers; the others can be
    // reached through e{n}_p{k}. Without a condition of that kind the row has no value.
    for (std::size_t i = 0; i < entry.size(); ++i) {
      if (entry[i].kind() == kind->second) return filter_param(entry[i], k);
    }
  }
  return std::nullopt;
}

// This strategy has its own short sort names. Any other name, including the query's default
// net_profit, sorts by total return.
std::optional<double> kestravel_field(const KestravelRowView& r, std::string_view sort) {
  if (sort == "profit") return r.total_return_pct;
  if (sort == "trades") return r.closed_trades;
  if (sort == "win_rate") return r.win_rate_pct;
  if (sort == "drawdown") return r.max_drawdown_pct;
  if (sort == "profit_factor") return r.profit_factor;
  if (sort == "liq_dist") return r.min_liq_dist_pct;
  if (sort == "margin") return num(r.margin_skips);
  if (sort == "lot") return num(r.lot_skips);
  return r.total_return_pct;
}

// Filters, sorts (missing values last, ties in the order tried) and cuts one page.
template <class Row, class Field, class Keep>
std::pair<std::vector<Row>, std::int64_t> page_of(const std::vector<Row>& rows, std::size_t computed,
                                                  const records::RowsQuery& q, Field field, Keep keep) {
  // Pointers into the caller's rows are filtered and sorted, and only the rows of the page asked
  // for are copied.
  std::vector<const Row*> kept;
  // Rows from `computed` on hold settings but no figures yet, so a page taken during a running
  // sweep leaves them out.
  for (std::size_t i = 0; i < std::min(computed, rows.size()); ++i) {
    const Row& r = rows[i];
    // Written as a negation so that a profit that is not a number is dropped as well.
    if (q.only_profitable && !(r.net_profit > 0)) continue;
    if (static_cast<std::int64_t>(r.closed_trades) < q.min_trades) continue;
    if (!keep(r)) continue;
    kept.push_back(&r);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](const Row* x, const Row* y) {
    const auto a = field(*x, q.sort);
    const auto b = field(*y, q.sort);
    // A row with a value goes before one without, in both directions, which is why this test comes
    // before desc is looked at. Two rows without a value compare as equal, and the stable sort
    // leaves them in the order tried.
    if (!a || !b) return a.has_value() && !b.has_value();
    return q.desc ? *a > *b : *a < *b;
  });
  std::vector<Row> out;
  // A negative offset counts as 0, and a limit of zero or less as 100. With 250 rows kept, offset
  // 200 and limit 100 give the last 50; an offset past the end gives an empty page.
  const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, q.offset));
  const auto limit = static_cast<std::size_t>(q.limit > 0 ? q.limit : 100);
  for (std::size_t i = from; i < kept.size() && out.size() < limit; ++i) out.push_back(*kept[i]);
  // The count is that of all rows that passed the filters, not of the page, so a client can tell
  // how many pages there are.
  return {std::move(out), static_cast<std::int64_t>(kept.size())};
}

// How many combinations the sweep form counts for a calculation's axes once it takes them over:
// the steps it gives each of them, the power grid and the fixed take it sets, the calculation's
// entry filters pinned (one combination) and its own minimum gap between orders.
std::uint64_t handed_over_combinations(const records::AxesWindow& w) {
  constexpr double kFormMinGapPct = 0.001;
  records::ZorvanAxes axes;
  axes.coverage_pct = {w.coverage.first, w.coverage.second, 5};
  axes.orders = {static_cast<double>(w.orders.first), static_cast<double>(w.orders.second), 1};
  axes.multiplier_pct = {w.multiplier.first, w.multiplier.second, 5};
  axes.power_coef = {w.power.first, w.power.second, 0.1};
  axes.tp_pct = {w.tp.first, w.tp.second, 0.1};
  axes.grid_shape = records::GridShape::Power;
  axes.exit_mode = records::ExitMode::Fixed;
  // Present but empty, which is not the same as unset: entry_conditions reads an unset entry as
  // the flat RSI axes.
  axes.entry = records::EntryAxes{};
  return engine::count_sweep_combinations(axes, kFormMinGapPct).kept;
}

}  // namespace

// Returns the value still percent-escaped, so that a caller can split it at separators before
// decoding. The first match wins; "key=" gives an empty string, while a key without '=' is passed
// over.
std::optional<std::string> target_query_param(std::string_view target, std::string_view key) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    // On the last pair amp is npos, and substr then takes everything that is left.
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::string percent_decoded(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A '%' without two hexadecimal digits after it stands for itself.
    if (v[i] == '%' && i + 2 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(v[i + 2]))) {
      // The two digits are read as one byte, so %2C becomes a comma. A '+' is not treated as a
      // space.
      out += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
      // Steps over the digits just used, so decoded text is not decoded again: %2541 becomes %41
      // and not A.
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Counts the full product, before the row limit thins it out and before the minimum gap rejects
// grids, so it can be larger than the number of rows. It saturates at the 64-bit maximum.
std::uint64_t zorvan_combinations(const SweepRequest& request) { return plan_of(request).dims.total(); }

std::uint64_t kestravel_combinations(const KestravelSweepRequest& request) { return plan_of(request).dims.total(); }

std::vector<SweepRowView> zorvan_sweep_settings(const SweepRequest& request) {
  const ZorvanPlan plan = plan_of(request);
  std::vector<SweepRowView> rows;
  // The kept numbers ascend, and this is the order tried that later sorting falls back on for
  // ties.
  for (std::uint64_t c : kept_combinations(plan.dims.total())) {
    SweepRowView row = zorvan_params_of(request, plan, plan.dims.digits(c));
    // Grids whose nearest orders lie closer than the request's minimum gap are not tried.
    if (request.min_gap_pct > 0) {
      const double coef = row.grid_shape == records::GridShape::Power ? row.power_coef : row.log_coef;
      // The cast between the two shape enums relies on their values being the same. The check runs
      // after the thinning, so rejected grids are not replaced and a sweep may return fewer rows
      // than its limit.
      if (!engine::grid_passes_min_gap(engine::grid_level_depths(row.orders, row.coverage_pct, static_cast<engine::GridShape>(row.grid_shape), coef),
                                       request.min_gap_pct)) {
        continue;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fills in the figures of rows made by zorvan_sweep_settings for the same request. The work has
// two passes, and the second depends on the net profits the first one wrote.
void zorvan_sweep_results(const SweepRequest& request, std::vector<SweepRowView>& rows) {
  if (rows.empty()) return;
  const backtest::Window w = window_of(request.from_ms, request.to_ms, request.oos_pct);
  // This market covers the searched part alone; the holdout gets a market of its own further down.
  const backtest::Market market(request.symbol, request.interval, searched_of(w), now_ms());
  backtest::EntrySignals signals(market);
  const backtest::Account account = account_of(request);
  // Every row's entry verdicts first, each filter's once; then the runs, which only read them.
  std::vector<records::ZorvanParams> params(rows.size());
  std::vector<std::vector<const std::vector<std::uint8_t>*>> conditions(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    params[i] = rows[i];  // a row view is its settings and its figures
    // The lists hold pointers to verdicts kept by `signals`, which therefore has to outlive the
    // runs. They are gathered on one thread before any worker starts.
    conditions[i] = signals.of_config(params[i]);
  }
  // Each run writes only to its own row and takes its settings from the separate copy in params,
  // so the runs need no lock.
  in_parallel(rows.size(), [&](std::size_t i) {
    backtest::put_grid_results(backtest::run_grid(market, conditions[i], params[i], account, {}), account,
                               request.min_trade_days, rows[i]);
  });
  // Without a holdout the rows keep their holdout fields as they were.
  if (!has_holdout(w)) return;
  // The best rows go on into the holdout, walked as a report over it walks it (its own steps, its
  // own warm-up, from the starting capital), with the trade open at the boundary carried over.
  const backtest::Market fresh(request.symbol, request.interval, holdout_of(w), now_ms());
  backtest::EntrySignals fresh_signals(fresh);
  const auto best = best_rows(rows);
  std::vector<std::vector<const std::vector<std::uint8_t>*>> fresh_conditions;
  // fresh_conditions follows the order of `best`, while conditions and params follow the order of
  // the rows. Hence the two indices below, k for the first and i for the others.
  for (std::size_t i : best) fresh_conditions.push_back(fresh_signals.of_config(params[i]));
  in_parallel(best.size(), [&](std::size_t k) {
    const std::size_t i = best[k];
    // The searched part is run again from its start, because the trade open at the boundary is
    // needed to go on into the holdout. Only the holdout figures are put into the row this time.
    backtest::put_holdout(backtest::run_grid(market, conditions[i], params[i], account, {}, &fresh, &fresh_conditions[k]),
                          account, rows[i]);
  });
}

std::vector<SweepRowView> zorvan_sweep_rows(const SweepRequest& request) {
  auto rows = zorvan_sweep_settings(request);
  zorvan_sweep_results(request, rows);
  return rows;
}

std::vector<std::vector<records::TakeProfitStep>> kestravel_target_sets(const KestravelSweepRequest& request) {
  // One empty set stands for no targets. It gives the plan a dimension of size 1 and makes
  // target_set 0 a valid index.
  if (request.axes.target_sets.empty()) return {{}};
  return request.axes.target_sets;
}

std::vector<KestravelRowView> kestravel_sweep_settings(const KestravelSweepRequest& request) {
  const KestravelPlan plan = plan_of(request);
  std::vector<KestravelRowView> rows;
  for (std::uint64_t c : kept_combinations(plan.dims.total())) {
    // The positions match the order of dims.sizes in plan_of: line, candle, sides, period, band,
    // stop, target set.
    const auto d = plan.dims.digits(c);
    KestravelRowView row;
    row.line_type = plan.lines[d[0]];
    row.candle_type = plan.candles[d[1]];
    row.sides = plan.sides[d[2]];
    row.sma_period = static_cast<std::uint32_t>(as_count(plan.sma[d[3]]));
    row.band_pct = plan.band[d[4]];
    row.stop_pct = plan.stop[d[5]];
    // The row stores only the index of its target set; the results and the page look the steps up
    // in the same list, so its order must not change between them.
    row.target_set = static_cast<std::uint32_t>(d[6]);
    row.first_entry = request.axes.first_entry;
    rows.push_back(std::move(row));
  }
  return rows;
}

void kestravel_sweep_results(const KestravelSweepRequest& request, std::vector<KestravelRowView>& rows) {
  if (rows.empty()) return;
  const auto targets = kestravel_target_sets(request);
  const backtest::Window w = window_of(request.from_ms, request.to_ms, request.oos_pct);
  const backtest::Market market(request.symbol, request.interval, searched_of(w), now_ms());
  backtest::LineStates lines(market);
  const backtest::Account account = account_of(request);
  std::vector<records::KestravelParams> params(rows.size());
  std::vector<const std::vector<std::int8_t>*> line(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // at() throws if a row names a target set this request does not have, as would happen with
    // rows made from another request.
    params[i] = backtest::params_of(rows[i], targets.at(rows[i].target_set));
    // Keeps the address of a line owned by `lines`. All lines are asked for here, before the
    // threads start, and the runs only read them.
    line[i] = &lines.of(params[i]);
  }
  in_parallel(rows.size(), [&](std::size_t i) {
    backtest::put_kestravel_results(backtest::run_kestravel(market, *line[i], params[i], account, {}), account, rows[i]);
  });
  if (!has_holdout(w)) return;
  const backtest::Market fresh(request.symbol, request.interval, holdout_of(w), now_ms());
  backtest::LineStates fresh_lines(fresh);
  const auto best = best_rows(rows);
  std::vector<const std::vector<std::int8_t>*> fresh_line;
  // In the order of `best`, so it is indexed by k below, while line and params are indexed by the
  // row.
  for (std::size_t i : best) fresh_line.push_back(&fresh_lines.of(params[i]));
  in_parallel(best.size(), [&](std::size_t k) {
    const std::size_t i = best[k];
    backtest::put_holdout(backtest::run_kestravel(market, *line[i], params[i], account, {}, &fresh, fresh_line[k]),
                          account, rows[i]);
  });
}

std::vector<KestravelRowView> kestravel_sweep_rows(const KestravelSweepRequest& request) {
  auto rows = kestravel_sweep_settings(request);
  kestravel_sweep_results(request, rows);
  return rows;
}

// Follows every entry bar forward for each of five takes and records how far the price fell before
// the take was reached or the time ran out. The falls then set the coverage of a suggested grid,
// and last one of the takes is picked. A window without bars yields five refusals and picks index
// 0.
records::CalcJobResult calc_result_of(const records::CalcJobRequest& request) {
  records::CalcJobResult out;
  out.symbol = request.symbol;
  out.interval = request.interval;
  out.from_ms = request.from_ms;
  out.to_ms = request.to_ms;
  out.entry = request.entry;
  // The window's own bars of the asked timeframe, from the walk the chart and the sweeps read.
  const backtest::Market market(request.symbol, request.interval, {request.from_ms, request.to_ms, request.to_ms}, now_ms());
  const auto& all = market.bars(std::nullopt);
  // The market may hold bars from before the window. A bar belongs to the window when its close
  // less one bar's length is not earlier than from_ms.
  const std::int64_t span = bar_ms(request.interval);
  std::size_t first = 0;
  while (first < all.size() && all.close_ms[first] - span < request.from_ms) ++first;
  const std::size_t n = all.size() - first;
  out.bars = n;
  // The cap is a sixth of the window, at least one bar: 600 bars give 100.
  out.cap_bars = std::max<std::uint64_t>(1, out.bars / 6);
  // These copies start at the window's first bar, so bar j here is bar first + j in `all`; the
  // close times are still read from there.
  std::vector<double> high(all.high.begin() + static_cast<std::ptrdiff_t>(first), all.high.end());
  std::vector<double> low(all.low.begin() + static_cast<std::ptrdiff_t>(first), all.low.end());
  std::vector<double> close(all.close.begin() + static_cast<std::ptrdiff_t>(first), all.close.end());

  // Entry points: every bar, or every bar at whose close the entry filters all agree.
  std::vector<std::uint8_t> entry(n, 1);
  if (request.entry && request.entry->size() > 0) {
    backtest::EntrySignals signals(market);
    for (std::size_t f = 0; f < request.entry->size(); ++f) {
      // A filter of a longer timeframe holds as its last bar closed by then left it.
      const records::EntryFilter& filter = (*request.entry)[f];
      const auto& verdict = signals.at_close(filter);
      const auto& own = market.bars(filter.tf);
      // k counts the filter's own bars that have closed by the entry bar's close. Both series run
      // forward in time, so it only moves on and one pass is enough.
      std::size_t k = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t at = all.close_ms[first + j];
        while (k < own.size() && own.close_ms[k] <= at) ++k;
        // Uses the last closed bar and not the one still forming: a 15-minute bar closing at 10:15
        // sees the hour that closed at 10:00. Before the filter's first bar has closed there is no
        // entry.
        entry[j] = entry[j] && k > 0 && verdict[k - 1];
      }
    }
  }
  // The marks are 0 or 1, so their sum is the number of entry points.
  for (auto e : entry) out.entry_points += e;

  // Range tables over the bars: the highest high of a stretch, and where its lowest low lies.
  std::vector<std::vector<double>> hi{high};
  // Positions are stored rather than prices, because the time of the lowest low is needed too.
  // Entry j at level w describes the 2^w bars that start at j.
  std::vector<std::vector<std::uint32_t>> lo_at(1, std::vector<std::uint32_t>(n));
  for (std::size_t j = 0; j < n; ++j) lo_at[0][j] = static_cast<std::uint32_t>(j);
  // Each level joins two neighbouring stretches of the level before it. For 10 bars the levels
  // above the first have 9, 7 and 3 entries.
  for (std::size_t w = 1; (std::size_t{1} << w) <= n; ++w) {
    const std::size_t half = std::size_t{1} << (w - 1), len = n - (std::size_t{1} << w) + 1;
    auto& h = hi.emplace_back(len);
    auto& l = lo_at.emplace_back(len);
    for (std::size_t j = 0; j < len; ++j) {
      h[j] = std::max(hi[w - 1][j], hi[w - 1][j + half]);
      const auto a = lo_at[w - 1][j], b = lo_at[w - 1][j + half];
      // On equal lows the earlier bar is kept.
      l[j] = low[b] < low[a] ? b : a;
    }
  }
  auto lowest_at = [&](std::size_t a, std::size_t b) {  // over [a, b]
    // Two stretches of the largest power of two that fits cover the range, and their overlap does
    // no harm to a minimum. For bars 3 to 8, six of them, w is 2 and the stretches are 3..6 and
    // 5..8. The range must hold at least one bar.
    const std::size_t w = std::bit_width(b - a + 1) - 1;
    const auto x = lo_at[w][a], y = lo_at[w][b + 1 - (std::size_t{1} << w)];
    return low[y] < low[x] ? y : x;
  };
  auto first_reaching = [&](std::size_t from, double level) {  // the first bar from `from` whose high reaches level
    std::size_t pos = from;
    // Tries the longest stretch first and skips it when its highest high is below the level, then
    // goes on with half the length. If bar 5 of 10 is the first to reach it, the 8 bars from 0 are
    // not skipped, 0..3 are, 4..5 are not, and bar 4 is, which ends at 5.
    for (std::size_t w = hi.size(); w-- > 0;) {
      if (pos + (std::size_t{1} << w) <= n && hi[w][pos] < level) pos += std::size_t{1} << w;
    }
    return pos;  // n when none does
  };

  struct Cycle {
    double depth = 0;            // % below the entry
    std::int64_t bottom_ms = 0;  // when it was deepest
  };
  constexpr std::int64_t kDay = 86'400'000;
  // How many separate drops the cycles that reached a depth make: bottoms within a day are one.
  auto events_of = [](const std::vector<Cycle>& by_time, double depth) {
    std::uint64_t events = 0;
    // Half of the minimum is early enough for the first drop to count, and subtracting it does not
    // overflow.
    std::int64_t last = std::numeric_limits<std::int64_t>::min() / 2;
    for (const auto& c : by_time) {
      if (c.depth < depth) continue;
      if (c.bottom_ms - last >= kDay) ++events;
      // Moves on even when the drop was not counted, so a chain of close bottoms stays one event.
      // Bottoms at hours 0, 20, 40 and 70 make two events, as only the last gap reaches a day.
      last = c.bottom_ms;
    }
    return events;
  };
  auto quantile = [](const auto& sorted, double level) {
    // Picks the nearest rank, without interpolation: of 10 sorted values, level 50 takes the fifth
    // and level 99 the tenth. The list must not be empty, which both users make sure of.
    const auto k = static_cast<std::size_t>(std::ceil(level / 100 * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(sorted.size() - 1, k)];
  };

  const double margin = request.margin > 0 ? request.margin : 1000;
  const std::uint32_t orders = std::clamp<std::uint32_t>(request.max_orders, 2, 30);
  const double multiplier = 30;  // each order 30 % larger than the one before
  const double coef = 1.4;       // power shape
  const auto min_notional = market::instrument(request.symbol).min_notional;
  auto average_at = [&](double coverage, std::uint32_t filled) {
    // The position's average price (a fraction of the entry) with `filled` orders of the grid.
    const auto depths = engine::grid_level_depths(orders, coverage, engine::GridShape::power, coef);
    const double base = engine::grid_base_order_cost(margin, orders, multiplier);
    // The first order is bought at the entry, where the price counts as 1, so cost and quantity
    // are equal. With 100 there and 130 at a depth of 0.10, 230 buys 244.44 and the average is
    // 0.941.
    double cost = base, spent = base, qty = base;
    std::uint32_t k = 1;
    for (double d : depths) {
      if (k >= filled) break;
      cost *= 1 + multiplier / 100;
      spent += cost;
      qty += cost / (1 - d);
      ++k;
    }
    return spent / qty;
  };

  const double takes[] = {0.5, 0.8, 1.2, 1.8, 2.5};
  std::vector<std::vector<Cycle>> measured(std::size(takes));
  for (std::size_t t = 0; t < std::size(takes); ++t) {
    const double tp = takes[t];
    records::TakeVariant v;
    v.tp_pct = tp;
    // Each entry followed until its take or its cap; one the history ends before either is left out.
    std::vector<Cycle>& cycles = measured[t];
    std::vector<std::uint64_t> lives;
    // The last bar is no start, since nothing follows it.
    for (std::size_t j = 0; j + 1 < n; ++j) {
      if (!entry[j]) continue;
      const double price = close[j];
      // The entry is at the bar's close, so its own high is already past and the search begins at
      // the next bar. From a price of 200 a take of 0.5 % needs a high of 201.
      const std::size_t hit = first_reaching(j + 1, price * (1 + tp / 100));
      const std::size_t cap_end = j + out.cap_bars;
      std::size_t last;
      // A take reached on the very bar of the cap still counts as closed.
      if (hit < n && hit <= cap_end) {
        last = hit;
        lives.push_back(hit - j);
      } else if (cap_end < n) {
        last = cap_end;  // hung: counted with its drawdown at the cap
      } else {
        // The history ends before the outcome is known. With 600 bars and a cap of 100, an entry
        // at bar 550 counts only if its take is reached by the last bar.
        continue;
      }
      const std::size_t b = lowest_at(j + 1, last);
      // A price that never went below the entry gives a depth of 0 and not a negative one.
      cycles.push_back({std::max(0.0, (price - low[b]) / price * 100), all.close_ms[first + b]});
    }
    auto& e = v.excursions;
    e.points = cycles.size();
    e.horizon_bars = out.cap_bars;
    // Too few cycles for percentiles to mean much. The refused take is still added, so positions
    // in out.takes match those in takes.
    if (e.points < 10) {
      v.refusal = records::CalcRefusal{records::TooFewPoints{e.points}};
      out.takes.push_back(std::move(v));
      continue;
    }
    v.closed_share = static_cast<double>(lives.size()) / static_cast<double>(e.points);
    std::sort(lives.begin(), lives.end());
    // When every cycle hung there are no lives to take quantiles of, and these figures keep their
    // defaults.
    if (!lives.empty()) {
      v.median_bars = quantile(lives, 50);
      v.life = {{50, quantile(lives, 50)}, {90, quantile(lives, 90)}, {99, quantile(lives, 99)}};
      v.max_bars = lives.back();
    }
    std::vector<double> depths;
    // The depths are sorted in a list of their own, because events_of needs the cycles in the
    // order of their entries.
    for (const auto& c : cycles) depths.push_back(c.depth);
    std::sort(depths.begin(), depths.end());
    e.max_depth_pct = depths.back();
    e.percentile = {{50, quantile(depths, 50)}, {90, quantile(depths, 90)}, {99, quantile(depths, 99)}};
    // Counts only the cycles that went deeper than the given depth, whereas `reached` also counts
    // those exactly at it. A fall of exactly 5 % is in reached(5) but not in share_beyond(5).
    auto share_beyond = [&](double depth) {
      const auto deeper = depths.end() - std::upper_bound(depths.begin(), depths.end(), depth);
      return static_cast<double>(deeper) / static_cast<double>(depths.size());
    };
    auto reached = [&](double depth) {
      return static_cast<std::uint64_t>(depths.end() - std::lower_bound(depths.begin(), depths.end(), depth));
    };
    const double row_step = e.max_depth_pct > 20 ? 2 : 1;
    // Goes one step beyond the deepest fall, up to 50: a maximum of 7.3 % gives rows 1 to 9, the
    // last of them with no points.
    for (double d = row_step; d <= std::min(50.0, std::ceil(e.max_depth_pct) + row_step); d += row_step) {
      const std::uint64_t points = reached(d);
      e.depth.push_back(records::DepthShare{d, static_cast<double>(points) / static_cast<double>(e.points), points,
                                            events_of(cycles, d)});
    }
    // The grid reaches a little below the fall that 99 % of the cycles stayed above.
    records::CalcResult plan;
    // The last percentile is the 99th: 14.6 becomes round(16.6) = 17. The upper bound of 80 also
    // keeps the divisions by 1 - coverage well away from zero, even for table rows 12 points
    // deeper.
    plan.coverage_pct = std::clamp(std::round(e.percentile.back().second + 2), 3.0, 80.0);
    plan.orders = orders;
    plan.multiplier_pct = multiplier;
    plan.power_coef = coef;
    plan.tp_pct = tp;
    plan.share_beyond = share_beyond(plan.coverage_pct);
    const double bottom_avg = average_at(plan.coverage_pct, orders);
    // The price at the bottom of the grid is 1 - coverage, and it has to climb to the average plus
    // the take. An average of 0.94, coverage of 10 % and take of 0.5 % need 0.94 * 1.005 / 0.90 -
    // 1, about 4.97 %.
    plan.rebound_needed_pct = (bottom_avg * (1 + tp / 100) / (1 - plan.coverage_pct / 100) - 1) * 100;
    for (double c = std::max(1.0, plan.coverage_pct - 12); c <= plan.coverage_pct + 12; c += 4) {
      records::CoverageRow row;
      row.coverage_pct = c;
      row.share_beyond = share_beyond(c);
      row.avg_ratio = average_at(c, orders);
      row.required_rebound_pct = (row.avg_ratio * (1 + tp / 100) / (1 - c / 100) - 1) * 100;
      // The loss if the full grid is sold at the bottom. With a margin of 1000, an average of 0.85
      // and coverage of 20 % it is 1000 * (1 - 0.80 / 0.85), about 58.8.
      row.close_loss = margin * (1 - (1 - c / 100) / row.avg_ratio);
      // An ordinary cycle closes its first order at the take, less a fee on each side.
      row.cycles_to_recover = row.close_loss / (engine::grid_base_order_cost(margin, orders, multiplier) * (tp / 100 - 2 * 0.0008));
      // Marks a depth reached in fewer than five separate drops, since many cycles can share one
      // fall and make its share look better founded than it is.
      row.thin = events_of(cycles, c) < 5;
      plan.coverage_table.push_back(row);
    }
    const auto levels = engine::grid_level_depths(orders, plan.coverage_pct, engine::GridShape::power, coef);
    const double base = engine::grid_base_order_cost(margin, orders, multiplier);
    // Here spent and qty start at zero, unlike in average_at, because the first call of rung adds
    // the entry order at depth 0.
    double cost = base, spent = 0, qty = 0, depth = 0;
    // Reads cost and depth as they stand and adds to the running sums, so both must be set for the
    // next order before each call, and the orders must come from the top down.
    auto rung = [&] {
      spent += cost;
      qty += cost / (1 - depth);
      const double avg = spent / qty;
      plan.ladder.push_back(records::Rung{depth * 100, 1 - depth, cost, avg, (avg * (1 + tp / 100) / (1 - depth) - 1) * 100,
                                          spent / margin, cost >= min_notional});
    };
    rung();
    for (double d : levels) {
      cost *= 1 + multiplier / 100;
      depth = d;
      rung();
    }
    plan.axes.coverage = {std::max(1.0, plan.coverage_pct - 4), plan.coverage_pct + 4};
    plan.axes.orders = {std::max<std::uint32_t>(2, orders - 4), orders};
    plan.axes.multiplier = {15, 45};
    plan.axes.power = {1.0, 1.8};
    plan.axes.tp = {tp * 0.5, tp * 1.5};
    // Counted after the ranges above are set, as it reads them.
    plan.axes.combinations = handed_over_combinations(plan.axes);
    v.plan = std::move(plan);
    out.takes.push_back(std::move(v));
  }
  // The smallest take that leaves no more than 2 % of the cycles hung; else the one that closes most.
  std::optional<std::size_t> picked, most;
  for (std::size_t t = 0; t < out.takes.size(); ++t) {
    const auto& v = out.takes[t];
    // Refused takes have no plan and cannot be picked, but they keep their positions, so the index
    // stays right.
    if (!v.plan) continue;
    // The takes ascend, so the first to close 98 % is the smallest. The strict comparison below
    // likewise leaves a tie with the smaller take.
    if (!picked && v.closed_share >= 0.98) picked = t;
    if (!most || v.closed_share > out.takes[*most].closed_share) most = t;
  }
  // If no take has a plan the index is 0, and the refusal there says why.
  out.picked = picked.value_or(most.value_or(0));
  return out;
}

// Parameters that are missing get the defaults written here. A flag is set only by the exact text
// true, and a number that cannot be read makes stoll throw.
records::RowsQuery rows_query_of_target(std::string_view target) {
  records::RowsQuery q;
  q.sort = percent_decoded(target_query_param(target, "sort").value_or("net_profit"));
  q.desc = target_query_param(target, "desc").value_or("false") == "true";
  q.offset = std::stoll(target_query_param(target, "offset").value_or("0"));
  q.limit = std::stoll(target_query_param(target, "limit").value_or("100"));
  q.only_profitable = target_query_param(target, "only_profitable").value_or("false") == "true";
  q.only_passed = target_query_param(target, "only_passed").value_or("false") == "true";
  q.min_trades = std::stoll(target_query_param(target, "min_trades").value_or("0"));
  // Left escaped until it has been split, so that a comma or colon inside a field name is not
  // taken for a separator.
  const std::string f = target_query_param(target, "f").value_or("");
  std::string_view rest = f;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view one = rest.substr(0, comma);
    // field:min:max, the field percent-escaped (so it holds no colon of its own).
    const auto c1 = one.find(':');
    // Without a first colon the second search is skipped: npos + 1 wraps round to 0 and would
    // search from the start again.
    const auto c2 = c1 == std::string_view::npos ? c1 : one.find(':', c1 + 1);
    // A piece with fewer than two colons is ignored. The text rsi_entry:20:30,net_profit:0: gives
    // two ranges, the second without a maximum.
    if (c2 != std::string_view::npos) {
      q.ranges.push_back(records::RowsRange{percent_decoded(one.substr(0, c1)), bound(one.substr(c1 + 1, c2 - c1 - 1)),
                                            bound(one.substr(c2 + 1))});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return q;
}

records::SweepPage zorvan_rows_page(const std::vector<SweepRowView>& rows, std::size_t computed,
                                    const records::RowsQuery& query) {
  auto keep = [&](const SweepRowView& r) {
    if (query.only_passed && r.trades_filter_passed == 0) return false;
    for (const auto& range : query.ranges) {
      const auto v = zorvan_field(r, range.field);
      // A range over a column the row does not have (an entry timeframe) keeps the row.
      if (!v) continue;
      // Both ends are inclusive, and a row has to satisfy every range it has a value for.
      if (range.min && *v < *range.min) return false;
      if (range.max && *v > *range.max) return false;
    }
    return true;
  };
  auto [page_rows, filtered] = page_of(rows, computed, query, zorvan_field, keep);
  records::SweepPage page;
  page.rows = std::move(page_rows);
  page.filtered = filtered;
  // Total counts the rows computed so far and filtered those that passed, so the two differ only
  // through the query's filters.
  page.total = static_cast<std::int64_t>(std::min(computed, rows.size()));
  return page;
}

records::KestravelSweepPage kestravel_rows_page(const std::vector<KestravelRowView>& rows, std::size_t computed,
                                                const records::RowsQuery& query,
                                                std::vector<std::vector<records::TakeProfitStep>> target_sets) {
  // No extra condition is applied, so only page_of's own filters, by profit and by number of
  // trades, narrow these rows.
  auto [page_rows, filtered] =
      page_of(rows, computed, query, kestravel_field, [](const KestravelRowView&) { return true; });
  records::KestravelSweepPage page;
  page.rows = std::move(page_rows);
  page.filtered = filtered;
  page.total = static_cast<std::int64_t>(std::min(computed, rows.size()));
  // Sent along because the rows refer to their targets by position in this list; it must be the
  // list the sweep was run with.
  page.target_sets = std::move(target_sets);
  return page;
}

}  // namespace zorvan::test
