#pragma once
// The entry axes of a sweep: for each entry condition the sweep varies, the ranges of its
// periods and levels and the set of timeframes it is tried on.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "records/json/json.h"
#include "records/strategy/entry_kind.h"
#include "records/strategy/param_range.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct RsiAxes {
    ParamRange period;
    ParamRange entry;
    bool operator==(const RsiAxes&) const = default;
    static constexpr std::string_view json_name = "RsiAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &RsiAxes::period),
                      field("entry", &RsiAxes::entry));
    }
};
struct MacdAxes {
    ParamRange fast;
    ParamRange slow;
    ParamRange signal;
    ParamRange hist_below_pct;
    bool operator==(const MacdAxes&) const = default;
    static constexpr std::string_view json_name = "MacdAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("fast", &MacdAxes::fast),
                      field("slow", &MacdAxes::slow),
                      field("signal", &MacdAxes::signal),
                      field("hist_below_pct", &MacdAxes::hist_below_pct));
    }
};
struct StochAxes {
    ParamRange k_period;
    ParamRange smooth;
    ParamRange entry;
    bool operator==(const StochAxes&) const = default;
    static constexpr std::string_view json_name = "StochAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("k_period", &StochAxes::k_period),
                      field("smooth", &StochAxes::smooth),
                      field("entry", &StochAxes::entry));
    }
};
struct SmaAxes {
    ParamRange period;
    bool operator==(const SmaAxes&) const = default;
    static constexpr std::string_view json_name = "SmaAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &SmaAxes::period));
    }
};
struct RocAxes {
    ParamRange period;
    ParamRange entry_below;
    bool operator==(const RocAxes&) const = default;
    static constexpr std::string_view json_name = "RocAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &RocAxes::period),
                      field("entry_below", &RocAxes::entry_below));
    }
};
struct AtrPctAxes {
    ParamRange period;
    ParamRange entry_below;
    bool above = false;  // test the reading above the level instead of below it
    bool operator==(const AtrPctAxes&) const = default;
    static constexpr std::string_view json_name = "AtrPctAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &AtrPctAxes::period),
                      field("entry_below", &AtrPctAxes::entry_below),
                      field("above", &AtrPctAxes::above).or_default(false).skip_if_false());
    }
};
struct DumpAxes {
    ParamRange drop_pct;
    bool operator==(const DumpAxes&) const = default;
    static constexpr std::string_view json_name = "DumpAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("drop_pct", &DumpAxes::drop_pct));
    }
};
struct TurtleAxes {
    ParamRange period;
    ParamRange inner_amp;
    bool operator==(const TurtleAxes&) const = default;
    static constexpr std::string_view json_name = "TurtleAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &TurtleAxes::period),
                      field("inner_amp", &TurtleAxes::inner_amp));
    }
};
struct AdxAxes {
    ParamRange period;
    ParamRange threshold;
    bool above = false;
    bool operator==(const AdxAxes&) const = default;
    static constexpr std::string_view json_name = "AdxAxes";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &AdxAxes::period),
                      field("threshold", &AdxAxes::threshold),
                      field("above", &AdxAxes::above).or_default(false).skip_if_false());
    }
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
    TimeframeMask tfs = kOwnIntervalMask;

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

// ---- readers (from parsed JSON values: the axes only come as command arguments)
// null: none; an array: the list form; an object: the per-kind object form.
Result<std::optional<EntryAxes>, json::ReadError> entry_axes_from_value(const nlohmann::json& value);
Result<EntryAxes, json::ReadError> entry_axes_from_list(const nlohmann::json& array);
Result<EntryAxes, json::ReadError> entry_axes_from_legacy_object(const nlohmann::json& object);
// One element of the list form.
Result<FilterAxes, json::ReadError> filter_axes_from_content(const nlohmann::json& object);
// The condition from the members of one element other than "tfs".
Result<CondAxes, json::ReadError> cond_axes_from_reader(const json::ContentEntries& members);
Result<ParamRange, json::ReadError> deserialize_param_range(const nlohmann::json& value);

// ---- writers
// The "entry" member: the key and the set in its form, or null for none.
void serialize_entry_axes(const std::optional<EntryAxes>& entry, json::Writer& w);

}  // namespace zorvan::records

namespace zorvan::records::json {

// One element of the list form: "kind", the record's members and "tfs".
template <>
struct Codec<FilterAxes> {
    static void read(TextReader& r, FilterAxes& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, FilterAxes& out);
    static void write(Writer& w, const FilterAxes& v);
};

// The set in either form; a holder's optional member uses Codec<std::optional<EntryAxes>>.
template <>
struct Codec<EntryAxes> {
    static void read(TextReader& r, EntryAxes& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, EntryAxes& out);
    static void write(Writer& w, const EntryAxes& v);
};

}  // namespace zorvan::records::json
