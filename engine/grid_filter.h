#pragma once
// The minimum-gap rule of a sweep: a grid whose two nearest orders lie closer than the user's
// minimum gap is dropped. The counter decides most grids from their smallest step with a proven
// error bound and walks the depths exactly only near the threshold, so two million grids take
// milliseconds; the naive reference walks every depth of every grid.

#include <cstdint>
#include <optional>

#include "engine/grid.h"
#include "records/strategy/param_range.h"

namespace zorvan::engine {

// Whether one grid passes: the smallest difference between neighbouring depths (the first
// depth measured from 0; NaN differences ignored; no depths: +infinity), times 100 when finite
// and +infinity otherwise, is at least min_gap_pct. Walks the whole sequence.
bool grid_passes_min_gap(const GridDepths& depths, double min_gap_pct);

// The whole number of orders a value of the orders axis stands for: rounded half away from
// zero and clamped to 0 .. 4294967295.
std::uint32_t grid_orders_from_value(double value);

// Depth steps the counter may walk in total before it gives up; the caller then skips the
// filter as it does for too many grids.
inline constexpr std::uint64_t kGridWalkBudget = 100'000'000;

// Number of (orders, coverage, coef) grids of the three axes that pass the rule, every orders
// value counted as its own grid. Axis values that stand for the same depths are decided once.
// None when deciding would need more than `walk_budget` exact depth steps over the distinct
// grids; the caller then answers as for too many grids (rule not applied: kept = total). The
// axes must hold at most a few million grids; the caller checks.
std::optional<std::uint64_t> count_kept_grids(const records::ParamRange& orders,
                                              const records::ParamRange& coverage_pct,
                                              const records::ParamRange& coef, GridShape shape,
                                              double min_gap_pct,
                                              std::uint64_t walk_budget = kGridWalkBudget);

// Reference: every depth of every grid through grid_level_depths.
std::uint64_t count_kept_grids_naive(const records::ParamRange& orders,
                                     const records::ParamRange& coverage_pct,
                                     const records::ParamRange& coef, GridShape shape,
                                     double min_gap_pct);

}  // namespace zorvan::engine
