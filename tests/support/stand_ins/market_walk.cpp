#include "tests/support/stand_ins/market_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace zorvan::test::market {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMinutes = 1440;
// The day walk is tied to fixed points this many days apart, so that a price never wanders off
// over the years; between them it is a free walk.
constexpr std::int64_t kBlockDays = 128;
// How far those fixed points lie from the symbol's own level (of the logarithm of the price).
constexpr double kBlockSpread = 0.12;

// A symbol's level, how much it moves in a minute (of the logarithm of the price) and how much
// of it trades in a minute.
struct Profile {
  double base = 1;
  double sigma = 0.001;
  double volume = 1;
};

std::uint64_t mixed(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t symbol_key(const std::string& symbol) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : symbol) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mixed(h);
}

// The hash of one step of one layer of a symbol's walk.
std::uint64_t step_hash(std::uint64_t symbol, std::uint64_t layer, std::int64_t index) {
  return mixed(symbol ^ mixed(layer * 0x632be59bd9b4e019ULL ^ static_cast<std::uint64_t>(index)));
}

double uniform(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1p-53; }

// About a standard normal deviate: four uniforms summed, so that its tails stay bounded and no
// single step is wild.
double deviate(std::uint64_t h) {
  double s = 0;
  for (int i = 0; i < 4; ++i) s += (static_cast<double>((h >> (16 * i)) & 0xffff) + 0.5) / 65536.0;
  return (s - 2.0) * std::sqrt(3.0);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

const Profile& profile_of(const std::string& symbol) {
  static const std::map<std::string, Profile, std::less<>> known{
      {"BTCUSDT", {64'000, 0.0008, 6}},       {"ETHUSDT", {3'200, 0.0010, 90}},
      {"SOLUSDT", {150, 0.0013, 1'500}},      {"XRPUSDT", {0.55, 0.0012, 350'000}},
      {"DOGEUSDT", {0.16, 0.0014, 1'200'000}},
  };
  if (auto it = known.find(symbol); it != known.end()) return it->second;
  // Any other symbol: a level of its own between 0.1 and 1000, kept for the next call.
  thread_local std::map<std::string, Profile, std::less<>> others;
  if (auto it = others.find(symbol); it != others.end()) return it->second;
  const std::uint64_t key = symbol_key(symbol);
  Profile p;
  p.base = std::pow(10.0, -1 + 4 * uniform(step_hash(key, 0, 0)));
  p.sigma = 0.0009 + 0.0006 * uniform(step_hash(key, 0, 1));
  p.volume = 250'000 / p.base;
  return others.emplace(symbol, p).first->second;
}

double to_price(const Profile& p, double level) { return p.base * std::exp(level); }

// The point `mid` of a walk between (lo, vlo) and (hi, vhi), `sigma` a step's spread: where the
// walk passes, given where it starts and ends.
double bridge_point(double vlo, double vhi, std::int64_t lo, std::int64_t mid, std::int64_t hi, double sigma,
                    double z) {
  const double a = static_cast<double>(mid - lo);
  const double b = static_cast<double>(hi - mid);
  const double n = static_cast<double>(hi - lo);
  return vlo + (vhi - vlo) * (a / n) + sigma * std::sqrt(a * b / n) * z;
}

// The point i of a walk of n steps from v0 to vn, found by halving: the same point whatever
// else is asked of the walk.
double bridge_at(std::uint64_t symbol, std::uint64_t layer, std::int64_t base_index, std::int64_t n, std::int64_t i,
                 double v0, double vn, double sigma) {
  if (i <= 0) return v0;
  if (i >= n) return vn;
  std::int64_t lo = 0, hi = n;
  double vlo = v0, vhi = vn;
  for (;;) {
    const std::int64_t mid = (lo + hi) / 2;
    const double v = bridge_point(vlo, vhi, lo, mid, hi, sigma, deviate(step_hash(symbol, layer, base_index + mid)));
    if (i == mid) return v;
    if (i < mid) {
      hi = mid;
      vhi = v;
    } else {
      lo = mid;
      vlo = v;
    }
  }
}

// Every point of the same walk at once: each is worked out exactly as bridge_at works it out.
template <std::size_t N>
void bridge_fill(std::uint64_t symbol, std::uint64_t layer, std::int64_t base_index, std::int64_t lo, std::int64_t hi,
                 double sigma, std::array<double, N>& v) {
  if (hi - lo < 2) return;
  const std::int64_t mid = (lo + hi) / 2;
  v[static_cast<std::size_t>(mid)] =
      bridge_point(v[static_cast<std::size_t>(lo)], v[static_cast<std::size_t>(hi)], lo, mid, hi, sigma,
                   deviate(step_hash(symbol, layer, base_index + mid)));
  bridge_fill(symbol, layer, base_index, lo, mid, sigma, v);
  bridge_fill(symbol, layer, base_index, mid, hi, sigma, v);
}

enum Layer : std::uint64_t { kBlockLayer = 1, kDayLayer, kMinuteLayer, kCandleLayer, kSecondLayer };

// The walk's level at the start of a day.
double day_level(std::uint64_t key, const Profile& p, std::int64_t day) {
  const std::int64_t block = floor_div(day, kBlockDays);
  const double from = kBlockSpread * deviate(step_hash(key, kBlockLayer, block));
  const double to = kBlockSpread * deviate(step_hash(key, kBlockLayer, block + 1));
  const double sigma_day = p.sigma * std::sqrt(static_cast<double>(kDayMinutes));
  return bridge_at(key, kDayLayer, block * kBlockDays, kBlockDays, day - block * kBlockDays, from, to, sigma_day);
}

// One day of the walk, minute by minute: each minute's open (the last entry is the next day's
// first open), its high and low, and what traded in it.
struct DayPath {
  std::string symbol;
  std::int64_t day = 0;
  bool filled = false;
  std::array<double, kDayMinutes + 1> level{};
  std::array<double, kDayMinutes + 1> price{};
  std::array<double, kDayMinutes> high{}, low{}, volume{};
};

// The day's path. Each thread keeps the last one it worked out: candles, ranges and trades mostly
// ask for one day after another.
const DayPath& day_path(const std::string& symbol, std::int64_t day) {
  thread_local DayPath path;
  if (path.filled && path.day == day && path.symbol == symbol) return path;
  const Profile& p = profile_of(symbol);
  const std::uint64_t key = symbol_key(symbol);
  path.symbol = symbol;
  path.day = day;
  path.level.front() = day_level(key, p, day);
  path.level.back() = day_level(key, p, day + 1);
  bridge_fill(key, kMinuteLayer, day * (kDayMinutes + 1), 0, kDayMinutes, p.sigma, path.level);
  for (std::size_t m = 0; m <= kDayMinutes; ++m) path.price[m] = to_price(p, path.level[m]);
  for (std::size_t m = 0; m < kDayMinutes; ++m) {
    const std::uint64_t h = step_hash(key, kCandleLayer, day * kDayMinutes + static_cast<std::int64_t>(m));
    const double up = static_cast<double>(h & 0x1fffff) * 0x1p-21;
    const double down = static_cast<double>((h >> 21) & 0x1fffff) * 0x1p-21;
    const double busy = static_cast<double>(h >> 42) * 0x1p-22;
    // Wicks of a fraction of a minute's move beyond the open and the close.
    path.high[m] = std::max(path.price[m], path.price[m + 1]) * std::exp(p.sigma * (0.15 + 0.6 * up));
    path.low[m] = std::min(path.price[m], path.price[m + 1]) * std::exp(-p.sigma * (0.15 + 0.6 * down));
    // More trades where the price moves more.
    const double move = std::abs(path.level[m + 1] - path.level[m]) / p.sigma;
    path.volume[m] = p.volume * (0.35 + 1.3 * busy) * (1 + 1.5 * move);
  }
  path.filled = true;
  return path;
}

struct MinuteAt {
  std::int64_t day = 0;
  std::size_t minute = 0;
};

MinuteAt minute_of(std::int64_t ms) {
  const std::int64_t m = floor_div(ms, kMinuteMs);
  const std::int64_t day = floor_div(m, kDayMinutes);
  return {day, static_cast<std::size_t>(m - day * kDayMinutes)};
}

}  // namespace

