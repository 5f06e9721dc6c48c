/*
 * Checks the depth sequences of both grid shapes and the base order cost. Many expectations
 * compare doubles exactly, so they are built with the same operations in the same order as the
 * sequence is meant to use; the remaining tests cover odd coefficients, empty grids, laziness and
 * the sign of zero.
 */
#include "engine/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zorvan::engine {
namespace {

// Walks the whole sequence into memory, so it suits small order counts only.
std::vector<double> collect(const GridDepths& depths) {
    std::vector<double> out;
    for (double d : depths) out.push_back(d);
    return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GridLevelDepths, OffsetShapeIsGeometricSeriesSummingToCoverage) {
    // Steps 0.02, 0.04, 0.08 summed left to right.
    const double first = (0.14 * (2.0 - 1.0)) / (std::pow(2.0, 3.0) - 1.0);
    // Three depths for four orders, because the first order sits at the entry itself. The sums are
    // spelled out left to right since another grouping could differ in the last bit.
    const std::vector<double> expected = {first, first + 2.0 * first,
                                          first + 2.0 * first + 4.0 * first};
    const auto got = collect(grid_level_depths(4, 14, GridShape::offset, 2));
    EXPECT_EQ(got, expected);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0], 0.02, 1e-15);
    EXPECT_NEAR(got[1], 0.06, 1e-15);
    EXPECT_NEAR(got[2], 0.14, 1e-15);
}

TEST(GridLevelDepths, OffsetShapeWithUnitCoefficientTakesEqualSteps) {
    EXPECT_EQ(collect(grid_level_depths(3, 10, GridShape::offset, 1)),
              (std::vector<double>{0.05, 0.1}));
    // So close to 1 the series formula would divide two nearly vanishing differences, so equal
    // steps are expected here too.
    EXPECT_EQ(collect(grid_level_depths(3, 10, GridShape::offset, 1 + 1e-13)),
              (std::vector<double>{0.05, 0.1}));
    // Equal steps are summed, not multiplied: the running sum's rounding is what counts.
    std::vector<double> sums;
    double acc = 0.0;
    for (int i = 0; i < 9; ++i) sums.push_back(acc = (i == 0 ? 0.1 / 9.0 : acc + 0.1 / 9.0));
    EXPECT_EQ(collect(grid_level_depths(10, 10, GridShape::offset, 1)), sums);
}

TEST(GridLevelDepths, OffsetShapeUsesOddCoefficientsUnchanged) {
    // With coefficient 0 the first step is 0.1 * (0 - 1) / (0 - 1) = 0.1 and the next is 0, so the
    // depth repeats.
    EXPECT_EQ(collect(grid_level_depths(3, 10, GridShape::offset, 0)),
              (std::vector<double>{0.1, 0.1}));
    const auto nan_depths = collect(grid_level_depths(3, 10, GridShape::offset, kNaN));
    ASSERT_EQ(nan_depths.size(), 2u);
    EXPECT_TRUE(std::isnan(nan_depths[0]) && std::isnan(nan_depths[1]));
    EXPECT_EQ(grid_level_depths(5, 10, GridShape::offset, -2).size(), 4u);
}

TEST(GridLevelDepths, PowerShape) {
    // The first of two depths is (1/2)^2 of the 10 percent coverage, 0.025, and the last is the
    // full coverage.
    EXPECT_EQ(collect(grid_level_depths(3, 10, GridShape::power, 2)),
              (std::vector<double>{std::pow(0.5, 2.0) * 0.1, 0.1}));
    EXPECT_NEAR(collect(grid_level_depths(3, 10, GridShape::power, 2))[0], 0.025, 1e-17);
    // Unlike the offset shape, which keeps its number of depths, the power shape yields nothing
    // for these coefficients.
    for (double coef : {0.0, -1.0, kInf, kNaN}) {
        EXPECT_TRUE(grid_level_depths(3, 10, GridShape::power, coef).empty()) << coef;
    }
}

TEST(GridLevelDepths, NoFurtherOrdersOrNoCoverageGivesNoDepths) {
    struct Case {
        std::uint32_t orders;
        double coverage;
    };
    for (auto shape : {GridShape::offset, GridShape::power}) {
        for (Case c : {Case{1, 10}, Case{0, 10}, Case{5, 0}, Case{5, -3}, Case{5, kNaN}}) {
            EXPECT_TRUE(grid_level_depths(c.orders, c.coverage, shape, 2).empty())
                << c.orders << " " << c.coverage;
        }
    }
}

TEST(GridLevelDepths, HugeOrderCountIsLazy) {
    // Four billion depths: building them would need 32 GiB; the sequence costs nothing.
    const auto depths = grid_level_depths(4294967295u, 50, GridShape::offset, 1.0);
    EXPECT_EQ(depths.size(), 4294967294u);
    // Only two depths are computed; the second must exceed the first although a step is only about
    // 1.2e-10.
    auto it = depths.begin();
    const double first = *it;
    ++it;
    EXPECT_GT(*it, first);
    EXPECT_GT(first, 0.0);
}

TEST(GridLevelDepths, ZeroFirstStepKeepsItsSign) {
    // coef^n overflows: the first step is -0.0 and the first depth must be that step itself.
    const auto depths = collect(grid_level_depths(3, 10, GridShape::offset, -1e200));
    ASSERT_EQ(depths.size(), 2u);
    // Starting the running sum at 0.0 would lose the sign, because 0.0 + -0.0 is +0.0.
    EXPECT_TRUE(std::signbit(depths[0]));
}

TEST(GridBaseOrderCost, SpreadsBudgetOverGrowingOrders) {
    struct Case {
        double budget;
        std::uint32_t orders;
        double multiplier;
        double expected;
    };
    // The order size grows by a factor of 1 + multiplier / 100: 100 gives 1 + 2 + 4 = 7 parts, and
    // -150 gives 1 - 0.5 + 0.25 = 0.75.
    const Case cases[] = {
        {700, 3, 100, 100},   // 100 + 200 + 400
        {300, 3, 0, 100},     // equal orders
        {100, 0, 50, 100},    // no orders counts as one
        {100, 3, -100, 100},  // sum 1
        {100, 3, -150, 100},  // sum 0.75 is raised to 1
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(grid_base_order_cost(c.budget, c.orders, c.multiplier), c.expected)
            << c.budget << " " << c.orders << " " << c.multiplier;
    }
    EXPECT_EQ(grid_base_order_cost(100, 3, kNaN), 100.0);  // NaN sum counts as 1
}

}  // namespace
}  // namespace zorvan::engine
