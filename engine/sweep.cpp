/*
 * Turns sweep ranges into point counts and values, and multiplies the counts into the size of a
 * whole sweep. An invalid range has zero points, and that zero empties each product it enters,
 * while products too large for 64 bits clamp. The final count is split into two factors: entry,
 * exit and multiplier on one side, orders, coverage and coefficient on the other. The minimum gap
 * depends on the second factor alone, so only grids are examined and the result is scaled by the
 * first.
 */
#include "engine/sweep.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

#include "engine/entry_walk.h"
#include "engine/grid_filter.h"
#include "engine/saturating.h"

namespace zorvan::engine {

using namespace zorvan::records;

bool param_range_valid(const ParamRange& r) {
    // A NaN step fails the comparison, while an infinite step passes it and gives a range of one
    // point.
    return r.step > 0.0 && std::isfinite(r.min) && std::isfinite(r.max) && r.max >= r.min;
}

double param_range_last_index(const ParamRange& r) {
    // Without the tolerance, 0.1 .. 0.3 by 0.1 divides to 1.9999999999999998 and floors to 1,
    // losing the last point.
    const double k = std::floor((r.max - r.min) / r.step + 1e-9);
    // A bound difference that overflows against an infinite step gives NaN; the range then
    // holds its first point only.
    return std::isnan(k) ? 0.0 : k;
}

std::uint64_t param_range_points(const ParamRange& r) {
    if (!param_range_valid(r)) return 0;
    const double k = param_range_last_index(r);
    if (k < 0.0) return 0;
    // Tested before the cast, because converting a double of 2^64 or more, or infinity, to an
    // unsigned 64-bit integer is undefined.
    if (k >= 9223372036854775808.0) return kU64Max;
    return static_cast<std::uint64_t>(k) + 1;
}

int step_decimals(double value) {
    // Positional notation of the shortest round trip; the smallest subnormal needs ~330 chars.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc{}) return 8;
    const char* point = static_cast<const char*>(std::memchr(buf, '.', res.ptr - buf));
    // Whole numbers print without a point, and so does infinity, so neither adds decimals.
    if (point == nullptr) return 0;
    const auto decimals = res.ptr - point - 1;
    return decimals > 8 ? 8 : static_cast<int>(decimals);
}

double RangeValues::operator[](std::uint64_t i) const {
    // For min 0.1, step 0.1 and i = 2 the sum is 0.30000000000000004; scaling by 10 and rounding
    // gives 3, and dividing by 10 gives the double nearest 0.3.
    return std::round((static_cast<double>(i) * step_ + min_) * scale_) / scale_;
}

RangeValues param_range_values(const ParamRange& r) {
    RangeValues out;
    if (!param_range_valid(r)) return out;
    const double k = param_range_last_index(r);
    // The literal rounds to 2^63 as a double, so this is the same limit at which
    // param_range_points saturates; here the range stays empty instead.
    if (k < 0.0 || k >= 9223372036854775807.0) return out;
    // Both numbers matter: min 0.25 with step 0.5 needs two decimals, or 0.25 itself would be
    // rounded away.
    const int d = std::max(step_decimals(r.min), step_decimals(r.step));
    out.count_ = static_cast<std::uint64_t>(k) + 1;
    out.min_ = r.min;
    out.step_ = r.step;
    out.scale_ = std::pow(10.0, static_cast<double>(d));
    return out;
}

NamedRanges cond_axes_named_ranges(const FilterAxes& filter) {
    NamedRanges out;
    auto add = [&](std::string_view name, const ParamRange& range) {
        // No bounds check: a branch may add at most four ranges, and macd already fills all four.
        out.items[out.size++] = NamedRange{name, range};
    };
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, RsiAxes>) {
                add("rsi_period", a.period);
                add("rsi_entry", a.entry);
            } else if constexpr (std::is_same_v<T, MacdAxes>) {
                add("macd_fast", a.fast);
                add("macd_slow", a.slow);
                add("macd_signal", a.signal);
                add("macd_hist_pct", a.hist_below_pct);
            } else if constexpr (std::is_same_v<T, StochAxes>) {
                add("stoch_k", a.k_period);
                add("stoch_smooth", a.smooth);
                add("stoch_entry", a.entry);
            } else if constexpr (std::is_same_v<T, SmaAxes>) {
                add("sma_period", a.period);
            } else if constexpr (std::is_same_v<T, RocAxes>) {
                add("roc_period", a.period);
                add("roc_entry", a.entry_below);
            } else if constexpr (std::is_same_v<T, AtrPctAxes>) {
                add("atr_pct_period", a.period);
                add("atr_pct_entry", a.entry_below);
            } else if constexpr (std::is_same_v<T, DumpAxes>) {
                add("dump_pct", a.drop_pct);
            } else if constexpr (std::is_same_v<T, TurtleAxes>) {
                add("turtle_period", a.period);
                add("turtle_amp", a.inner_amp);
            } else {
                add("adx_entry_period", a.period);
                add("adx_entry", a.threshold);
            }
        },
        filter.cond);
    return out;
}

