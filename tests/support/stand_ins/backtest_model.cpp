/*
 * Replays grid and line-following strategies over minute prices. Market cuts the minutes into
 * steps, with a warm-up before the window, and builds bars of any timeframe from the same minutes.
 * EntrySignals and LineStates compute indicators at bar closes, cache them and spread them over
 * steps, so that a step sees only bars closed by its end. The two runs act on a step's verdict at
 * the next step's open, follow the price inside each step along an assumed path, and tally
 * closings in a Book. A holdout is walked second, from fresh starting capital but with the open
 * position carried over.
 */
#include "tests/support/stand_ins/backtest_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/grid.h"

namespace zorvan::test::backtest {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMs = 86'400'000;
// The warm-up before a window: this many steps, and at least this many days, so that indicators
// of a long period or a long timeframe are known when the window begins.
constexpr std::int64_t kWarmupSteps = 300;
constexpr std::int64_t kWarmupDays = 30;
// Stands for a value not known yet. Comparisons with it are false, so it has to be looked for with
// isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounds down for times before the epoch too, where plain division would round towards zero: with
// a step of 60000, 90000 gives 60000 and -1 gives -60000. The step must be positive.
std::int64_t floor_to(std::int64_t t, std::int64_t step) {
  const std::int64_t q = t / step;
  return (t % step != 0 && t < 0 ? q - 1 : q) * step;
}

// ---- indicators over bars, each value known at its bar's close (NaN before it is)

using Series = std::vector<double>;

// A running sum, so the cost does not grow with p. For p = 3 over 1, 2, 3, 4 the first value is 2
// at index 2, then (10 - 1) / 3 = 3. A NaN in x would stay in the sum for good, so x must have no
// gaps.
Series sma(const Series& x, std::size_t p) {
  Series out(x.size(), kNaN);
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    if (i >= p) sum -= x[i - p];
    if (i + 1 >= p) out[i] = sum / static_cast<double>(p);
  }
  return out;
}

// Starts from the first known value and passes over NaN, which lets it run on a series that begins
// late, such as the MACD line. For p = 3 alpha is 0.5, so 10 then 14 gives 12. Values come from
// the very first bar, and a caller that wants p bars behind them has to hold the early ones back.
Series ema(const Series& x, std::size_t p) {
  Series out(x.size(), kNaN);
  const double alpha = 2.0 / (static_cast<double>(p) + 1);
  bool started = false;
  double v = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    v = started ? v + alpha * (x[i] - v) : x[i];
    started = true;
    out[i] = v;
  }
  return out;
}

// The newest value weighs p and the oldest 1: for p = 3 over 1, 2, 3 this is (3*3 + 2*2 + 1*1) / 6
// = 2.33. The sum is made anew for each bar, because hma passes a series that starts with NaN and
// a running sum would not recover from it.
Series wma(const Series& x, std::size_t p) {
  Series out(x.size(), kNaN);
  const double weights = static_cast<double>(p) * static_cast<double>(p + 1) / 2;
  for (std::size_t i = p - 1; i < x.size(); ++i) {
    double s = 0;
    bool known = true;
    for (std::size_t k = 0; k < p; ++k) {
      const double v = x[i - k];
      if (std::isnan(v)) {
        known = false;
        break;
      }
      s += v * static_cast<double>(p - k);
    }
    if (known) out[i] = s / weights;
  }
  return out;
}

// Twice the fast average less the slow one, smoothed over the rounded root of p. For p = 9 the
// lengths are 4, 9 and 3: the difference is known from index 8 and the result from index 10, the
// NaN before that carrying through by itself.
Series hma(const Series& x, std::size_t p) {
  const Series half = wma(x, std::max<std::size_t>(1, p / 2));
  const Series full = wma(x, p);
  Series diff(x.size(), kNaN);
  for (std::size_t i = 0; i < x.size(); ++i) diff[i] = 2 * half[i] - full[i];
  return wma(diff, std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(p))))));
}

// Wilder's smoothing of a series that starts at `from`.
Series rma(const Series& x, std::size_t p, std::size_t from) {
  // The first p values are averaged into the seed, known at from + p - 1; after that each new
  // value weighs 1/p. For p = 3, values 3, 6, 9 seed 6, and a following 12 gives (6*2 + 12) / 3 =
  // 8.
  Series out(x.size(), kNaN);
  double v = 0;
  for (std::size_t i = from; i < x.size(); ++i) {
    const std::size_t n = i - from + 1;
    if (n < p) {
      v += x[i];
    } else if (n == p) {
      v = (v + x[i]) / static_cast<double>(p);
      out[i] = v;
    } else {
      v = (v * static_cast<double>(p - 1) + x[i]) / static_cast<double>(p);
      out[i] = v;
    }
  }
  return out;
}

// The previous close counts so that a gap between bars is part of the range: low 10, high 12 after
// a close of 15 gives 5, not 2. The first bar has no previous close and keeps its plain range.
Series true_range(const Market::Bars& b) {
  Series tr(b.size(), 0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    tr[i] = b.high[i] - b.low[i];
    if (i > 0) tr[i] = std::max({tr[i], std::abs(b.high[i] - b.close[i - 1]), std::abs(b.low[i] - b.close[i - 1])});
  }
  return tr;
}

// Smoothing starts at index 1, since bar 0 has no change to measure, so the first value is at
// index p.
Series rsi(const Market::Bars& b, std::size_t p) {
  Series up(b.size(), 0), down(b.size(), 0);
  for (std::size_t i = 1; i < b.size(); ++i) {
    const double d = b.close[i] - b.close[i - 1];
    up[i] = std::max(0.0, d);
    down[i] = std::max(0.0, -d);
  }
  const Series gain = rma(up, p, 1), loss = rma(down, p, 1);
  Series out(b.size(), kNaN);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::isnan(gain[i])) continue;
    // With no losses the ratio cannot be formed: 100 if there were gains, 50 if the price stood
    // still. Otherwise an average gain of 3 against a loss of 1 gives 100 - 100/4 = 75.
    out[i] = loss[i] <= 0 ? (gain[i] > 0 ? 100 : 50) : 100 - 100 / (1 + gain[i] / loss[i]);
  }
  return out;
}

// Places the close within the range of the last k bars, then averages that over `smooth` bars. A
// close of 95 between 90 and 110 gives 25, and a window without any range counts as 50. With k =
// 14 and smooth = 3 the first value is at index 15.
Series stoch(const Market::Bars& b, std::size_t k, std::size_t smooth) {
  Series raw(b.size(), kNaN);
  for (std::size_t i = k - 1; i < b.size(); ++i) {
    double lo = b.low[i], hi = b.high[i];
    for (std::size_t j = i + 1 - k; j < i; ++j) {
      lo = std::min(lo, b.low[j]);
      hi = std::max(hi, b.high[j]);
    }
    raw[i] = hi > lo ? (b.close[i] - lo) / (hi - lo) * 100 : 50;
  }
  Series out(b.size(), kNaN);
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::isnan(raw[i])) continue;
    sum += raw[i];
    ++n;
    // n counts only known values, so once it exceeds `smooth` the value leaving the window is a
    // known one and no NaN gets into the sum.
    if (n > smooth) sum -= raw[i - smooth];
    if (n >= smooth) out[i] = sum / static_cast<double>(smooth);
  }
  return out;
}

Series macd_hist(const Market::Bars& b, std::size_t fast, std::size_t slow, std::size_t signal) {
  const Series f = ema(b.close, fast), s = ema(b.close, slow);
  Series line(b.size(), kNaN);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // ema gives values from the first bar, so the line is held back until the longer average has
    // its full number of bars behind it. The signal average then starts from the first line value
    // kept.
    if (i + 1 >= std::max(fast, slow)) line[i] = f[i] - s[i];
  }
  const Series sig = ema(line, signal);
  Series out(b.size(), kNaN);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Withholds the bars where the signal is still close to its seed. With 12, 26 and 9 the line
    // starts at index 25 and the histogram at index 34.
    if (!std::isnan(line[i]) && !std::isnan(sig[i]) && i + 1 >= std::max(fast, slow) + signal) out[i] = line[i] - sig[i];
  }
  return out;
}