Instrument instrument(const std::string& symbol) {
  static const std::map<std::string, Instrument, std::less<>> known{
      {"BTCUSDT", {0.1, 0.001, 0.001, 5}},   {"ETHUSDT", {0.01, 0.01, 0.01, 5}},   {"SOLUSDT", {0.01, 0.1, 0.1, 5}},
      {"XRPUSDT", {0.0001, 1, 1, 5}},        {"DOGEUSDT", {0.00001, 1, 1, 5}},
  };
  if (auto it = known.find(symbol); it != known.end()) return it->second;
  // Any other symbol: a tick of about a hundred-thousandth of its level, and a lot worth less
  // than the least order's value.
  const double level = profile_of(symbol).base;
  Instrument i;
  i.price_tick = std::pow(10.0, std::floor(std::log10(level)) - 4);
  i.qty_step = std::pow(10.0, std::floor(std::log10(i.min_notional / level)));
  i.min_order_qty = i.qty_step;
  return i;
}

double day_open(const std::string& symbol, std::int64_t day) {
  const Profile& p = profile_of(symbol);
  return to_price(p, day_level(symbol_key(symbol), p, day));
}

double price_at(const std::string& symbol, std::int64_t ms) {
  const Profile& p = profile_of(symbol);
  const MinuteAt at = minute_of(ms);
  const DayPath& path = day_path(symbol, at.day);
  const std::int64_t within = ms - floor_div(ms, kMinuteMs) * kMinuteMs;
  if (within == 0) return path.price[at.minute];
  // Within the minute, second by second from its open to its close, and straight between seconds.
  const double open = path.level[at.minute];
  const double close = path.level[at.minute + 1];
  const std::int64_t global_minute = at.day * kDayMinutes + static_cast<std::int64_t>(at.minute);
  const double sigma_second = p.sigma / std::sqrt(60.0);
  const std::int64_t s = within / 1000;
  const std::uint64_t key = symbol_key(symbol);
  const double a = bridge_at(key, kSecondLayer, global_minute * 61, 60, s, open, close, sigma_second);
  const double b = bridge_at(key, kSecondLayer, global_minute * 61, 60, s + 1, open, close, sigma_second);
  const double f = static_cast<double>(within % 1000) / 1000.0;
  // Never beyond the minute's wicks: the candle holds every price it traded at.
  return std::clamp(to_price(p, a * (1 - f) + b * f), path.low[at.minute], path.high[at.minute]);
}