std::uint64_t cond_axes_combos(const FilterAxes& filter) {
    std::uint64_t n = 1;
    for (const NamedRange& r : cond_axes_named_ranges(filter)) {
        // A later empty range still brings a saturated product back to 0. Two periods, three
        // levels and two timeframes give 12.
        n = sat_mul(n, param_range_points(r.range));
    }
    return sat_mul(n, static_cast<std::uint64_t>(std::popcount(filter.tfs)));
}

std::uint64_t exit_axis_combos(const ZorvanAxes& axes) {
    if (axes.exit_mode == ExitMode::Trailing) {
        const std::uint64_t activation = param_range_points(axes.trail_activation_pct);
        // The distance range is not read when linked, so even an invalid one leaves the count
        // unchanged.
        if (axes.trail_linked) return activation;
        return sat_mul(activation, param_range_points(axes.trail_distance_pct));
    }
    return param_range_points(axes.tp_pct);
}

ComboCount count_sweep_combinations(const ZorvanAxes& axes, double min_gap_pct) {
    // Without entry axes the entry is one RSI condition over the two RSI ranges; a present but
    // empty set is kept as it is (one combination: no filter).
    EntryAxes implied;
    if (!axes.entry) implied.insert(FilterAxes{RsiAxes{axes.rsi_period, axes.rsi_entry}, 1});
    const EntryAxes& entry = axes.entry ? *axes.entry : implied;

    std::uint64_t d = sat_mul(count_entry_combinations(entry), exit_axis_combos(axes));
    d = sat_mul(d, param_range_points(axes.multiplier_pct));

    const bool offset = axes.grid_shape == records::GridShape::Offset;
    const ParamRange& coef = offset ? axes.log_coef : axes.power_coef;
    std::uint64_t g = sat_mul(param_range_points(axes.orders), param_range_points(axes.coverage_pct));
    g = sat_mul(g, param_range_points(coef));

    ComboCount out;
    out.total = sat_mul(d, g);
    out.kept = out.total;
    // NaN fails the first comparison, and a saturated grid count fails the second, so neither
    // reaches the enumeration.
    if (min_gap_pct > 0.0 && g <= kGridEnumerationLimit && g > 0) {
        const auto kept_grids =
            count_kept_grids(axes.orders, axes.coverage_pct, coef,
                             offset ? GridShape::offset : GridShape::power, min_gap_pct);
        // Grids whose depths would take too long to walk: the rule is skipped, as for too many.
        if (kept_grids) out.kept = sat_mul(*kept_grids, d);
    }
    // Cannot wrap: the kept grids are a subset of g and both products use the same d. With d = 10,
    // g = 20 and 15 grids kept, 200 - 150 leaves 50 dropped.
    out.dropped = out.total - out.kept;
    return out;
}

}  // namespace zorvan::engine