// Smooths twice: the directional moves and the range first, then the index made from them. The
// first pass ends at index p and the second needs p values from there, so with p = 14 the first
// result is at index 27.
Series adx(const Market::Bars& b, std::size_t p) {
  Series plus(b.size(), 0), minus(b.size(), 0);
  for (std::size_t i = 1; i < b.size(); ++i) {
    const double up = b.high[i] - b.high[i - 1];
    const double down = b.low[i - 1] - b.low[i];
    // Only the larger of the two moves counts, and equal moves count for neither: a high up by 3
    // with a low down by 1 gives plus 3 and minus 0.
    plus[i] = up > down && up > 0 ? up : 0;
    minus[i] = down > up && down > 0 ? down : 0;
  }
  const Series tr = rma(true_range(b), p, 1), pdm = rma(plus, p, 1), mdm = rma(minus, p, 1);
  Series dx(b.size(), kNaN);
  std::size_t first = b.size();
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::isnan(tr[i]) || tr[i] <= 0) continue;
    const double pdi = pdm[i] / tr[i], mdi = mdm[i] / tr[i];
    dx[i] = pdi + mdi > 0 ? std::abs(pdi - mdi) / (pdi + mdi) * 100 : 0;
    first = std::min(first, i);
  }
  // No bar had a known range, so dx is still all NaN and is returned as the answer.
  if (first >= b.size()) return dx;
  return rma(dx, p, first);
}

