/*
 * Pairs the members of the calculation records with the JSON keys they are read from and written
 * to. The lists nest through the member types: a job result leads to its takes, a take to its
 * excursions and plan, a plan to its coverage rows, rungs and axes. The functions are declared in
 * calc.h with a deduced return type, so their definitions here must come before any use. A member
 * missing from its list is neither read nor written, yet the defaulted comparison still counts it.
 */
#pragma once
// Field tables of the calculation records, for the files that read or write them. Every field
// of a plan and of the excursion statistics is required; a take's plan and refusal and a
// result's entry filters may be left out (and are left out when written).
#include "records/analysis/calc.h"
#include "records/json/json.h"

namespace zorvan::records {

constexpr auto CoverageRow::json_fields() {
    using namespace json;
    using R = CoverageRow;
    return fields(field("coverage_pct", &R::coverage_pct), field("share_beyond", &R::share_beyond),
                  field("avg_ratio", &R::avg_ratio),
                  field("required_rebound_pct", &R::required_rebound_pct),
                  field("close_loss", &R::close_loss),
                  field("cycles_to_recover", &R::cycles_to_recover), field("thin", &R::thin));
}

constexpr auto Rung::json_fields() {
    using namespace json;
    using R = Rung;
    // Two keys are shared with CoverageRow but stand elsewhere: avg_ratio is fourth here and third
    // there, so the lists are not interchangeable by place.
    return fields(field("depth_pct", &R::depth_pct), field("price_ratio", &R::price_ratio),
                  field("cost", &R::cost), field("avg_ratio", &R::avg_ratio),
                  field("required_rebound_pct", &R::required_rebound_pct),
                  field("budget_used", &R::budget_used), field("placeable", &R::placeable));
}

constexpr auto AxesWindow::json_fields() {
    using namespace json;
    using R = AxesWindow;
    // Orders are whole numbers and the other ranges doubles: a window of 4 to 12 orders stands as
    // "orders":[4,12].
    return fields(field("coverage", &R::coverage), field("orders", &R::orders),
                  field("multiplier", &R::multiplier), field("power", &R::power),
                  field("tp", &R::tp), field("combinations", &R::combinations));
}

constexpr auto CalcResult::json_fields() {
    using namespace json;
    using R = CalcResult;
    // The plan's own key is rebound_needed_pct, while its rows and rungs use required_rebound_pct;
    // the two spellings must stay apart.
    return fields(field("coverage_pct", &R::coverage_pct), field("orders", &R::orders),
                  field("multiplier_pct", &R::multiplier_pct), field("power_coef", &R::power_coef),
                  field("tp_pct", &R::tp_pct), field("share_beyond", &R::share_beyond),
                  field("rebound_needed_pct", &R::rebound_needed_pct),
                  field("coverage_table", &R::coverage_table), field("ladder", &R::ladder),
                  field("axes", &R::axes));
}

constexpr auto DepthShare::json_fields() {
    using namespace json;
    using R = DepthShare;
    return fields(field("depth_pct", &R::depth_pct), field("share", &R::share),
                  field("points", &R::points), field("events", &R::events));
}

constexpr auto Excursions::json_fields() {
    using namespace json;
    using R = Excursions;
    // Each percentile is a pair, so the list is an array of arrays, such as [[90,4.5],[99,12]].
    return fields(field("points", &R::points), field("horizon_bars", &R::horizon_bars),
                  field("depth", &R::depth), field("percentile", &R::percentile),
                  field("max_depth_pct", &R::max_depth_pct));
}

// The refusals' counts name "usize" in their failures.
constexpr auto NotEnoughHistory::json_fields() {
    using namespace json;
    return fields(field("bars", &NotEnoughHistory::bars).count(),
                  field("need", &NotEnoughHistory::need).count());
}
constexpr auto TooFewPoints::json_fields() {
    using namespace json;
    return fields(field("points", &TooFewPoints::points).count());
}
constexpr auto BudgetTooSmall::json_fields() {
    using namespace json;
    // This "need" is a double and so has no count(), unlike the whole-number "need" of
    // NotEnoughHistory.
    return fields(field("need", &BudgetTooSmall::need));
}

constexpr auto TakeVariant::json_fields() {
    using namespace json;
    using R = TakeVariant;
    // A take without a plan, refused with 3 points, has no "plan" key and carries
    // "refusal":{"kind":"too_few_points","points":3}.
    return fields(field("tp_pct", &R::tp_pct), field("closed_share", &R::closed_share),
                  field("median_bars", &R::median_bars), field("life", &R::life),
                  field("max_bars", &R::max_bars), field("excursions", &R::excursions),
                  field("plan", &R::plan).or_default().skip_if_none(),
                  field("refusal", &R::refusal).or_default().skip_if_none());
}

constexpr auto CalcJobResult::json_fields() {
    using namespace json;
    using R = CalcJobResult;
    // These keys share one object with the tag "outcome", so no field here may take that name.
    return fields(field("symbol", &R::symbol), field("interval", &R::interval),
                  field("from_ms", &R::from_ms), field("to_ms", &R::to_ms),
                  field("bars", &R::bars), field("cap_bars", &R::cap_bars),
                  field("entry_points", &R::entry_points), field("takes", &R::takes),
                  field("picked", &R::picked),
                  field("entry", &R::entry).or_default().skip_if_none());
}

}  // namespace zorvan::records
