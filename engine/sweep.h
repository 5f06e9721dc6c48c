#pragma once
// The arithmetic of sweep axes: how many points a range has, which values it stands for, and
// how many combinations an entry condition and a whole sweep produce.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/strategy/entry_axes.h"
#include "records/strategy/param_range.h"
#include "records/strategy/zorvan_axes.h"

namespace zorvan::engine {

using records::ParamRange;

// A range is valid when step > 0, both bounds are finite and max >= min; an invalid range has no
// points.
bool param_range_valid(const ParamRange& range);

// floor((max - min) / step + 1e-9) of a valid range: the index of its last point. The tolerance
// lets 0.1 .. 0.3 by 0.1 reach 0.3.
double param_range_last_index(const ParamRange& range);

// Number of points; saturates at the largest unsigned 64-bit value.
std::uint64_t param_range_points(const ParamRange& range);

// Decimals used to round the values of a range: those of the shortest round-trip text of the
// number in positional notation, at most 8.
int step_decimals(double value);

// The values of a range, computed on demand: value i is round((i * step + min) * 10^d) / 10^d
// with d the larger of the decimals of min and step. Rounding removes the noise of repeated
// addition, so values of different ranges compare equal when their decimal texts agree.
// A range too long to index (2^63 points or more) has no values.
class RangeValues {
public:
    RangeValues() = default;
    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    double operator[](std::uint64_t i) const;

private:
    friend RangeValues param_range_values(const ParamRange& range);
    std::uint64_t count_ = 0;
    double min_ = 0.0;
    double step_ = 0.0;
    double scale_ = 1.0;
};

RangeValues param_range_values(const ParamRange& range);

// One range of an entry condition with the name of its sweep axis.
struct NamedRange {
    std::string_view name;
    ParamRange range;
};

// The ranges of a condition in the order of its body's fields; the last one is its level range
// (sma has none). A fixed-size value: at most four ranges.
struct NamedRanges {
    std::array<NamedRange, 4> items{};
    std::size_t size = 0;
    const NamedRange* begin() const { return items.data(); }
    const NamedRange* end() const { return items.data() + size; }
};

NamedRanges cond_axes_named_ranges(const records::FilterAxes& filter);

// Product of the points of the condition's ranges times the number of its timeframes.
std::uint64_t cond_axes_combos(const records::FilterAxes& filter);

// Combinations of the exit: the take-profit with the fixed exit; with the trailing exit its
// activation times its distance, or the activation alone when the two are linked.
std::uint64_t exit_axis_combos(const records::ZorvanAxes& axes);

// Grids are enumerated for the minimum-gap rule up to this many (inclusive); above it the rule
// is skipped rather than approximated.
inline constexpr std::uint64_t kGridEnumerationLimit = 2'000'000;

// How many combinations the sweep runs and how many of them survive the minimum-gap rule
// (min_gap_pct in percent of the entry price; 0, negative or NaN: no rule). Never fails;
// invalid ranges count as empty and every count saturates.
records::ComboCount count_sweep_combinations(const records::ZorvanAxes& axes, double min_gap_pct);

}  // namespace zorvan::engine
