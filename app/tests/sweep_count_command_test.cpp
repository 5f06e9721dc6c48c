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
records::ZorvanAxes worked_axes_record() {
    records::ZorvanAxes a;
    a.rsi_period = {14, 14, 1};
    a.rsi_entry = {30, 40, 5};
    a.tp_pct = {1, 2, 0.5};
    a.multiplier_pct = {0, 0, 1};
    a.orders = {3, 3, 1};
    a.coverage_pct = {10, 20, 10};
    a.log_coef = {1, 1, 1};
    return a;
}

json worked_axes() { return json::parse(records::json::write_compact(worked_axes_record())); }

TEST(SweepCombinationsCommand, CountsFromTheEngineInTheReplyOrder) {
    Harness h;
    Outcome plain = h.call("sweep_combinations", {{"axes", worked_axes()}});
    ASSERT_TRUE(plain.ok) << plain.value;
    EXPECT_EQ(plain.value, json::parse(R"({"total":18,"kept":18,"dropped":0})"));
    Outcome gap = h.call("sweep_combinations", {{"axes", worked_axes()}, {"minGapPct", 6}});
    ASSERT_TRUE(gap.ok) << gap.value;
    EXPECT_EQ(gap.value, json::parse(R"({"total":18,"kept":9,"dropped":9})"));
}

// The gap as the form may send it, and the axes in their array form.
TEST(SweepCombinationsCommand, GapAndArrayForms) {
    Harness h;
    const json all = json::parse(R"({"total":18,"kept":18,"dropped":0})");
    for (json gap : {json(nullptr), json(0), json(-1)}) {
        Outcome out = h.call("sweep_combinations", {{"axes", worked_axes()}, {"minGapPct", gap}});
        ASSERT_TRUE(out.ok) << gap << out.value;
        EXPECT_EQ(out.value, all) << gap;
    }
    Outcome six = h.call("sweep_combinations", {{"axes", worked_axes()}, {"minGapPct", 6.0}});
    // The fields in declared order, as the record's writer puts them (nlohmann's json sorts keys).
    const auto declared = nlohmann::ordered_json::parse(records::json::write_compact(worked_axes_record()));
    json ordered = json::array();
    for (const auto& value : declared) ordered.push_back(json::parse(value.dump()));
    ordered.push_back(nullptr);  // the entry filters, absent: the writer leaves the last field out
    ASSERT_EQ(ordered.size(), 15u);
    Outcome arrayed = h.call("sweep_combinations", {{"axes", ordered}, {"minGapPct", 6}});
    ASSERT_TRUE(arrayed.ok) << arrayed.value;
    EXPECT_EQ(arrayed.value, six.value);
}

TEST(SweepCombinationsCommand, BadAxesAreAnArgumentFailure) {
    Harness h;
    Outcome out = h.call("sweep_combinations", {{"axes", "all"}});
    EXPECT_FALSE(out.ok);
    ASSERT_TRUE(out.value.is_string()) << out.value;
    EXPECT_EQ(out.value.get<std::string>().rfind("invalid args `axes` for command `sweep_combinations`: ", 0), 0u)
        << out.value;
    // The axes are read first: their absence is named even beside a malformed gap.
    EXPECT_EQ(h.call("sweep_combinations", {{"minGapPct", "2"}}).value,
              "invalid args `axes` for command `sweep_combinations`: command sweep_combinations missing required key axes");
    Outcome text_gap = h.call("sweep_combinations", {{"axes", worked_axes()}, {"minGapPct", "2"}});
    EXPECT_FALSE(text_gap.ok);
    EXPECT_EQ(text_gap.value.get<std::string>().rfind("invalid args `minGapPct` for command `sweep_combinations`: ", 0),
              0u)
        << text_gap.value;
}

}  // namespace
}  // namespace zorvan::app