// Brings a period into a range the indicators can work with. A zero would make p - 1 wrap round
// and would divide by zero in sma, so it becomes 1.
std::size_t count(std::uint64_t v) { return static_cast<std::size_t>(std::clamp<std::uint64_t>(v, 1, 100'000)); }

// Ten significant digits, closed by a separator so that neighbouring numbers cannot run together
// in a key. Values that differ only beyond those digits share a key, and with it a cached result.
std::string number_key(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g|", v);
  return buf;
}

// ---- the account's exchange rules

// The order size for a value at a price, in whole lots; 0 when the exchange would refuse it.
double lot_qty(const std::optional<records::LotRules>& lot, double value, double price) {
  // The small addend keeps a whole number of lots whole: 0.3 / 0.1 comes out just under 3 in
  // floating point and would otherwise be floored to 2. A value of 100 at 30000 with a step of
  // 0.001 gives 0.00333, so 0.003, worth 90, and that is what the minimum value is tested against.
  // Without lot rules the raw size is returned.
  const double raw = value / price;
  if (!lot || lot->qty_step <= 0) return raw;
  const double qty = std::floor(raw / lot->qty_step + 1e-9) * lot->qty_step;
  if (qty <= 0 || qty < lot->min_qty - 1e-12) return 0;
  if (lot->min_notional && qty * price < *lot->min_notional - 1e-9) return 0;
  return qty;
}

// The whole lots of a share of a size (a target's part of a position).
double lot_share(const std::optional<records::LotRules>& lot, double qty, double share) {
  // Rounds down as lot_qty does, but tests only the minimum size, not the minimum value. Half of
  // 0.005 with a step of 0.001 is 0.002, and a part under the minimum becomes 0.
  const double raw = qty * share;
  if (!lot || lot->qty_step <= 0) return raw;
  const double part = std::floor(raw / lot->qty_step + 1e-9) * lot->qty_step;
  return part < lot->min_qty - 1e-12 ? 0 : part;
}

// The maintenance rate and deduction for a position of this value.
std::pair<double, double> maintenance(const records::MmrTable& mmr, double notional) {
  // Takes the first tier that reaches the value, so the tiers must be listed upwards; one without
  // a limit matches any value. The last line serves a table in which no tier reaches.
  for (const auto& tier : mmr.tiers) {
    if (!tier.up_to || notional <= *tier.up_to) return {tier.rate, tier.deduction};
  }
  return {0.005, 0};
}

// The liquidation price of a position of `qty` at `avg` on an account holding `equity`: where the
// account falls to the maintenance margin. 0 when the price cannot fall that far.
double liquidation_price(const records::MmrTable& mmr, bool long_side, double qty, double avg, double equity) {
  // Solves equity + qty * (p - avg) = qty * p * rate - deduction for p, with the signs turned for
  // a short. With qty 1, avg 100, equity 10, rate 0.005 and no deduction, a long is liquidated at
  // 90 / 0.995 = 90.45 and a short at 110 / 1.005 = 109.45. The tier is picked by the value at the
  // average price. Callers read 0 as no liquidation price.
  if (qty <= 0) return 0;
  const auto [rate, deduction] = maintenance(mmr, qty * avg);
  if (long_side) {
    const double p = (qty * avg - equity - deduction) / (qty * (1 - rate));
    return p > 0 ? p : 0;
  }
  return (equity + qty * avg + deduction) / (qty * (1 + rate));
}

// One part's account: the trades closed in it and the deepest fall of its equity.
struct Book {
  // The figures being filled, owned by the run's result. begin must be called before mark or
  // close, which both write through it.
  Figures* part = nullptr;
  double realized = 0;
  // The smallest fall from the peak that deepens the drawdown in percent: marks above it (most of
  // them) need no division.
  double deeper = 0;

  // The caller sets realized to the starting capital first: the part's start, equity and peak are
  // all copied from it.
  void begin(Figures& f) {
    part = &f;
    f.start_equity = f.equity = f.peak = realized;
    deeper = 0;
  }
  // The fall in money and in percent are tracked apart, as they may come from different moments.
  // After 10% at a peak of 1000 and a rise to 2000, deeper is 200: a fall of 150 then raises the
  // money figure past 100 but, at 7.5%, not the percentage.
  void mark(double equity) {
    const double fall = part->peak - equity;
    if (fall <= deeper && fall <= part->drawdown) return;
    if (fall > part->drawdown) part->drawdown = fall;
    if (fall > deeper && part->peak > 0) {
      part->drawdown_pct = std::min(100.0, fall / part->peak * 100);
      deeper = fall;
    }
  }
  // A result of exactly zero is not a win. The fall is marked against the old peak before the peak
  // moves, and only closed results move the peak: floating profit does not.
  void close(double net, std::int64_t held_ms) {
    realized += net;
    Figures& f = *part;
    ++f.trades;
    if (net > 0) {
      ++f.wins;
      f.won += net;
    } else {
      f.lost -= net;
    }
    f.pnl_sum_sq += net * net;
    f.longest_ms = std::max(f.longest_ms, held_ms);
    f.equity = realized;
    mark(realized);
    if (realized > f.peak) {
      f.peak = realized;
      // The percentage stays while the peak grows, so the fall needed to beat it grows in
      // proportion.
      deeper = f.drawdown_pct / 100 * f.peak;
    }
  }
};

// The price path within a step: open, low, high, close when it rose; open, high, low, close when
// it fell.
std::array<double, 4> path_of(const Market& m, std::size_t i) {
  // A step that closes where it opened counts as risen, so its low comes first.
  const bool rose = m.close(i) >= m.open(i);
  return {m.open(i), rose ? m.low(i) : m.high(i), rose ? m.high(i) : m.low(i), m.close(i)};
}

}  // namespace

records::LotRules lot_rules(const std::string& symbol) {
  const market::Instrument i = market::instrument(symbol);
  return records::LotRules{i.qty_step, i.min_order_qty, i.min_notional};
}

records::MmrTable mmr_table() {
  // The deduction joins the tiers without a jump: at 2,000,000 the first asks 0.005 of it, 10,000,
  // and the second 0.01 of it, 20,000, less 10,000.
  return records::MmrTable{{records::MmrTier{2'000'000.0, 0.005, 0}, records::MmrTier{std::nullopt, 0.01, 10'000}},
                           kFeeRate};
}

std::int64_t interval_ms(records::Timeframe tf) {
  // Indexed by the enumerator's own value, so this order must match the order of
  // records::Timeframe.
  static constexpr std::int64_t minutes[] = {1, 3, 5, 15, 30, 60, 120, 240, 1440};
  return minutes[static_cast<std::size_t>(tf)] * kMinuteMs;
}

// ---- the market

Market::Market(std::string symbol, records::Timeframe interval, const Window& window, std::int64_t now_ms)
    : symbol_(std::move(symbol)), interval_(interval) {
  const std::int64_t bar = interval_ms(interval);
  const std::int64_t from = floor_to(window.from_ms, kMinuteMs);
  const std::int64_t to = std::max(from, floor_to(window.to_ms, kMinuteMs));
  // Clamped into the window, so the searched part may be empty or the whole of it but cannot reach
  // outside.
  const std::int64_t insample_to = std::clamp(floor_to(window.insample_to_ms, kMinuteMs), from, to);
  // The step follows the searched part alone, so that a report over it walks the same steps.
  const std::int64_t span = insample_to - from;
  // Rounds up, so that the searched part holds about kStepTarget full steps at most: a span of 2.5
  // times that many bars gets 3 bars a step. An empty span still gets one bar.
  const std::int64_t bars_per_step = std::max<std::int64_t>(1, (span + bar * kStepTarget - 1) / (bar * kStepTarget));
  step_ms_ = bars_per_step * bar;
  // The walk does not go past the present minute; a window that lies wholly ahead is left with no
  // steps of its own.
  const std::int64_t walk_end = std::max(from, std::min(to, floor_to(now_ms, kMinuteMs)));
  // With steps of one hour the 30 days are 720 steps and decide; with steps of four hours they are
  // 180 and the 300 steps decide.
  const std::int64_t warmup =
      std::max<std::int64_t>(kWarmupSteps, (kWarmupDays * kDayMs + step_ms_ - 1) / step_ms_);
  const std::int64_t aligned = floor_to(from, step_ms_);
  for (std::int64_t t = aligned - warmup * step_ms_; t < from; t += step_ms_) bounds_.push_back(t);
  // The warm-up bounds all lie before `from`, so this is the index of the step that begins exactly
  // at `from`.
  first_ = bounds_.size();
  // Keeps the bounds strictly rising, so that each step has at least one minute, and drops
  // whatever lies past the end of the walk.
  auto add = [&](std::int64_t t) {
    if (t > bounds_.back() && t <= walk_end) bounds_.push_back(t);
  };
  bounds_.push_back(from);
  // Steps sit on multiples of the step length, except that the window's start, the end of the
  // searched part and the end of the walk are bounds of their own. With hourly steps from 10:20,
  // searched to 12:30 and walked to 14:10, the bounds are 10:20, 11:00, 12:00, 12:30, 13:00, 14:00
  // and 14:10.
  for (std::int64_t t = aligned + step_ms_; t < walk_end; t += step_ms_) {
    if (t > insample_to && bounds_.back() < insample_to) add(insample_to);
    add(t);
  }
  add(insample_to);
  add(walk_end);
  // One run of minutes from the first bound to the last. The index of a minute is its distance
  // from the first bound, which the code below, touch_ms and bars all rely on.
  minutes_ = market::minutes(symbol_, bounds_.front(), bounds_.back());
  const std::size_t n = bounds_.size() - 1;
  open_.resize(n);
  high_.resize(n);
  low_.resize(n);
  close_.resize(n);
  insample_end_ = n;
  for (std::size_t i = 0; i < n; ++i) {
    const auto m0 = static_cast<std::size_t>((bounds_[i] - bounds_.front()) / kMinuteMs);
    const auto m1 = static_cast<std::size_t>((bounds_[i + 1] - bounds_.front()) / kMinuteMs);
    open_[i] = minutes_.open[m0];
    high_[i] = *std::max_element(minutes_.high.begin() + static_cast<std::ptrdiff_t>(m0),
                                 minutes_.high.begin() + static_cast<std::ptrdiff_t>(m1));
    low_[i] = *std::min_element(minutes_.low.begin() + static_cast<std::ptrdiff_t>(m0),
                                minutes_.low.begin() + static_cast<std::ptrdiff_t>(m1));
    close_[i] = minutes_.close_of(m1 - 1);
    // The first step at or after the end of the searched part; with no such step the whole walk is
    // the searched part.
    if (insample_end_ == n && bounds_[i] >= insample_to && i >= first_) insample_end_ = i;
  }
}

// The start of the first minute of step i, not before the minute of `from`, in which the price
// reached the level. Passing the previous event's time as `from` keeps events in order, and two
// may share a minute. When no minute qualifies, the search's start is returned, held within the
// step.
std::int64_t Market::touch_ms(std::size_t i, double level, bool down, std::int64_t from) const {
  const std::int64_t begin = std::max(bounds_[i], from / kMinuteMs * kMinuteMs);
  const auto m0 = static_cast<std::size_t>((begin - bounds_.front()) / kMinuteMs);
  const auto m1 = static_cast<std::size_t>((bounds_[i + 1] - bounds_.front()) / kMinuteMs);
  for (std::size_t m = m0; m < m1; ++m) {
    if (down ? minutes_.low[m] <= level : minutes_.high[m] >= level) {
      return bounds_.front() + static_cast<std::int64_t>(m) * kMinuteMs;
    }
  }
  return std::min(begin, bounds_[i + 1] - kMinuteMs);
}

// Built on first request for each timeframe and kept; without a timeframe the market's own
// interval is used.
const Market::Bars& Market::bars(records::OptionalTimeframe tf) const {
  const records::Timeframe t = tf.value_or(interval_);
  auto [it, fresh] = bars_.try_emplace(static_cast<std::uint8_t>(t));
  Bars& b = it->second;
  if (!fresh) return b;
  const std::int64_t span = interval_ms(t);
  std::int64_t current = std::numeric_limits<std::int64_t>::min();
  for (std::size_t m = 0; m < minutes_.size(); ++m) {
    const std::int64_t at = bounds_.front() + static_cast<std::int64_t>(m) * kMinuteMs;
    const std::int64_t id = floor_to(at, span);
    if (id != current) {
      current = id;
      // The last bar may be cut short by the end of the walk. It is then taken to close there, so
      // the last step can still see it.
      b.close_ms.push_back(std::min(id + span, bounds_.back()));
      b.open.push_back(minutes_.open[m]);
      b.high.push_back(minutes_.high[m]);
      b.low.push_back(minutes_.low[m]);
      b.close.push_back(minutes_.close_of(m));
    } else {
      b.high.back() = std::max(b.high.back(), minutes_.high[m]);
      b.low.back() = std::min(b.low.back(), minutes_.low[m]);
      b.close.back() = minutes_.close_of(m);
    }
  }
  return b;
}

// Spreads verdicts known at bar closes over the steps. Several bars closing in a step are joined
// by "or", so 15-minute verdicts 0, 1, 0, 0 make an hourly step true. A step in which no bar
// closes keeps the last bar's verdict: a four-hour bar closing at 04:00 serves the hourly steps
// that end at 04:00 to 07:00. Both vectors must have one entry per bar.
std::vector<std::uint8_t> Market::per_step(const Bars& bars, const std::vector<std::uint8_t>& at_close) const {
  std::vector<std::uint8_t> out(steps(), 0);
  std::size_t j = 0;
  std::uint8_t last = 0;
  for (std::size_t i = 0; i < steps(); ++i) {
    bool seen = false, any = false;
    while (j < bars.size() && bars.close_ms[j] <= end(i)) {
      seen = true;
      any = any || at_close[j];
      last = at_close[j];
      ++j;
    }
    out[i] = seen ? any : last;
  }
  return out;
}

// ---- entry conditions

std::vector<records::EntryFilter> entry_conditions(const records::ZorvanParams& p) {
  std::vector<records::EntryFilter> out;
  // A list that is present replaces the single RSI condition even when it is empty; the ADX
  // condition below is added in either case.
  if (p.entry) {
    for (std::size_t i = 0; i < p.entry->size(); ++i) out.push_back((*p.entry)[i]);
  } else if (p.rsi_period > 0) {
    out.push_back({records::RsiFilter{p.rsi_period, p.rsi_entry}, std::nullopt});
  }
  if (p.adx_period >= 2 && p.adx_threshold > 0) {
    out.push_back({records::AdxFilter{p.adx_period, p.adx_threshold, false}, std::nullopt});
  }
  return out;
}

// The key must name everything `make` depends on, the timeframe included, because on a hit `make`
// is not run at all.
const std::vector<double>& EntrySignals::values(const std::string& key, records::OptionalTimeframe tf,
                                                const std::function<std::vector<double>(const Market::Bars&)>& make) {
  auto it = values_.find(key);
  if (it == values_.end()) it = values_.emplace(key, make(market_.bars(tf))).first;
  return it->second;
}

// Two caches are at work: per step here and per bar in at_close. The verdicts belong to this
// object's market and cannot be indexed by another market's steps.
const std::vector<std::uint8_t>& EntrySignals::of(const records::EntryFilter& f) {
  const std::string key = key_of(f);
  if (auto it = verdicts_.find(key); it != verdicts_.end()) return it->second;
  return verdicts_.emplace(key, market_.per_step(market_.bars(f.tf), at_close(f))).first->second;
}

// Names a condition by its kind, timeframe and parameters. A missing timeframe is resolved first,
// so it shares its key with the same interval given outright. A field added to a condition must be
// added here, or settings that differ only in it would share verdicts.
std::string EntrySignals::key_of(const records::EntryFilter& f) const {
  const records::Timeframe tf = f.tf.value_or(market_.interval());
  std::string key = std::to_string(static_cast<int>(f.kind())) + "|" + std::to_string(static_cast<int>(tf)) + "|";
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, records::RsiFilter>) {
          key += number_key(static_cast<double>(c.period)) + number_key(c.entry_below);
        } else if constexpr (std::is_same_v<T, records::MacdFilter>) {
          key += number_key(static_cast<double>(c.fast)) + number_key(static_cast<double>(c.slow)) +
                 number_key(static_cast<double>(c.signal)) + number_key(c.hist_below_pct);
        } else if constexpr (std::is_same_v<T, records::StochFilter>) {
          key += number_key(static_cast<double>(c.k_period)) + number_key(static_cast<double>(c.smooth)) +
                 number_key(c.entry_below);
        } else if constexpr (std::is_same_v<T, records::SmaFilter>) {
          key += number_key(static_cast<double>(c.period));
        } else if constexpr (std::is_same_v<T, records::RocFilter>) {
          key += number_key(static_cast<double>(c.period)) + number_key(c.entry_below);
        } else if constexpr (std::is_same_v<T, records::AtrPctFilter>) {
          key += number_key(static_cast<double>(c.period)) + number_key(c.entry_below) + (c.above ? "a" : "b");
        } else if constexpr (std::is_same_v<T, records::DumpFilter>) {
          key += number_key(c.drop_pct);
        } else if constexpr (std::is_same_v<T, records::TurtleFilter>) {
          key += number_key(static_cast<double>(c.period)) + number_key(c.inner_amp);
        } else {
          key += number_key(static_cast<double>(c.period)) + number_key(c.threshold) + (c.above ? "a" : "b");
        }
      },
      f.cond);
  return key;
}

const std::vector<std::uint8_t>& EntrySignals::at_close(const records::EntryFilter& f) {
  const std::string key = key_of(f);
  if (auto it = closes_.find(key); it != closes_.end()) return it->second;
  const records::Timeframe tf = f.tf.value_or(market_.interval());
  const Market::Bars& b = market_.bars(tf);
  // Keeps the same period on two timeframes apart in the cache of values.
  const std::string series = std::to_string(static_cast<int>(tf)) + "|";
  std::vector<std::uint8_t> at(b.size(), 0);
  // Judges every bar, and a bar whose indicator is not known yet is a refusal.
  auto each = [&](const std::vector<double>& v, auto holds) {
    for (std::size_t i = 0; i < b.size(); ++i) at[i] = !std::isnan(v[i]) && holds(v[i], i);
  };
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, records::RsiFilter>) {
          const auto p = count(c.period);
          each(values("rsi|" + series + std::to_string(p), tf, [&](const auto& bars) { return rsi(bars, p); }),
               [&](double v, std::size_t) { return v < c.entry_below; });
        } else if constexpr (std::is_same_v<T, records::MacdFilter>) {
          const auto fast = count(c.fast), slow = count(c.slow), signal = count(c.signal);
          const auto& hist = values("macd|" + series + std::to_string(fast) + "|" + std::to_string(slow) + "|" +
                                        std::to_string(signal),
                                    tf, [&](const auto& bars) { return macd_hist(bars, fast, slow, signal); });
          each(hist, [&](double v, std::size_t i) {
            // The threshold is a percentage of the bar's close, so it means the same at any price:
            // 0.1 at a close of 50000 asks for a histogram below -50. Zero or less asks only for a
            // negative histogram.
            return c.hist_below_pct > 0 ? v < -c.hist_below_pct / 100 * b.close[i] : v < 0;
          });
        } else if constexpr (std::is_same_v<T, records::StochFilter>) {
          const auto k = count(c.k_period), smooth = count(c.smooth);
          each(values("stoch|" + series + std::to_string(k) + "|" + std::to_string(smooth), tf,
                      [&](const auto& bars) { return stoch(bars, k, smooth); }),
               [&](double v, std::size_t) { return v < c.entry_below; });
        } else if constexpr (std::is_same_v<T, records::SmaFilter>) {
          const auto p = count(c.period);
          const auto& line = values("sma|" + series + std::to_string(p), tf, [&](const auto& bars) { return sma(bars.close, p); });
          for (std::size_t i = 1; i < b.size(); ++i) {
            // True only on the bar that crosses: the close before was at or under its line and
            // this one is over. A price that simply stays above the line gives no verdict.
            at[i] = !std::isnan(line[i - 1]) && b.close[i - 1] <= line[i - 1] && b.close[i] > line[i];
          }
        } else if constexpr (std::is_same_v<T, records::RocFilter>) {
          const auto p = count(c.period);
          // Starts at p because the earlier bars have nothing to compare with. A close of 97
          // against 100 p bars ago is -3, which passes a limit of -2.
          for (std::size_t i = p; i < b.size(); ++i) at[i] = (b.close[i] / b.close[i - p] - 1) * 100 < c.entry_below;
        } else if constexpr (std::is_same_v<T, records::AtrPctFilter>) {
          const auto p = count(c.period);
          // The Turtle condition below uses the same "atr" key, so the two must go on computing
          // the same series. Smoothing starts at 0 here, as the first bar has a true range.
          const auto& atr = values("atr|" + series + std::to_string(p), tf, [&](const auto& bars) { return rma(true_range(bars), p, 0); });
          each(atr, [&](double v, std::size_t i) {
            const double pct = v / b.close[i] * 100;
            return c.above ? pct > c.entry_below : pct < c.entry_below;
          });
        } else if constexpr (std::is_same_v<T, records::DumpFilter>) {
          // A fall from the bar's high to its close.
          for (std::size_t i = 0; i < b.size(); ++i) at[i] = (1 - b.close[i] / b.high[i]) * 100 >= c.drop_pct;
        } else if constexpr (std::is_same_v<T, records::TurtleFilter>) {
          const auto p = count(c.period);
          const auto& mid = values("typical|" + series + std::to_string(p), tf, [&](const auto& bars) {
            Series typical(bars.size());
            for (std::size_t i = 0; i < bars.size(); ++i) typical[i] = (bars.high[i] + bars.low[i] + bars.close[i]) / 3;
            return sma(typical, p);
          });
          // `mid` is still held while this may add to the cache, so the cache must not move its
          // values on insertion.
          const auto& atr = values("atr|" + series + std::to_string(p), tf, [&](const auto& bars) { return rma(true_range(bars), p, 0); });
          for (std::size_t i = 0; i < b.size(); ++i) {
            // Tests the bar's low, not its close: with a middle of 100, an ATR of 2 and inner_amp
            // 1.5 the low has to touch 97.
            at[i] = !std::isnan(mid[i]) && !std::isnan(atr[i]) && b.low[i] <= mid[i] - c.inner_amp * atr[i];
          }
        } else {
          const auto p = count(c.period);
          each(values("adx|" + series + std::to_string(p), tf, [&](const auto& bars) { return adx(bars, p); }),
               [&](double v, std::size_t) { return c.above ? v > c.threshold : v < c.threshold; });
        }
      },
      f.cond);
  return closes_.emplace(key, std::move(at)).first->second;
}

