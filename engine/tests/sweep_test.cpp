#include "engine/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tests/axes_fixtures.h"

namespace zorvan::engine {
namespace {

using namespace testing;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> values_of(const ParamRange& r) {
    const RangeValues v = param_range_values(r);
    std::vector<double> out;
    for (std::uint64_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
}

TEST(ParamRangePoints, CountsPointsOfValidRangesOnly) {
    struct Case {
        ParamRange range;
        std::uint64_t points;
    };
    const Case cases[] = {
        {{0.1, 0.3, 0.1}, 3},  {{1, 2, 0.3}, 4},   {{5, 5, 1}, 1},      {{5, 4, 1}, 0},
        {{1, 5, 0}, 0},        {{1, 5, -1}, 0},    {{kNaN, 5, 1}, 0},   {{1, kNaN, 1}, 0},
        {{1, 5, kNaN}, 0},     {{-kInf, 5, 1}, 0}, {{1, kInf, 1}, 0},   {{0, 1e300, 1e-300}, std::numeric_limits<std::uint64_t>::max()},
        {{0, 9e18, 1}, 9000000000000000001ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(param_range_points(c.range), c.points)
            << c.range.min << " " << c.range.max << " " << c.range.step;
    }
}

TEST(ParamRangeValues, RoundsAwayFloatNoise) {
    EXPECT_EQ(values_of({0.1, 0.3, 0.1}), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(values_of({1, 2, 0.3}), (std::vector<double>{1, 1.3, 1.6, 1.9}));
    EXPECT_EQ(values_of({0, 1, 1.0 / 3.0}), (std::vector<double>{0, 0.33333333, 0.66666667, 1}));
    EXPECT_EQ(values_of({-1, 1, 0.5}), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
    EXPECT_TRUE(values_of({5, 4, 1}).empty());
}

TEST(ParamRangeValues, AstronomicalRangeIsNotMaterialised) {
    // 10^15 points: the values are computed on demand, never stored.
    const RangeValues v = param_range_values({0, 1e15, 1});
    EXPECT_EQ(v.size(), 1000000000000001ull);
    EXPECT_EQ(v[v.size() - 1], 1e15);
    EXPECT_TRUE(param_range_values({0, 1e300, 1e-300}).empty());  // cannot even be indexed
}

TEST(StepDecimals, CountsPositionalDecimalsUpToEight) {
    struct Case {
        double value;
        int decimals;
    };
    for (Case c : {Case{5.0, 0}, Case{100.0, 0}, Case{0.25, 2}, Case{1e-7, 7}, Case{1.5e-9, 8},
                   Case{-0.5, 1}, Case{1e300, 0}, Case{0.1, 1}}) {
        EXPECT_EQ(step_decimals(c.value), c.decimals) << c.value;
    }
}

TEST(CondAxesCombos, MultipliesRangesAndTimeframes) {
    EXPECT_EQ(cond_axes_combos(rsi({30, 40, 5}, kOwn | kTf15, {14, 21, 7})), 3u * 2u * 2u);
    EXPECT_EQ(cond_axes_combos(rsi({30, 40, 5}, 0)), 0u);  // no timeframe at all
    EXPECT_EQ(cond_axes_combos(rsi({40, 30, 5})), 0u);
    // Saturates instead of wrapping.
    const records::FilterAxes huge = macd({0, 1e12, 1}, {0, 1e12, 1}, {0, 1e12, 1});
    EXPECT_EQ(cond_axes_combos(huge), std::numeric_limits<std::uint64_t>::max());
}

TEST(CondAxesNamedRanges, NamesAxesInFieldOrder) {
    const auto ranges = cond_axes_named_ranges(macd({0.1, 0.3, 0.1}));
    std::vector<std::string_view> names;
    for (const auto& r : ranges) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"macd_fast", "macd_slow", "macd_signal",
                                                     "macd_hist_pct"}));
    EXPECT_EQ(ranges.items[3].range, (ParamRange{0.1, 0.3, 0.1}));
}

}  // namespace
}  // namespace zorvan::engine
