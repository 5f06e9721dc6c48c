#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/grid_filter.h"
#include "engine/sweep.h"
#include "engine/tests/axes_fixtures.h"

namespace zorvan::engine {
namespace {

using namespace testing;
using records::ComboCount;
using records::ZorvanAxes;

// Entry absent: rsi {14,14,1} x {30,40,5} (3); fixed exit tp {1,2,0.5} (3); multiplier 1;
// orders 3; coverage {10,20,10} (2); offset with log_coef 1.
ZorvanAxes worked_axes() {
    ZorvanAxes a;
    a.rsi_period = {14, 14, 1};
    a.rsi_entry = {30, 40, 5};
    a.tp_pct = {1, 2, 0.5};
    a.multiplier_pct = {0, 0, 1};
    a.orders = {3, 3, 1};
    a.coverage_pct = {10, 20, 10};
    a.log_coef = {1, 1, 1};
    return a;
}

TEST(CountSweepCombinations, WorkedCountsAndTheMinimumGap) {
    const ZorvanAxes a = worked_axes();
    struct Case {
        double min_gap;
        ComboCount expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Case c : {Case{0, {18, 18, 0}}, Case{-1, {18, 18, 0}}, Case{nan, {18, 18, 0}},
                   Case{6, {18, 9, 9}}, Case{10, {18, 9, 9}}, Case{5, {18, 18, 0}},
                   Case{10.000001, {18, 0, 18}}}) {
        EXPECT_EQ(count_sweep_combinations(a, c.min_gap), c.expected) << c.min_gap;
    }
}

TEST(CountSweepCombinations, ExitModesAndEntrySets) {
    ZorvanAxes a = worked_axes();
    a.exit_mode = records::ExitMode::Trailing;
    a.trail_activation_pct = {1, 2, 0.5};
    a.trail_distance_pct = {0.5, 1, 0.5};
    EXPECT_EQ(count_sweep_combinations(a, 0).total, 36u);
    a.trail_linked = true;
    EXPECT_EQ(count_sweep_combinations(a, 0).total, 18u);

    ZorvanAxes b = worked_axes();
    b.entry = records::EntryAxes{};  // present but empty: one setup, the RSI ranges unused
    EXPECT_EQ(count_sweep_combinations(b, 0).total, 6u);
    b.entry = entry_set({rsi({30, 40, 10}), rsi({30, 40, 10})});  // merge to 2, not 4
    EXPECT_EQ(count_sweep_combinations(b, 0).total, 12u);
    b.entry = entry_set({rsi({30, 40, 10}, 0)});
    EXPECT_EQ(count_sweep_combinations(b, 5), (ComboCount{0, 0, 0}));
}

TEST(CountSweepCombinations, GridLimitsAndDegenerateGrids) {
    ZorvanAxes a = worked_axes();
    a.orders = {1, 1, 1};  // no further orders: infinite gap, always kept
    EXPECT_EQ(count_sweep_combinations(a, 1e9), (ComboCount{18, 18, 0}));
    a.orders = {1, 2000001, 1};  // 2,000,001 orders values x 2 coverages: not enumerated
    const ComboCount over = count_sweep_combinations(a, 5);
    EXPECT_EQ(over.kept, over.total);
    EXPECT_EQ(over.dropped, 0u);
    // Exactly 2,000,000 grids are enumerated.
    a.orders = {3, 3, 1};
    a.coverage_pct = {0.001, 2000, 0.001};
    EXPECT_EQ(param_range_points(a.coverage_pct), 2000000u);
    const ComboCount at = count_sweep_combinations(a, 6);
    EXPECT_GT(at.dropped, 0u);
    EXPECT_EQ(at.kept + at.dropped, at.total);
    // A huge order count is walked lazily and dropped at its first gap.
    a.orders = {4294967295.0, 4294967295.0, 1};
    a.coverage_pct = {50, 50, 1};
    EXPECT_EQ(count_sweep_combinations(a, 0.5).kept, 0u);
    // No grids at all while another axis is astronomically long: nothing is built.
    a.orders = {0, 1e18, 1};
    a.coverage_pct = {5, 4, 1};
    EXPECT_EQ(count_sweep_combinations(a, 1), (ComboCount{0, 0, 0}));
}

TEST(CountSweepCombinations, SaturatesInsteadOfWrapping) {
    ZorvanAxes a = worked_axes();
    a.tp_pct = {0, 1e12, 1};
    a.multiplier_pct = {0, 1e12, 1};
    const ComboCount c = count_sweep_combinations(a, 5);  // grids enumerated, d saturated
    EXPECT_EQ(c.total, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(c.kept + c.dropped, c.total);
}

TEST(CountKeptGrids, AgreesWithTheNaiveWalkIncludingOddCoefficients) {
    std::mt19937 rng(7);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int rounds = 0;
    for (int i = 0; i < 300; ++i) {
        const auto shape = i % 2 ? GridShape::power : GridShape::offset;
        const double o0 = std::floor(uni(0, 30));
        const ParamRange orders{o0, o0 + std::floor(uni(0, 12)), 1};
        const double c0 = std::round(uni(0, 40));
        const ParamRange coverage{c0, c0 + 10, 0.5};
        // Coefficients around 1, below 1, negative, zero and exactly 1.
        const double q0 = std::round(uni(-3, 3) * 4) / 4;
        const ParamRange coef{q0, q0 + 2, 0.25};
        // Gaps that land exactly on round thresholds are common with these grids.
        const double min_gap = std::round(uni(0, 8) * 2) / 2 + (i % 5 == 0 ? 0.0 : 0.05);
        const auto fast = count_kept_grids(orders, coverage, coef, shape, min_gap);
        ASSERT_TRUE(fast.has_value());
        ASSERT_EQ(*fast, count_kept_grids_naive(orders, coverage, coef, shape, min_gap))
            << i << " orders " << o0 << " cov " << c0 << " coef " << q0 << " gap " << min_gap;
        ++rounds;
    }
    EXPECT_EQ(rounds, 300);
    // Exact ties: coverage 20 with 3 orders has gaps of exactly 10 %.
    EXPECT_EQ(count_kept_grids({3, 3, 1}, {20, 20, 1}, {1, 1, 1}, GridShape::offset, 10), 1u);
    // Coefficient -1 with an even number of steps: the first step is -inf, the gap is not
    // finite and the grid is kept; the naive walk agrees.
    EXPECT_EQ(count_kept_grids({3, 3, 1}, {10, 10, 1}, {-1, -1, 1}, GridShape::offset, 5),
              count_kept_grids_naive({3, 3, 1}, {10, 10, 1}, {-1, -1, 1}, GridShape::offset, 5));
}

TEST(CountKeptGrids, GivesUpPastTheWalkBudget) {
    // Grids whose gaps sit right at the threshold must be walked in full.
    const double at_step = (0.1 / 1000.0) * 100.0 * (1 - 1e-11);
    EXPECT_FALSE(count_kept_grids({1001, 1001, 1}, {10, 10, 1}, {1, 1, 1}, GridShape::offset,
                                  at_step, 100)
                     .has_value());
    EXPECT_EQ(count_kept_grids({1001, 1001, 1}, {10, 10, 1}, {1, 1, 1}, GridShape::offset, at_step),
              1u);
    EXPECT_EQ(count_kept_grids({3, 3, 1}, {10, 10, 1}, {1, 1, 1}, GridShape::offset, 5, 100), 1u);
}

// Hundreds of orders values that round to one million orders, and coefficients all within the
// equal-step band, are one and the same grid of a million depths. The rule decides it with one
// walk; it must not give up and answer kept = total as if the rule had kept everything.
TEST(CountSweepCombinations, OneLongGridSharedByManyAxisValuesIsDecidedExactly) {
    ZorvanAxes a = worked_axes();
    a.orders = {1e6, 1e6 + 0.4, 0.001};
    a.coverage_pct = {10, 10, 1};
    a.log_coef = {1, 1 + 9e-13, 1e-13};
    const GridDepths depths = grid_level_depths(1000000, 10, GridShape::offset, 1);
    double prev = 0, smallest = std::numeric_limits<double>::infinity();
    for (double d : depths) {
        smallest = std::min(smallest, d - prev);
        prev = d;
    }
    const double at_smallest = smallest * 100;
    const double just_above = std::nextafter(at_smallest, std::numeric_limits<double>::infinity());
    const ComboCount none = count_sweep_combinations(a, just_above);
    EXPECT_GT(none.total, 0u);
    EXPECT_EQ(none.kept, 0u);
    EXPECT_EQ(none.dropped, none.total);
    const ComboCount all = count_sweep_combinations(a, at_smallest);
    EXPECT_EQ(all.kept, all.total);
}

TEST(GridOrdersFromValue, RoundsHalfAwayAndClamps) {
    EXPECT_EQ(grid_orders_from_value(2.5), 3u);
    EXPECT_EQ(grid_orders_from_value(2.4), 2u);
    EXPECT_EQ(grid_orders_from_value(-3), 0u);
    EXPECT_EQ(grid_orders_from_value(1e20), 4294967295u);
}

}  // namespace
}  // namespace zorvan::engine