// Points into the cache, so this object has to outlive the run that reads the verdicts. No
// conditions give an empty list, which the grid takes as a signal on every step.
std::vector<const std::vector<std::uint8_t>*> EntrySignals::of_config(const records::ZorvanParams& params) {
  std::vector<const std::vector<std::uint8_t>*> out;
  for (const auto& f : entry_conditions(params)) out.push_back(&of(f));
  return out;
}

// ---- the main strategy

namespace {

// One run of the grid, step by step.
class GridWalk {
 public:
  // The settings and the account are kept by reference and the market and conditions by pointer,
  // so all must outlive the walk.
  GridWalk(const Market& m, const std::vector<const std::vector<std::uint8_t>*>& conditions,
           const records::ZorvanParams& p, const Account& a, RunOptions options)
      : m_(&m), conditions_(&conditions), p_(p), a_(a), options_(options), lev_(std::max(1.0, a.leverage)) {
    const std::uint32_t orders = std::max<std::uint32_t>(1, p.orders);
    if (orders > 1 && p.coverage_pct > 0) {
      const double coef = p.grid_shape == records::GridShape::Power ? p.power_coef : p.log_coef;
      for (double d : engine::grid_level_depths(orders, p.coverage_pct, static_cast<engine::GridShape>(p.grid_shape), coef)) {
        // A depth of 1 or more would put the order at a price of zero or below. Written as a
        // negation so that a NaN ends the grid too.
        if (!(d > 0 && d < 1)) break;
        depths_.push_back(d);
      }
    }
    growth_ = 1 + p.multiplier_pct / 100;
    // Worked out for a budget of 1, so that enter can scale it by the budget of each cycle.
    first_share_ = engine::grid_base_order_cost(1.0, orders, p.multiplier_pct);
    trailing_ = p.exit_mode == records::ExitMode::Trailing;
    // Without leverage or a deposit of its own the position is not checked for liquidation, and
    // liq_ stays 0.
    watch_liq_ = lev_ > 1 || a.deposit.has_value();
    prices_.reserve(depths_.size() + 1);
    qtys_.reserve(depths_.size() + 1);
  }

