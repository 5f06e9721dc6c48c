/*
 * Checks how the axes record is read from a parsed JSON value, in its object form and as an
 * eight-element positional array, and how it is written. Successful reads are compared through
 * their compact JSON, failures through message_of.
 */
#include "records/strategy/kestravel_axes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zorvan::records {
namespace {

// A successful read gives "<read>", so a text that should have failed shows up as a plain
// mismatch. Text that is not JSON at all makes parse throw instead.
std::string message_of(const char* text) {
    auto r = kestravel_axes_from_value(nlohmann::json::parse(text));
    return r ? std::string("<read>") : r.error().message;
}

TEST(KestravelAxes, DefaultsAndTheWrittenForm) {
    auto a = kestravel_axes_from_value(
        nlohmann::json::parse(R"({"sma_period":[10,50,10],"band_pct":[0.5,1,0.5],"stop_pct":{"min":1,"max":1,"step":1}})"));
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->first_entry, FirstEntry::AnySignal);
    EXPECT_TRUE(a->sides.empty());
    EXPECT_EQ(json::write_compact(*a),
              R"({"sma_period":{"min":10.0,"max":50.0,"step":10.0},"band_pct":{"min":0.5,"max":1.0,"step":0.5},)"
              R"("stop_pct":{"min":1.0,"max":1.0,"step":1.0},"sides":[],"candle_types":[],"line_types":[],)"
              R"("target_sets":[],"first_entry":"any_signal"})");
    // A target is a pair or an object: [1.5,50] becomes price_pct 1.5 and size_pct 50.0. The empty
    // second set is kept.
    auto full = kestravel_axes_from_value(nlohmann::json::parse(
        R"([[10,50,10],[0.5,1,0.5],[1,1,1],["both","long_only"],["heikin_ashi"],["hma"],[[[1.5,50],{"price_pct":3,"size_pct":50}],[]],"flip_only"])"));
    ASSERT_TRUE(full) << full.error().message;
    // Skips the three ranges by starting at "sides"; if that key were absent, substr would throw.
    EXPECT_EQ(json::write_compact(*full).substr(json::write_compact(*full).find("\"sides\"")),
              R"("sides":["both","long_only"],"candle_types":["heikin_ashi"],"line_types":["hma"],)"
              R"("target_sets":[[{"price_pct":1.5,"size_pct":50.0},{"price_pct":3.0,"size_pct":50.0}],[]],)"
              R"("first_entry":"flip_only"})");
}

// Leaving a list out gives an empty one, but an explicit null is refused. A missing range has no
// such fallback, as `band_pct` shows.
TEST(KestravelAxes, Failures) {
    EXPECT_EQ(message_of(R"({"sma_period":[1,2,1],"band_pct":[1,2,1],"stop_pct":[1,2,1],"sides":null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(message_of(R"({"sma_period":[1,2,1],"band_pct":[1,2,1],"stop_pct":[1,2,1],"target_sets":[{}]})"),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(message_of("[[1,2,1],[1,2,1]]"), "invalid length 2, expected struct KestravelAxes with 8 elements");
    EXPECT_EQ(message_of(R"([[1,2,1],[1,2,1],[1,2,1],[],[],[],[],"any_signal",1])"),
              "invalid length 9, expected fewer elements in array");
    EXPECT_EQ(message_of(R"({"sma_period":[1,2,1],"stop_pct":[1,2,1]})"), "missing field `band_pct`");
    EXPECT_EQ(message_of("5"), "invalid type: integer `5`, expected struct KestravelAxes");
}

}  // namespace
}  // namespace zorvan::records
