#pragma once
// Entry filters: the indicator conditions that must hold before the main strategy opens a
// position, and the eight-slot set a coin or a calculation carries under "entry".
//
// JSON: the list form, an array of filter objects tagged by "kind" with an optional "tf", and
// the older per-kind object form {"rsi": {...}, "macd": {...}} for sets of at most one filter
// of each of the first seven kinds on the coin's own interval. Both are read; the object form
// is written whenever it can hold the set.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "records/json/json.h"
#include "records/strategy/entry_kind.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct RsiFilter {
    std::uint64_t period = 0;
    double entry_below = 0;
    bool operator==(const RsiFilter&) const = default;
    static constexpr std::string_view json_name = "RsiFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &RsiFilter::period).count(),
                      field("entry_below", &RsiFilter::entry_below));
    }
};

struct MacdFilter {
    std::uint64_t fast = 0;
    std::uint64_t slow = 0;
    std::uint64_t signal = 0;
    double hist_below_pct = 0;  // 0: any negative histogram
    bool operator==(const MacdFilter&) const = default;
    static constexpr std::string_view json_name = "MacdFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("fast", &MacdFilter::fast).count(),
                      field("slow", &MacdFilter::slow).count(),
                      field("signal", &MacdFilter::signal).count(),
                      field("hist_below_pct", &MacdFilter::hist_below_pct));
    }
};

struct StochFilter {
    std::uint64_t k_period = 0;
    std::uint64_t smooth = 0;
    double entry_below = 0;
    bool operator==(const StochFilter&) const = default;
    static constexpr std::string_view json_name = "StochFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("k_period", &StochFilter::k_period).count(),
                      field("smooth", &StochFilter::smooth).count(),
                      field("entry_below", &StochFilter::entry_below));
    }
};

struct SmaFilter {
    std::uint64_t period = 0;
    bool operator==(const SmaFilter&) const = default;
    static constexpr std::string_view json_name = "SmaFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &SmaFilter::period).count());
    }
};

struct RocFilter {
    std::uint64_t period = 0;
    double entry_below = 0;  // -1: a fall deeper than 1 %; 0: any fall
    bool operator==(const RocFilter&) const = default;
    static constexpr std::string_view json_name = "RocFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &RocFilter::period).count(),
                      field("entry_below", &RocFilter::entry_below));
    }
};

struct AtrPctFilter {
    std::uint64_t period = 0;
    double entry_below = 0;
    bool above = false;  // the reading above the level instead of below it
    bool operator==(const AtrPctFilter&) const = default;
    static constexpr std::string_view json_name = "AtrPctFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &AtrPctFilter::period).count(),
                      field("entry_below", &AtrPctFilter::entry_below),
                      field("above", &AtrPctFilter::above).or_default(false).skip_if_false());
    }
};

struct DumpFilter {
    double drop_pct = 0;
    bool operator==(const DumpFilter&) const = default;
    static constexpr std::string_view json_name = "DumpFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("drop_pct", &DumpFilter::drop_pct));
    }
};

struct TurtleFilter {
    std::uint64_t period = 0;
    double inner_amp = 0;
    bool operator==(const TurtleFilter&) const = default;
    static constexpr std::string_view json_name = "TurtleFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &TurtleFilter::period).count(),
                      field("inner_amp", &TurtleFilter::inner_amp));
    }
};

struct AdxFilter {
    std::uint64_t period = 0;
    double threshold = 0;
    bool above = false;
    bool operator==(const AdxFilter&) const = default;
    static constexpr std::string_view json_name = "AdxFilter";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("period", &AdxFilter::period).count(),
                      field("threshold", &AdxFilter::threshold),
                      field("above", &AdxFilter::above).or_default(false).skip_if_false());
    }
};

// One condition; the alternative's index is its CondKind.
using FilterCond = std::variant<RsiFilter, MacdFilter, StochFilter, SmaFilter, RocFilter,
                                AtrPctFilter, DumpFilter, TurtleFilter, AdxFilter>;