  // Good for one call: the result is moved out, and the book points into it.
  GridRun run(const Market* holdout, const std::vector<const std::vector<std::uint8_t>*>* holdout_conditions) {
    book_.realized = a_.start_capital();
    book_.begin(run_.in);
    walk_all();
    // Has to come before the switch to the holdout, while m_ is still the searched walk and the
    // book its account.
    finish_searched(m_->insample_end());
    if (!holdout) return std::move(run_);
    // The holdout: an account of its own from the starting capital, on the holdout's own walk,
    // with the position still open at the boundary carried into it.
    m_ = holdout;
    conditions_ = holdout_conditions;
    in_holdout_ = true;
    // The holdout counts its steps anew, so without this a step with the same index would be taken
    // to hold the old walk's fills.
    step_fills_at_ = static_cast<std::size_t>(-1);
    book_.realized = a_.start_capital();
    book_.begin(run_.out);
    // The liquidation price depends on the account's equity, which has just gone back to the
    // starting capital.
    if (open_) set_target();
    walk_all();
    return std::move(run_);
  }

 private:
  void walk_all() {
    const std::size_t end = m_->insample_end();
    // The last step before the window decides whether the first step opens a position. Without
    // this the first entry could come only one step later.
    bool pending = !open_ && m_->first() > 0 && m_->first() <= m_->steps() && signal(m_->first() - 1);
    for (std::size_t i = m_->first(); i < end; ++i) {
      if (!open_ && pending) enter(i);
      if (open_) walk(i);
      if (book_.part->liquidated) break;
      // Asked at the step's end and acted on at the next open. A position closed within a step can
      // therefore be followed by a new one at the next step, not in the same one.
      pending = !open_ && signal(i);
    }
  }

  bool signal(std::size_t i) const {
    for (const auto* c : *conditions_) {
      if (!(*c)[i]) return false;
    }
    return true;
  }
  double avg() const { return value_ / qty_; }
  // The price at which the sale, less its own fee, returns the cost and the entry fees. With a fee
  // rate of 0.001 and one unit bought at 100 it is 100.1 / 0.999 = 100.2.
  double breakeven() const { return (value_ + fees_) / (qty_ * (1 - kFeeRate)); }
  // With no order left, -1 lies below any price, so the comparisons in walk and fall pass it by;
  // stop does the same until it is armed.
  double next_level() const { return next_ < prices_.size() ? prices_[next_] : -1; }
  double stop() const { return armed_ ? trail_peak_ * (1 - p_.trail_distance_pct / 100) : -1; }

  // Must run after each change of quantity, value, fees or realized equity, as both the target and
  // the liquidation price come from them.
  void set_target() {
    const double base = p_.exit_base == records::ExitBase::Breakeven ? breakeven() : avg();
    // A take is never below break-even: it closes at a profit whatever the distance asked.
    target_ = std::max(base * (1 + p_.tp_pct / 100), breakeven() * 1.0001);
    liq_ = watch_liq_ ? liquidation_price(a_.mmr, true, qty_, avg(), book_.realized - fees_) : 0;
  }

  void enter(std::size_t i) {
    const double price = m_->open(i);
    // Only profit is reinvested, and a loss does not shrink the budget: a margin of 100 with 50
    // gained and 40 percent reinvested gives 120.
    budget_ = a_.margin + (a_.reinvest ? a_.reinvest_pct / 100 * std::max(0.0, book_.realized - a_.start_capital()) : 0);
    const double first_cost = budget_ * first_share_;
    const double first_qty = lot_qty(a_.lot, first_cost * lev_, price);
    auto skip = [&](records::SkipReason reason) {
      if (options_.detail) run_.skipped.push_back({m_->start(i), price, first_cost, reason});
    };
    if (first_qty <= 0) {
      ++run_.lot_skips;
      return skip(records::SkipReason::BelowExchangeMinimum);
    }
    // Every order placed holds its margin: as many as the free funds cover, the first at least.
    const double free = book_.realized;
    // Compares the margin of the size in whole lots, not the planned cost, with the free funds.
    if (first_qty * price / lev_ > free + 1e-9) {
      ++run_.margin_skips;
      return skip(records::SkipReason::MarginShortfall);
    }
    prices_.assign(1, price);
    qtys_.assign(1, first_qty);
    // Each further order is larger and lower than the one before: when the first is within the
    // lot rules, so are they, and their sizes are rounded as they fill.
    const bool growing = growth_ >= 1;
    double held = first_qty * price / lev_, cost = first_cost;
    bool cut = false, lot_cut = false;
    for (double d : depths_) {
      cost *= growth_;
      const double level = price * (1 - d);
      // For a growing grid sizing is put off until the fill, so 0 here means not worked out, not
      // refused.
      const double qty = growing ? 0 : lot_qty(a_.lot, cost * lev_, level);
      if (!growing && qty <= 0) {
        lot_cut = true;
        // A refused order is passed over and holds no margin, while the deeper ones are still
        // tried; running out of funds below ends the grid.
        continue;
      }
      // With a first cost of 20, growth 1.5 and 100 free, the orders cost 20, 30, 45 and 67.5: 95
      // is held after three and the fourth does not fit.
      if (held + cost > free + 1e-9) {
        cut = true;
        break;
      }
      held += cost;
      prices_.push_back(level);
      // The unit depends on the grid: a growing one stores the order's margin here, another the
      // quantity in lots. The first entry is a quantity in both, which is why fill tests next_ >
      // 0.
      qtys_.push_back(growing ? cost : qty);
    }
    // The number of orders is recorded only for a grid cut for lack of funds; 0 means it was not.
    placed_ = cut ? static_cast<std::uint32_t>(prices_.size()) : 0;
    if (cut) ++run_.grid_cut;
    if (lot_cut) ++run_.lot_cut;
    open_ = true;
    idx_ = next_idx_++;
    entry_ms_ = m_->start(i);
    first_price_ = price;
    first_qty_ = first_qty;
    next_ = 0;
    qty_ = value_ = fees_ = spent_ = 0;
    filled_ = 0;
    armed_ = false;
    fill(i, price, false);
    // Read after the fill, which is what works out the liquidation price.
    liq_at_entry_ = liq_ > 0 ? std::optional<double>(liq_) : std::nullopt;
  }