records::WireKline candle(const std::string& symbol, std::int64_t span_ms, std::int64_t start, std::int64_t until) {
  const std::int64_t to = std::clamp(until, start, start + span_ms);
  records::WireKline k;
  k.start_ts_ms = start;
  k.open = price_at(symbol, start);
  k.high = k.low = k.close = k.open;
  for (std::int64_t t = start; t < to; t += kMinuteMs) {
    const MinuteAt at = minute_of(t);
    const DayPath& path = day_path(symbol, at.day);
    const std::size_t m = at.minute;
    if (t + kMinuteMs <= to) {
      k.high = std::max(k.high, path.high[m]);
      k.low = std::min(k.low, path.low[m]);
      k.close = path.price[m + 1];
      k.volume += path.volume[m];
      k.turnover += path.volume[m] * (path.price[m] + path.price[m + 1]) / 2;
    } else {
      // The minute under way: what it has traded so far, up to the price now.
      const double open = path.price[m];
      const double volume = path.volume[m] * static_cast<double>(to - t) / kMinuteMs;
      const double now = price_at(symbol, to);
      k.high = std::max({k.high, open, now});
      k.low = std::min({k.low, open, now});
      k.close = now;
      k.volume += volume;
      k.turnover += volume * (open + now) / 2;
    }
  }
  return k;
}

PriceRange price_range(const std::string& symbol, std::int64_t from, std::int64_t to) {
  PriceRange r{price_at(symbol, from), price_at(symbol, from)};
  for (std::int64_t t = floor_div(from, kMinuteMs) * kMinuteMs; t < to; t += kMinuteMs) {
    const MinuteAt at = minute_of(t);
    const DayPath& path = day_path(symbol, at.day);
    r.low = std::min(r.low, path.low[at.minute]);
    r.high = std::max(r.high, path.high[at.minute]);
  }
  return r;
}

std::optional<std::int64_t> first_touch(const std::string& symbol, double level, std::int64_t from, std::int64_t to) {
  if (from >= to) return std::nullopt;
  for (std::int64_t t = floor_div(from, kMinuteMs) * kMinuteMs; t < to; t += kMinuteMs) {
    const MinuteAt at = minute_of(t);
    const DayPath& path = day_path(symbol, at.day);
    if (path.low[at.minute] <= level && level <= path.high[at.minute]) {
      return std::clamp(t + kMinuteMs / 2, from, to - 1);
    }
  }
  return std::nullopt;
}

Minutes minutes(const std::string& symbol, std::int64_t from, std::int64_t to) {
  Minutes out;
  out.from = from;
  const std::int64_t n = std::max<std::int64_t>(0, (to - from) / kMinuteMs);
  out.open.reserve(static_cast<std::size_t>(n));
  out.high.reserve(static_cast<std::size_t>(n));
  out.low.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const MinuteAt at = minute_of(from + i * kMinuteMs);
    const DayPath& path = day_path(symbol, at.day);
    out.open.push_back(path.price[at.minute]);
    out.high.push_back(path.high[at.minute]);
    out.low.push_back(path.low[at.minute]);
    if (i + 1 == n) out.close = path.price[at.minute + 1];
  }
  if (n == 0) out.close = price_at(symbol, from);
  return out;
}

}  // namespace zorvan::test::market