// One condition bound to a timeframe; none is the coin's own interval.
struct EntryFilter {
    FilterCond cond;
    OptionalTimeframe tf;

    CondKind kind() const { return static_cast<CondKind>(cond.index()); }
    bool operator==(const EntryFilter&) const = default;
};

// At most eight filters in kind order; filters of one kind in the order they were put in.
using EntryFilters = EntrySlots<EntryFilter>;

// The per-kind object form: no turtle, no adx, no timeframes, one filter of a kind at most.
struct LegacyEntry {
    std::optional<RsiFilter> rsi;
    std::optional<MacdFilter> macd;
    std::optional<StochFilter> stoch;
    std::optional<SmaFilter> sma;
    std::optional<RocFilter> roc;
    std::optional<AtrPctFilter> atr_pct;
    std::optional<DumpFilter> dump;
    bool operator==(const LegacyEntry&) const = default;
};

// ---- set operations
// Puts `filter` after every filter of a lower or equal kind. True when all eight slots were
// taken: the set is then unchanged and the caller reports EntryFiltersFull.
bool entry_table_insert(EntryFilters& set, EntryFilter filter);
std::size_t entry_filters_len(const EntryFilters& set);
bool entry_filters_is_legacy(const EntryFilters& set);
std::optional<LegacyEntry> entry_filters_to_legacy(const EntryFilters& set);
EntryFilters entry_filters_from_legacy(const LegacyEntry& legacy);

// ---- readers (a whole set or one failure; never a partial set)
Result<EntryFilters, json::ReadError> entry_filters_from_value(const nlohmann::json& value);
Result<std::optional<EntryFilters>, json::ReadError> opt_entry_filters_from_value(
    const nlohmann::json& value);
Result<EntryFilters, json::ReadError> entry_filters_from_reader(std::string_view text);
Result<std::optional<EntryFilters>, json::ReadError> opt_entry_filters_from_reader(
    std::string_view text);
Result<EntryFilters, json::ReadError> entry_filters_from_content(const json::Content& content);
Result<std::optional<EntryFilters>, json::ReadError> opt_entry_filters_from_content(
    const json::Content& content);
Result<EntryFilter, json::ReadError> read_entry_filter_json(std::string_view text);
Result<EntryFilter, json::ReadError> read_entry_filter(const json::Content& content);
// The condition from the members of one filter object other than "tf".
Result<FilterCond, json::ReadError> filter_cond_from_content(const json::ContentEntries& members);

// ---- writers
void serialize_entry_filters(const EntryFilters& set, json::Writer& w);
void serialize_entry_filter(const EntryFilter& filter, json::Writer& w);

}  // namespace zorvan::records

namespace zorvan::records::json {

// One filter of the list form: an object with "kind", the body's members and "tf".
template <>
struct Codec<EntryFilter> {
    static void read(TextReader& r, EntryFilter& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, EntryFilter& out);
    static void write(Writer& w, const EntryFilter& v) { serialize_entry_filter(v, w); }
};

// The set, in either form. A holder's optional member uses Codec<std::optional<EntryFilters>>.
template <>
struct Codec<EntryFilters> {
    static void read(TextReader& r, EntryFilters& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, EntryFilters& out);
    static void write(Writer& w, const EntryFilters& v) { serialize_entry_filters(v, w); }
};

// A set in the list form carried through in one pass (see records/json/pass_through.h): each
// filter is written as it is read, and the list then put in the form and order writing the set
// gives. Any other text is read into a set that is then written.
template <>
struct PassThrough<EntryFilters, Codec<EntryFilters>> {
    // The set is written as an object or a list, never as null.
    static constexpr bool never_null = true;
    static void run(TextReader& r, Writer& w, PassScratch& s);
};

}  // namespace zorvan::records::json