  // Fills the order at next_ and moves on to the following one. The price may be below the order's
  // own when the move began beneath it, but a growing grid is still sized at the order's price.
  // The entry passes add = false, as its time is known and it gets no fill row.
  void fill(std::size_t i, double price, bool add = true) {
    // A further order of a growing grid holds its cost until it fills at its size in lots.
    const double qty = next_ > 0 && growth_ >= 1 ? lot_qty(a_.lot, qtys_[next_] * lev_, prices_[next_]) : qtys_[next_];
    ++next_;
    qty_ += qty;
    value_ += qty * price;
    fees_ += qty * price * kFeeRate;
    spent_ += qty * price / lev_;
    ++filled_;
    set_target();
    // Load is the margin spent against the cycle's budget and is measured in the searched part
    // only.
    if (!in_holdout_ && spent_ / budget_ * 100 > run_.peak_load_pct) {
      run_.peak_load_pct = spent_ / budget_ * 100;
      run_.peak_orders_filled = filled_;
    }
    if (!add) return;
    // The first fill in a new step clears the prices left from an earlier one.
    if (step_fills_at_ != i) {
      step_fills_at_ = i;
      step_fills_.clear();
    }
    step_fills_.push_back(price);
    if (options_.detail) {
      // Written after the price has joined step_fills_, so that event_ms ends at the minute of
      // this very fill.
      records::GridFill f{event_ms(i), price, qty, static_cast<std::uint32_t>(idx_), std::nullopt};
      if (liq_ > 0) f.liq_after = liq_;
      run_.fills.push_back(f);
    }
  }

  // When the last of this step's fills happened: each in the first minute, after the one before
  // (or the entry), that reached its price.
  std::int64_t event_ms(std::size_t i) const {
    std::int64_t at = std::max(entry_ms_, m_->start(i));
    if (step_fills_at_ == i) {
      // Replays the step's fills from the first, each search starting at the minute the one before
      // was found in.
      for (double level : step_fills_) at = m_->touch_ms(i, level, true, at);
    }
    return at;
  }

  // Books the position as closed at this price and leaves its fields as they are; enter resets
  // them for the next one. Every reason but Tp is met on a falling price, which tells touch_ms
  // where to look.
  void close(std::size_t i, double price, records::ExitReason reason) {
    const bool down = reason != records::ExitReason::Tp;
    // The minute of the close matters to the rows only where it may make the longest trade.
    const bool timed = options_.detail || reason == records::ExitReason::Liquidation ||
                       m_->end(i) - entry_ms_ > book_.part->longest_ms;
    const std::int64_t at = timed ? m_->touch_ms(i, price, down, event_ms(i)) : m_->start(i);
    const double gross = qty_ * price - value_;
    const double exit_fee = qty_ * price * kFeeRate;
    double net = gross - fees_ - exit_fee, liq_loss = 0;
    if (reason == records::ExitReason::Liquidation) {
      // The account is gone: what the maintenance margin held is lost with it.
      liq_loss = std::max(0.0, book_.realized + net);
      // Empties the account exactly: with 100 held and a result of -96, the remaining 4 is the
      // liquidation loss and the net becomes -100.
      net = -book_.realized;
    }
    // Comes before the rows are written, since they report the equity and the peak as they stand
    // after the closing.
    book_.close(net, at - entry_ms_);
    if (options_.detail) {
      records::DetailedTrade t;
      t.idx = static_cast<std::uint32_t>(idx_);
      t.entry_ts_ms = entry_ms_;
      t.entry_price = avg();
      t.exit_ts_ms = at;
      t.exit_price = price;
      t.qty = qty_;
      t.gross_pnl = gross;
      t.entry_fee = fees_;
      t.exit_fee = exit_fee;
      t.liq_loss = liq_loss;
      t.net_pnl = net;
      t.equity_after = book_.realized;
      t.first_price = first_price_;
      t.first_qty = first_qty_;
      t.orders_filled = filled_;
      t.peak_cash = spent_;
      t.cycle_budget = budget_;
      t.exit_reason = reason;
      t.liq_at_entry = liq_at_entry_;
      t.orders_placed = placed_;
      run_.trades.push_back(t);
      const double peak = book_.part->peak;
      run_.equity.push_back({at, book_.realized, peak > 0 ? (peak - book_.realized) / peak * 100 : 0});
    }
    if (reason == records::ExitReason::Liquidation) {
      book_.part->liquidated = true;
      if (!in_holdout_) {
        run_.liq_ts_ms = at;
        run_.liq_price = price;
      }
    }
    open_ = false;
  }

  // Equity with the position valued at this price: entry fees are taken off, the fee of a future
  // exit is not. The distance to liquidation is a share of the price, so 80 under a price of 100
  // is 20 percent.
  void mark(double price) {
    book_.mark(book_.realized - fees_ + qty_ * price - value_);
    if (!in_holdout_ && liq_ > 0) run_.min_liq_dist_pct = std::min(run_.min_liq_dist_pct, std::max(0.0, (price - liq_) / price * 100));
  }

  void walk(std::size_t i) {
    const double lo = m_->low(i), hi = m_->high(i);
    // Most steps of a position reach none of its orders, exits or its liquidation price.
    if (!trailing_ && lo > next_level() && hi < target_ && lo > liq_) return mark(lo);
    const auto path = path_of(*m_, i);
    for (std::size_t s = 0; s + 1 < path.size() && open_; ++s) {
      if (path[s + 1] < path[s]) {
        fall(i, path[s], path[s + 1]);
      } else if (path[s + 1] > path[s]) {
        rise(i, path[s], path[s + 1]);
      }
    }
  }

  // The price falling from a to b: the trailing stop, the grid's orders and the liquidation
  // price it passes, highest first.
  void fall(std::size_t i, double a, double b) {
    // Looks at the levels afresh after each fill, because a fill moves the liquidation price.
    // Falling from 100 to 92 with an order at 97, the order fills first and the new liquidation
    // price is then tested against 92. At equal prices the stop goes before the order and the
    // order before the liquidation.
    while (open_) {
      const double s = stop(), order = next_level(), liq = liq_;
      // A level already above the start of the move is executed at the start, the best price still
      // to be had.
      if (s >= b && s >= order && s >= liq) return close(i, std::min(s, a), records::ExitReason::Trail);
      if (order >= b && order >= liq) {
        fill(i, std::min(order, a));
        continue;
      }
      if (liq > 0 && liq >= b) return close(i, std::min(liq, a), records::ExitReason::Liquidation);
      break;
    }
    if (open_) mark(b);
  }

  void rise(std::size_t i, double a, double b) {
    if (!trailing_) {
      // A target below the start of the move is closed at the start, the higher price.
      if (target_ <= b) close(i, std::max(target_, a), records::ExitReason::Tp);
      return;
    }
    const double base = p_.exit_base == records::ExitBase::Breakeven ? breakeven() : avg();
    // Arms the stop but does not close: the stop is tested when the price next falls. With a base
    // of 100, activation 3 and a rise to 105, the peak is 105, and a distance of 2 puts the stop
    // at 102.9. Once armed it stays so, whatever later fills do to the base.
    if (!armed_ && base * (1 + p_.trail_activation_pct / 100) <= b) {
      armed_ = true;
      trail_peak_ = b;
    }
    if (armed_) trail_peak_ = std::max(trail_peak_, b);
  }

  // The end of the searched part: a position still open there is valued at its last price.
  void finish_searched(std::size_t i) {
    // The position is reported, not closed: it stays out of the trades and the realized equity,
    // and open_ remains set so the holdout can carry it on. The fee of leaving at this price is
    // already in the result.
    if (!open_) return;
    const double price = i > 0 ? m_->close(i - 1) : first_price_;
    const std::int64_t end_ms = i > 0 ? m_->end(i - 1) : entry_ms_;
    run_.open_at_end = OpenAtEnd{entry_ms_, end_ms, qty_ * price - value_ - fees_ - qty_ * price * kFeeRate};
    run_.in.longest_ms = std::max(run_.in.longest_ms, end_ms - entry_ms_);
    if (!options_.detail) return;
    records::OpenPositionAtEnd op;
    op.entry_ts_ms = entry_ms_;
    op.entry_price = avg();
    op.end_ts_ms = end_ms;
    op.end_price = price;
    op.qty = qty_;
    op.floating_pnl = qty_ * price - value_;
    op.entry_fee = fees_;
    op.exit_fee_estimate = qty_ * price * kFeeRate;
    op.idx = static_cast<std::uint32_t>(idx_);
    op.first_price = first_price_;
    op.first_qty = first_qty_;
    op.orders_filled = filled_;
    op.peak_cash = spent_;
    op.cycle_budget = budget_;
    op.liq_at_entry = liq_at_entry_;
    if (liq_ > 0) op.liq_at_end = liq_;
    op.orders_placed = placed_;
    run_.open = op;
  }

