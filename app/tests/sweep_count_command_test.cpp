#include <gtest/gtest.h>

#include "app/tests/app_test_util.h"
#include "records/json/json.h"
#include "records/strategy/zorvan_axes.h"

namespace zorvan::app {
namespace {

using nlohmann::json;
using testing::Harness;
using testing::Outcome;

// Entry absent: 3 RSI setups x 3 take-profits x 2 coverages = 18 combinations; with a 6 %
// minimum gap the wider coverage's grids survive and the narrower ones are dropped.
json worked_axes() {
    records::ZorvanAxes a;
    a.rsi_period = {14, 14, 1};
    a.rsi_entry = {30, 40, 5};
    a.tp_pct = {1, 2, 0.5};
    a.multiplier_pct = {0, 0, 1};
    a.orders = {3, 3, 1};
    a.coverage_pct = {10, 20, 10};
    a.log_coef = {1, 1, 1};
    return json::parse(records::json::write_compact(a));
}

TEST(SweepCombinationsCommand, CountsFromTheEngineInTheReplyOrder) {
    Harness h;
    Outcome plain = h.call("sweep_combinations", {{"axes", worked_axes()}});
    ASSERT_TRUE(plain.ok) << plain.value;
    EXPECT_EQ(plain.value, json::parse(R"({"total":18,"kept":18,"dropped":0})"));
    Outcome gap = h.call("sweep_combinations", {{"axes", worked_axes()}, {"minGapPct", 6}});
    ASSERT_TRUE(gap.ok) << gap.value;
    EXPECT_EQ(gap.value, json::parse(R"({"total":18,"kept":9,"dropped":9})"));
}

TEST(SweepCombinationsCommand, BadAxesAreAnArgumentFailure) {
    Harness h;
    Outcome out = h.call("sweep_combinations", {{"axes", "all"}});
    EXPECT_FALSE(out.ok);
    ASSERT_TRUE(out.value.is_string()) << out.value;
    EXPECT_EQ(out.value.get<std::string>().rfind("invalid args `axes` for command `sweep_combinations`: ", 0), 0u)
        << out.value;
}

}  // namespace
}  // namespace zorvan::app
