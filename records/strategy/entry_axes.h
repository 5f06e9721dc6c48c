#pragma once
// The entry axes of a sweep: for each entry condition the sweep varies, the ranges of its
// periods and levels and the set of timeframes it is tried on.

#include <cstdint>
#include <optional>
#include <variant>

#include "records/json/result.h"
#include "records/strategy/entry_kind.h"
#include "records/strategy/param_range.h"

namespace zorvan::records {

struct RsiAxes {
    ParamRange period;
    ParamRange entry;
    bool operator==(const RsiAxes&) const = default;
};
struct MacdAxes {
    ParamRange fast;
    ParamRange slow;
    ParamRange signal;
    ParamRange hist_below_pct;
    bool operator==(const MacdAxes&) const = default;
};
struct StochAxes {
    ParamRange k_period;
    ParamRange smooth;
    ParamRange entry;
    bool operator==(const StochAxes&) const = default;
};
struct SmaAxes {
    ParamRange period;
    bool operator==(const SmaAxes&) const = default;
};
struct RocAxes {
    ParamRange period;
    ParamRange entry_below;
    bool operator==(const RocAxes&) const = default;
};
struct AtrPctAxes {
    ParamRange period;
    ParamRange entry_below;
    bool above = false;  // test the reading above the level instead of below it
    bool operator==(const AtrPctAxes&) const = default;
};
struct DumpAxes {
    ParamRange drop_pct;
    bool operator==(const DumpAxes&) const = default;
};
struct TurtleAxes {
    ParamRange period;
    ParamRange inner_amp;
    bool operator==(const TurtleAxes&) const = default;
};
struct AdxAxes {
    ParamRange period;
    ParamRange threshold;
    bool above = false;
    bool operator==(const AdxAxes&) const = default;
};

// The axes of one entry condition; the alternative's index is its CondKind.
using CondAxes = std::variant<RsiAxes, MacdAxes, StochAxes, SmaAxes, RocAxes, AtrPctAxes, DumpAxes,
                              TurtleAxes, AdxAxes>;

inline CondKind cond_axes_kind(const CondAxes& axes) {
    return static_cast<CondKind>(axes.index());
}

// The `above` flag of a condition; false for the kinds that have none.
bool cond_axes_above(const CondAxes& axes);

// One swept entry condition and the timeframes it is tried on (a timeframe mask: bit 0 the
// coin's own interval, bit i + 1 the timeframe of index i).
struct FilterAxes {
    CondAxes cond;
    std::uint16_t tfs = 1;

    CondKind kind() const { return cond_axes_kind(cond); }
    bool operator==(const FilterAxes&) const = default;
};

// At most eight swept conditions in kind order.
using EntryAxes = EntrySlots<FilterAxes>;

// The per-kind object form of entry axes: one condition of each of the first seven kinds at
// most, all on the coin's own interval.
struct LegacyEntryAxes {
    std::optional<RsiAxes> rsi;
    std::optional<MacdAxes> macd;
    std::optional<StochAxes> stoch;
    std::optional<SmaAxes> sma;
    std::optional<RocAxes> roc;
    std::optional<AtrPctAxes> atr_pct;
    std::optional<DumpAxes> dump;
    bool operator==(const LegacyEntryAxes&) const = default;
};

// Places `filter` after every condition of a lower or equal kind; fails, leaving the set as it
// was, when all eight slots are taken.
Result<void, EntryFiltersFull> entry_axes_insert(EntryAxes& set, FilterAxes filter);
std::size_t entry_axes_len(const EntryAxes& set);
EntryAxes entry_axes_from_legacy(const LegacyEntryAxes& legacy);
// The object form, when every condition is on the own interval alone, of one of the first
// seven kinds, of a kind not seen before and, for atr_pct, with `above` false.
std::optional<LegacyEntryAxes> entry_axes_to_legacy(const EntryAxes& set);

}  // namespace zorvan::records
