#pragma once
// The outcome of a calculation job (GET /v1/jobs/{id}): a ready result with one take-profit
// variant per candidate, each with its excursion statistics and, where a grid fits, its grid
// plan; or the daemon's refusal. Read from the reply body and written back unchanged for the
// page. Only the entry points below are compiled where this header is included; the field
// tables are instantiated once, in calc.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/json/result.h"
#include "records/json/read_error.h"
#include "records/strategy/entry_filters.h"
#include "records/timeframe.h"

namespace zorvan::records {

// One candidate coverage of a plan's cost table.
struct CoverageRow {
    double coverage_pct = 0;
    double share_beyond = 0;
    double avg_ratio = 0;
    double required_rebound_pct = 0;
    double close_loss = 0;
    double cycles_to_recover = 0;
    bool thin = false;

    static constexpr std::string_view json_name = "CoverageRow";
    static constexpr auto json_fields();
    bool operator==(const CoverageRow&) const = default;
};

// One order of a grid; the first is the entry order.
struct Rung {
    double depth_pct = 0;
    double price_ratio = 0;
    double cost = 0;
    double avg_ratio = 0;
    double required_rebound_pct = 0;
    double budget_used = 0;
    bool placeable = false;

    static constexpr std::string_view json_name = "Rung";
    static constexpr auto json_fields();
    bool operator==(const Rung&) const = default;
};

// The sweep window around a plan: ranges [from, to], always two-element arrays.
struct AxesWindow {
    std::pair<double, double> coverage{};
    std::pair<std::uint32_t, std::uint32_t> orders{};
    std::pair<double, double> multiplier{};
    std::pair<double, double> power{};
    std::pair<double, double> tp{};
    std::uint64_t combinations = 0;

    static constexpr std::string_view json_name = "AxesWindow";
    static constexpr auto json_fields();
    bool operator==(const AxesWindow&) const = default;
};

// The grid plan of one take-profit variant.
struct CalcResult {
    double coverage_pct = 0;
    std::uint32_t orders = 0;
    double multiplier_pct = 0;
    double power_coef = 0;
    double tp_pct = 0;
    double share_beyond = 0;
    double rebound_needed_pct = 0;
    std::vector<CoverageRow> coverage_table;
    std::vector<Rung> ladder;
    AxesWindow axes;

    static constexpr std::string_view json_name = "CalcResult";
    static constexpr auto json_fields();
    bool operator==(const CalcResult&) const = default;
};

struct DepthShare {
    double depth_pct = 0;
    double share = 0;
    std::uint64_t points = 0;
    std::uint64_t events = 0;

    static constexpr std::string_view json_name = "DepthShare";
    static constexpr auto json_fields();
    bool operator==(const DepthShare&) const = default;
};

// How far the price went against the entry, for one take-profit candidate.
struct Excursions {
    std::uint64_t points = 0;
    std::uint64_t horizon_bars = 0;
    std::vector<DepthShare> depth;
    std::vector<std::pair<double, double>> percentile;  // (level %, drawdown %)
    double max_depth_pct = 0;

    static constexpr std::string_view json_name = "Excursions";
    static constexpr auto json_fields();
    bool operator==(const Excursions&) const = default;
};

// ---- why the daemon did not compute (tag "kind")
struct NotEnoughHistory {
    std::uint64_t bars = 0;
    std::uint64_t need = 0;
    static constexpr std::string_view json_name = "CalcRefusal::NotEnoughHistory";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields();
    bool operator==(const NotEnoughHistory&) const = default;
};
struct NoEntries {
    bool operator==(const NoEntries&) const = default;
};
struct TooFewPoints {
    std::uint64_t points = 0;
    static constexpr std::string_view json_name = "CalcRefusal::TooFewPoints";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields();
    bool operator==(const TooFewPoints&) const = default;
};
struct BudgetTooSmall {
    double need = 0;
    static constexpr std::string_view json_name = "CalcRefusal::BudgetTooSmall";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields();
    bool operator==(const BudgetTooSmall&) const = default;
};
struct GridTooDense {
    bool operator==(const GridTooDense&) const = default;
};

struct CalcRefusal {
    using Variant = std::variant<NotEnoughHistory, NoEntries, TooFewPoints, BudgetTooSmall, GridTooDense>;
    Variant v;
    static constexpr std::string_view json_name = "CalcRefusal";
    static constexpr std::string_view json_tag = "kind";
    static constexpr std::array<std::string_view, 5> json_variants = {
        "not_enough_history", "no_entries", "too_few_points", "budget_too_small", "grid_too_dense"};
    bool operator==(const CalcRefusal&) const = default;
};

// One take-profit candidate. A take may carry a plan, a refusal, both or neither.
struct TakeVariant {
    double tp_pct = 0;
    double closed_share = 0;
    std::uint64_t median_bars = 0;
    std::vector<std::pair<double, std::uint64_t>> life;  // (level %, bars)
    std::uint64_t max_bars = 0;
    Excursions excursions;
    std::optional<CalcResult> plan;
    std::optional<CalcRefusal> refusal;

    static constexpr std::string_view json_name = "TakeVariant";
    static constexpr auto json_fields();
    bool operator==(const TakeVariant&) const = default;
};

struct CalcJobResult {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    std::uint64_t bars = 0;
    std::uint64_t cap_bars = 0;
    std::uint64_t entry_points = 0;
    std::vector<TakeVariant> takes;
    std::uint64_t picked = 0;  // a position in `takes`, not checked against it
    std::optional<EntryFilters> entry;

    static constexpr std::string_view json_name = "CalcJobResult";
    static constexpr auto json_fields();
    bool operator==(const CalcJobResult&) const = default;
};

// Tag "outcome": "ready" (the result's members beside the tag) or "refused" (the refusal's
// "kind" and members beside it).
struct CalcOutcome {
    using Variant = std::variant<CalcJobResult, CalcRefusal>;
    Variant v;
    static constexpr std::string_view json_name = "CalcOutcome";
    static constexpr std::string_view json_tag = "outcome";
    static constexpr std::array<std::string_view, 2> json_variants = {"ready", "refused"};
    bool operator==(const CalcOutcome&) const = default;
};

// The reply body of a calculation result: one outcome, only white space after it.
Result<CalcOutcome, json::ReadError> calc_outcome_from_reader(std::string_view body);
// The reply text of daemon_calc_result: the outcome with its tag first.
std::string ipc_json_calc_outcome(const CalcOutcome& outcome);
// One refusal, as it stands in a take-profit variant: {"kind":...,<fields>}.
std::string serialize_calc_refusal(const CalcRefusal& refusal);

}  // namespace zorvan::records