  // The walk and the entry verdicts on it: the searched part's, then the holdout's.
  const Market* m_;
  const std::vector<const std::vector<std::uint8_t>*>* conditions_;
  bool in_holdout_ = false;
  const records::ZorvanParams& p_;
  const Account& a_;
  const RunOptions options_;
  const double lev_;
  // How far each order after the first lies below the entry, as a fraction of the entry price.
  std::vector<double> depths_;
  double growth_ = 1, first_share_ = 1;
  bool trailing_ = false, watch_liq_ = false;

  GridRun run_;
  Book book_;
  std::size_t next_idx_ = 1;
  // The position, while open_.
  bool open_ = false;
  std::size_t idx_ = 0;
  std::int64_t entry_ms_ = 0;
  double budget_ = 0, first_price_ = 0, first_qty_ = 0;
  // The grid's orders, the first included, and the next one to fill.
  std::vector<double> prices_, qtys_;
  std::size_t next_ = 0;
  // Coins held, their cost at the fill prices, the entry fees paid and the margin used. The
  // average and break-even prices are worked out from these.
  double qty_ = 0, value_ = 0, fees_ = 0, spent_ = 0;
  std::uint32_t filled_ = 0, placed_ = 0;
  double target_ = 0, liq_ = 0;
  bool armed_ = false;
  double trail_peak_ = 0;
  std::optional<double> liq_at_entry_;
  // The prices of the orders filled in step step_fills_at_, in order.
  std::vector<double> step_fills_;
  std::size_t step_fills_at_ = static_cast<std::size_t>(-1);
};

}  // namespace

// A holdout needs its own conditions, made on its own market: with a holdout given,
// holdout_conditions is read without a test for null.
GridRun run_grid(const Market& m, const std::vector<const std::vector<std::uint8_t>*>& conditions,
                 const records::ZorvanParams& p, const Account& account, RunOptions options, const Market* holdout,
                 const std::vector<const std::vector<std::uint8_t>*>* holdout_conditions) {
  return GridWalk(m, conditions, p, account, options).run(holdout, holdout_conditions);
}

// ---- the second strategy

const std::vector<std::int8_t>& LineStates::of(const records::KestravelParams& k) {
  // A period under 2 is raised to 2 before the key is made, so such settings share one entry.
  const std::size_t period = count(std::max<std::uint32_t>(2, k.sma_period));
  const std::string line_key = std::to_string(static_cast<int>(k.candle_type)) + "|" +
                               std::to_string(static_cast<int>(k.line_type)) + "|" + std::to_string(period);
  // The buffer is in this key but not in line_key: settings that differ only in the buffer reuse
  // the line.
  const std::string key = line_key + "|" + number_key(k.band_pct);
  if (auto it = states_.find(key); it != states_.end()) return it->second;
  const Market::Bars& raw = market_.bars(std::nullopt);
  // Heikin-Ashi closes: the bar's four prices averaged.
  Series closes = raw.close;
  if (k.candle_type == records::CandleType::HeikinAshi) {
    for (std::size_t i = 0; i < raw.size(); ++i) closes[i] = (raw.open[i] + raw.high[i] + raw.low[i] + raw.close[i]) / 4;
  }
  auto it = lines_.find(line_key);
  if (it == lines_.end()) {
    it = lines_.emplace(line_key, k.line_type == records::LineType::Hma ? hma(closes, period) : sma(closes, period)).first;
  }
  const Series& line = it->second;
  // Above the buffer, below it, or as before while within it.
  std::vector<std::int8_t> at(raw.size(), 0);
  // 0 until the close first leaves the buffer. With the line at 100 and a buffer of 1 percent, 102
  // gives 1, a return to 100.5 keeps it, and 98.9 gives -1.
  std::int8_t state = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!std::isnan(line[i])) {
      if (closes[i] > line[i] * (1 + k.band_pct / 100)) {
        state = 1;
      } else if (closes[i] < line[i] * (1 - k.band_pct / 100)) {
        state = -1;
      }
    }
    at[i] = state;
  }
  // Each step sees the state its last closed bar left.
  std::vector<std::int8_t> out(market_.steps(), 0);
  std::size_t j = 0;
  std::int8_t last = 0;
  for (std::size_t i = 0; i < market_.steps(); ++i) {
    while (j < raw.size() && raw.close_ms[j] <= market_.end(i)) last = at[j++];
    out[i] = last;
  }
  return states_.emplace(key, std::move(out)).first->second;
}

namespace {

// An open position of the second strategy. qty0 stays as opened while qty shrinks with each target
// taken, and their ratio tells how much of the entry fee is still to be charged. A stop or liq of
// 0 means there is none.
struct KsPosition {
  int side = 1;  // 1 long, -1 short
  std::int64_t entry_ms = 0;
  double price = 0;
  double qty0 = 0, qty = 0;
  double entry_fee = 0;  // of the whole position; each closing carries its share
  std::vector<std::pair<double, double>> targets;  // price, size
  std::size_t next = 0;
  double stop = 0;
  double liq = 0;
  std::optional<double> liq_at_entry;
};

}  // namespace

// A turn of the line closes the position at the next step's open and, if the new side is allowed,
// opens the opposite one at the same price. After a stop or the last target the next entry waits
// for another turn.
KestravelRun run_kestravel(const Market& market, const std::vector<std::int8_t>& searched_line,
                           const records::KestravelParams& k, const Account& account, RunOptions options,
                           const Market* holdout, const std::vector<std::int8_t>* holdout_line) {
  KestravelRun run;
  // The walk and the line on it: the searched part's, then the holdout's.
  const Market* walk = &market;
  const std::vector<std::int8_t>* line = &searched_line;
  bool in_holdout = false;
  const double lev = std::max(1.0, account.leverage);
  const bool longs = k.sides != records::Sides::ShortOnly;
  const bool shorts = k.sides != records::Sides::LongOnly;
  auto allowed = [&](int side) { return side > 0 ? longs : shorts; };
  // What an entry needs free: its margin and the reserve for the fees of opening and closing it.
  const double need = account.margin * (1 + (shorts ? 2 * lev + 1 : 2 * lev - 1) * kFeeRate);
  // Sorted nearest first, so that the move can stop at the first target it does not reach. Targets
  // at the same distance keep the order they were given in.
  std::vector<records::TakeProfitStep> plan = k.targets;
  std::stable_sort(plan.begin(), plan.end(), [](const auto& a, const auto& b) { return a.price_pct < b.price_pct; });

  Book book;
  book.realized = account.start_capital();
  book.begin(run.in);
  // Without waiting for a turn, the first entry goes with whatever side the line first shows;
  // after that chance, entries come at the line's turns.
  bool first_chance = k.first_entry == records::FirstEntry::AnySignal;
  // The time of the last closing within the step: the next one comes after it.
  std::int64_t clock = 0;
  std::optional<KsPosition> pos;

  // Entry fees reach the realized equity only as parts are closed, so the share of what is still
  // held is taken off here: a quarter of the position left means a quarter of the fee. Must run
  // after each closing.
  auto set_liq = [&](KsPosition& q) {
    const double held = q.entry_fee * q.qty / q.qty0;
    q.liq = lev > 1 || account.deposit ? liquidation_price(account.mmr, q.side > 0, q.qty, q.price, book.realized - held) : 0;
  };
  // Closes all or part of the position. The side carries the sign: a short of 2 from 100 to 90
  // earns -1 * 2 * -10 = 20 before fees. The position may be gone afterwards, so callers must test
  // pos again before using it.
  auto closing = [&](double qty, double price, records::ClosedTradeReason reason, std::int64_t at) {
    KsPosition& q = *pos;
    const double fee_share = q.entry_fee * qty / q.qty0;
    double pnl = q.side * qty * (price - q.price) - fee_share - qty * price * kFeeRate;
    if (reason == records::ClosedTradeReason::Liquidation) pnl = -book.realized;
    at = std::max(at, q.entry_ms);
    book.close(pnl, at - q.entry_ms);
    if (options.detail) {
      run.trades.push_back({q.side > 0 ? records::Side::Long : records::Side::Short, q.entry_ms, at, q.price, price, qty,
                            pnl, reason});
      run.equity.push_back({at, book.realized,
                            book.part->peak > 0 ? (book.part->peak - book.realized) / book.part->peak * 100 : 0});
    }
    q.qty -= qty;
    if (reason == records::ClosedTradeReason::Liquidation) {
      book.part->liquidated = true;
      if (!in_holdout) {
        run.liq_ts_ms = at;
        run.liq_price = price;
      }
      q.qty = 0;
    }
    // The tolerance absorbs the rounding left by subtracting the parts; without it a trace of a
    // position could stay open and block the next entry.
    if (q.qty <= 1e-12) {
      pos.reset();
    } else {
      set_liq(q);
    }
  };
  auto enter = [&](std::size_t i, int side) {
    const double price = walk->open(i);
    if (book.realized < need - 1e-9) {
      ++run.margin_skips;
      return;
    }
    const double qty = lot_qty(account.lot, account.margin * lev, price);
    if (qty <= 0) {
      ++run.lot_skips;
      return;
    }
    KsPosition q;
    q.side = side;
    q.entry_ms = walk->start(i);
    q.price = price;
    q.qty0 = q.qty = qty;
    q.entry_fee = qty * price * kFeeRate;
    // On the losing side of the entry: with 5 percent from 100, a long stops at 95 and a short at
    // 105.
    q.stop = k.stop_pct > 0 ? price * (1 - side * k.stop_pct / 100) : 0;
    double planned = 0;
    bool cut = false;
    for (const auto& t : plan) {
      // Whole lots, and not more than is left. Two halves of 0.005 with a step of 0.001 are 0.002
      // each, and the odd 0.001 has no target: it leaves by the stop, a turn or liquidation.
      const double part = std::min(lot_share(account.lot, qty, t.size_pct / 100), qty - planned);
      if (part <= 0) {
        cut = true;
        continue;
      }
      planned += part;
      q.targets.emplace_back(price * (1 + side * t.price_pct / 100), part);
    }
    if (cut) ++run.targets_cut;
    pos = std::move(q);
    set_liq(*pos);
    pos->liq_at_entry = pos->liq > 0 ? std::optional<double>(pos->liq) : std::nullopt;
    if (options.detail) {
      run.entries.push_back({pos->entry_ms, side > 0 ? records::Side::Long : records::Side::Short, price, pos->liq_at_entry});
    }
  };
  auto mark = [&](double price) {
    const KsPosition& q = *pos;
    book.mark(book.realized - q.entry_fee * q.qty / q.qty0 + q.side * q.qty * (price - q.price));
    if (!in_holdout && q.liq > 0) {
      run.min_liq_dist_pct = std::min(run.min_liq_dist_pct, std::max(0.0, q.side * (price - q.liq) / price * 100));
    }
  };
  // The price moving from a to b: against the position its stop and liquidation price, nearest
  // first; with it the targets, nearest first.
  auto move = [&](std::size_t i, double a, double b) {
    KsPosition& q = *pos;
    const bool against = q.side > 0 ? b < a : b > a;
    const bool down = b < a;
    if (against) {
      // A level of 0 is absent; without this test it would count as passed whenever a short's
      // price rises.
      auto passed = [&](double level) { return level > 0 && (down ? level >= b : level <= b); };
      // The nearer level wins: for a long from 100 a stop at 95 goes before a liquidation at 90,
      // but one at 85 is not reached because the account is gone first.
      const bool stop_first = q.stop > 0 && (q.liq <= 0 || (q.side > 0 ? q.stop >= q.liq : q.stop <= q.liq));
      if (passed(q.stop) && stop_first) {
        const double price = q.side > 0 ? std::min(q.stop, a) : std::max(q.stop, a);
        closing(q.qty, price, records::ClosedTradeReason::Stop, clock = walk->touch_ms(i, price, down, clock));
      } else if (passed(q.liq)) {
        const double price = q.side > 0 ? std::min(q.liq, a) : std::max(q.liq, a);
        closing(q.qty, price, records::ClosedTradeReason::Liquidation, clock = walk->touch_ms(i, price, down, clock));
      }
      if (pos) mark(b);
      return;
    }
    while (pos && pos->next < pos->targets.size()) {
      // Copies, not references, as the closing may destroy the position they come from; next is
      // moved on before it for the same reason.
      const auto [level, part] = pos->targets[pos->next];
      if (down ? level < b : level > b) break;
      ++pos->next;
      const double price = down ? std::min(level, a) : std::max(level, a);
      closing(std::min(part, pos->qty), price, records::ClosedTradeReason::Target, clock = walk->touch_ms(i, price, down, clock));
    }
  };
  auto finish_searched = [&](std::size_t i) {
    // Values what is left of the position without closing it, with its share of the entry fee and
    // the fee of leaving taken off.
    if (!pos) return;
    const KsPosition& q = *pos;
    const double price = i > 0 ? walk->close(i - 1) : q.price;
    const std::int64_t end_ms = i > 0 ? walk->end(i - 1) : q.entry_ms;
    const double result = q.side * q.qty * (price - q.price) - q.entry_fee * q.qty / q.qty0 - q.qty * price * kFeeRate;
    run.open_at_end = OpenAtEnd{q.entry_ms, end_ms, result};
    run.in.longest_ms = std::max(run.in.longest_ms, end_ms - q.entry_ms);
    if (options.detail) {
      run.open = records::ClosedTrade{q.side > 0 ? records::Side::Long : records::Side::Short, q.entry_ms, end_ms, q.price,
                                      price, q.qty, result, records::ClosedTradeReason::End};
    }
  };

  // The line turns where it crosses to the other side of its buffer: its first side is no turn.
  std::vector<std::uint8_t> flips;
  // Marks the turns over the whole line, warm-up included, so that a side first shown before the
  // window makes a later change a real turn. Zeros are passed over: 0, 1, 1, -1, -1, 1 turns at
  // the fourth and sixth places.
  auto walk_all = [&] {
    flips.assign(line->size(), 0);
    std::int8_t shown = 0;
    for (std::size_t i = 0; i < line->size(); ++i) {
      if ((*line)[i] != 0 && shown != 0 && (*line)[i] != shown) flips[i] = 1;
      if ((*line)[i] != 0) shown = (*line)[i];
    }
    const std::size_t end = walk->insample_end();
    for (std::size_t i = walk->first(); i < end; ++i) {
      if (i > 0) {
        const int state = (*line)[i - 1];
        // Comes before the entry below, which needs pos to be empty. The reason tells whether the
        // new side may be traded or the position merely had to end.
        if (pos && state == -pos->side) {
          const double price = walk->open(i);
          closing(pos->qty, price, allowed(state) ? records::ClosedTradeReason::Flip : records::ClosedTradeReason::Forbidden,
                  walk->start(i));
        }
        const bool signal = flips[i - 1] || (first_chance && state != 0);
        if (!pos && state != 0 && allowed(state) && signal && !book.part->liquidated) enter(i, state);
        // The chance is used up by the first side shown, even when no entry followed because the
        // side was not allowed or the funds or lot rules refused it.
        if (state != 0) first_chance = false;
      }
      if (pos) {
        // Starts the step's events at its beginning; each closing moves the clock on, so that the
        // next is looked for after it.
        clock = walk->start(i);
        const auto path = path_of(*walk, i);
        for (std::size_t s = 0; s + 1 < path.size() && pos; ++s) {
          if (path[s + 1] != path[s]) move(i, path[s], path[s + 1]);
        }
      }
      if (book.part->liquidated) break;
    }
  };
  walk_all();
  finish_searched(walk->insample_end());
  if (!holdout) return run;
  // The holdout: an account of its own from the starting capital, on the holdout's own walk and
  // line, with the position still open at the boundary carried into it.
  walk = holdout;
  line = holdout_line;
  in_holdout = true;
  first_chance = k.first_entry == records::FirstEntry::AnySignal;
  // Set before begin, which copies it, and before set_liq, which needs the new equity for a
  // position carried over.
  book.realized = account.start_capital();
  book.begin(run.out);
  if (pos) set_liq(*pos);
  walk_all();
  return run;
}

}  // namespace zorvan::test::backtest
