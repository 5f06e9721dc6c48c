/*
 * Checks how the axes record is read from an already parsed JSON value and how it is written in
 * compact form. Texts go through read, which parses them and hands the value to the reader;
 * message_of turns the result into a failure message, and written_entry cuts the entry member out
 * of the written text. Most of the weight lies on the entry, which can come as a slot object or as
 * a list of conditions and is written in one canonical form. Failure messages carry no line or
 * column here, unlike in the reply tests.
 */
#include "records/strategy/zorvan_axes.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace zorvan::records {
namespace {

// R: a range as the writer spells it.
const std::string R = R"({"min":7.0,"max":21.0,"step":7.0})";

// Holds the fourteen members before entry, without braces, in the writer's own order and number
// spelling, because the same text serves as input and as expected output. The failure tests cut it
// just before a named key, so the order matters there too. Its values from grid_shape on equal the
// defaults, which lets the seven-range array form be compared with it.
const std::string kHead =
    R"("rsi_period":{"min":14.0,"max":14.0,"step":1.0},"rsi_entry":{"min":20.0,"max":40.0,"step":1.0},)"
    R"("tp_pct":{"min":1.0,"max":2.0,"step":0.5},"orders":{"min":3.0,"max":8.0,"step":1.0},)"
    R"("coverage_pct":{"min":10.0,"max":20.0,"step":5.0},"multiplier_pct":{"min":0.0,"max":50.0,"step":25.0},)"
    R"("log_coef":{"min":1.0,"max":1.5,"step":0.25},"grid_shape":"offset",)"
    R"("power_coef":{"min":0.0,"max":0.0,"step":1.0},"exit_mode":"fixed",)"
    R"("trail_activation_pct":{"min":0.0,"max":0.0,"step":1.0},"trail_distance_pct":{"min":0.0,"max":0.0,"step":1.0},)"
    R"("trail_linked":false,"exit_base":"average")";

// entry is raw JSON and goes last, where the writer puts it as well.
std::string axes_with_entry(const std::string& entry) { return "{" + kHead + ",\"entry\":" + entry + "}"; }

// Malformed JSON makes parse throw, so it does not come back as a Result; the texts must be valid
// JSON with at most a wrong shape. Objects in nlohmann::json are sorted by key, so the order of
// members in a text does not reach the reader.
Result<ZorvanAxes, json::ReadError> read(const std::string& text) {
    return zorvan_axes_from_value(nlohmann::json::parse(text));
}

// The marker <read> stands for a successful read, so a case that should have failed shows up as a
// plain text mismatch.
std::string message_of(const std::string& text) {
    auto r = read(text);
    return r ? std::string("<read>") : r.error().message;
}

// The written `entry` member alone (what follows the fixed head).
std::string written_entry(const ZorvanAxes& axes) {
    const std::string all = json::write_compact(axes);
    const std::string prefix = "{" + kHead;
    // rfind from position 0 tests for the prefix only. A change in the fixed members is reported
    // here and not as a puzzling entry text.
    EXPECT_EQ(all.rfind(prefix, 0), 0u) << all;
    // The - 1 drops the closing brace of the record. A text that ends in ,"entry":{}} after the
    // head thus gives ,"entry":{}, and a record without an entry gives an empty string.
    return all.substr(prefix.size(), all.size() - prefix.size() - 1);
}

TEST(ZorvanAxes, WritesEveryMemberInOrderAndLeavesOutAnAbsentEntry) {
    // The empty string stands for a text with no entry member at all; it must read just like an
    // explicit null.
    for (const char* entry : {"null", ""}) {
        std::string text = std::string(entry).empty() ? "{" + kHead + "}" : axes_with_entry(entry);
        auto axes = read(text);
        ASSERT_TRUE(axes) << axes.error().message;
        EXPECT_FALSE(axes->entry.has_value());
        EXPECT_EQ(json::write_compact(*axes), "{" + kHead + "}");
    }
}

struct EntryCase {
    std::string input;
    std::string written;  // the written entry member, "" when left out
};

// The slot object is written when each condition has a slot, no kind repeats and no extra setting
// is needed. The list is written as soon as one condition is a turtle or adx, a kind occurs twice,
// atr_pct has above set, or tfs is anything but absent or [null]. Conditions are put in the order
// of their kinds, and two of one kind keep their input order: sma_a, rsi, sma_b becomes rsi,
// sma_a, sma_b. Lists in tfs are sorted and lose repeats, so "D",null,"5","5" becomes
// null,"5","D".
TEST(ZorvanAxes, EntryAxesReadInBothFormsAndWrittenCanonically) {
    // The fragments lack their closing brace, so that a case can add tfs or another key before
    // closing them.
    const std::string rsi = R"({"kind":"rsi","period":)" + R + R"(,"entry":)" + R;
    const std::string sma_a = R"({"kind":"sma","period":{"min":10,"max":20,"step":10})";
    // The array form of a range, in the order min, max, step.
    const std::string sma_b = R"({"kind":"sma","period":[20,30,10])";
    const std::string sma_a_out = R"({"kind":"sma","period":{"min":10.0,"max":20.0,"step":10.0})";
    const std::string sma_b_out = R"({"kind":"sma","period":{"min":20.0,"max":30.0,"step":10.0})";
    const std::string dump = R"({"kind":"dump","drop_pct":)" + R;
    // In the slot form the kind moves out of the condition and becomes its key.
    const std::string legacy_rsi = R"("rsi":{"period":)" + R + R"(,"entry":)" + R + "}";
    const EntryCase cases[] = {
        {"[]", ",\"entry\":{}"},
        {"{}", ",\"entry\":{}"},
        {R"({"rsi":null})", ",\"entry\":{}"},
        // A single condition object given as the set holds none of the seven keys.
        {rsi + "}", ",\"entry\":{}"},
        {"[" + rsi + "}," + dump + "}]", ",\"entry\":{" + legacy_rsi + R"(,"dump":{"drop_pct":)" + R + "}}"},
        {"[" + dump + "}," + rsi + "}]", ",\"entry\":{" + legacy_rsi + R"(,"dump":{"drop_pct":)" + R + "}}"},
        {"[" + rsi + R"(,"tfs":[null]}])", ",\"entry\":{" + legacy_rsi + "}"},
        {"[" + rsi + "}," + R"({"kind":"sma","period":)" + R + R"(,"tfs":["60",null]},)" + dump + "}]",
         ",\"entry\":[" + rsi + "}," + R"({"kind":"sma","period":)" + R + R"(,"tfs":[null,"60"]},)" + dump + "}]"},
        {"[" + sma_a + "}," + rsi + "}," + sma_b + "}]",
         ",\"entry\":[" + rsi + "}," + sma_a_out + "}," + sma_b_out + "}]"},
        {"[" + rsi + R"(,"tfs":["D",null,"5","5"]}])", ",\"entry\":[" + rsi + R"(,"tfs":[null,"5","D"]}])"},
        {"[" + rsi + R"(,"tfs":[{"15":null}]}])", ",\"entry\":[" + rsi + R"(,"tfs":["15"]}])"},
        {"[" + rsi + R"(,"tfs":[]}])", ",\"entry\":[" + rsi + R"(,"tfs":[]}])"},
        {R"([{"kind":"turtle","period":)" + R + R"(,"inner_amp":)" + R + "}]",
         R"(,"entry":[{"kind":"turtle","period":)" + R + R"(,"inner_amp":)" + R + "}]"},
        {R"([{"kind":"adx","period":)" + R + R"(,"threshold":)" + R + R"(,"above":false}])",
         R"(,"entry":[{"kind":"adx","period":)" + R + R"(,"threshold":)" + R + "}]"},
        {R"([{"above":true,"kind":5,"period":)" + R + R"(,"entry_below":)" + R + "}]",
         R"(,"entry":[{"kind":"atr_pct","period":)" + R + R"(,"entry_below":)" + R + R"(,"above":true}])"},
        {R"({"atr_pct":{"period":)" + R + R"(,"entry_below":)" + R + R"(,"above":true},"turtle":5,"adx":{}})",
         R"(,"entry":[{"kind":"atr_pct","period":)" + R + R"(,"entry_below":)" + R + R"(,"above":true}])"},
        {R"({"atr_pct":[[7,21,7],[7,21,7]],"stoch":[[7,21,7],[7,21,7],[7,21,7]],"roc":{"period":[7,21,7],"entry_below":[7,21,7]},"macd":[[7,21,7],[7,21,7],[7,21,7],[7,21,7]]})",
         R"(,"entry":{"macd":{"fast":)" + R + R"(,"slow":)" + R + R"(,"signal":)" + R + R"(,"hist_below_pct":)" + R +
             R"(},"stoch":{"k_period":)" + R + R"(,"smooth":)" + R + R"(,"entry":)" + R + R"(},"roc":{"period":)" + R +
             R"(,"entry_below":)" + R + R"(},"atr_pct":{"period":)" + R + R"(,"entry_below":)" + R + "}}"},
        {R"({"atr_pct":[[7,21,7],[7,21,7],true]})",
         R"(,"entry":[{"kind":"atr_pct","period":)" + R + R"(,"entry_below":)" + R + R"(,"above":true}])"},
        {R"([{"kind":"adx","period":)" + R + R"(,"threshold":)" + R + "}," + rsi + R"(,"x":1},{"kind":"macd","fast":)" + R +
             R"(,"slow":)" + R + R"(,"signal":)" + R + R"(,"hist_below_pct":)" + R + "}," + rsi + R"(,"tfs":["1"]}])",
         ",\"entry\":[" + rsi + "}," + rsi + R"(,"tfs":["1"]},{"kind":"macd","fast":)" + R + R"(,"slow":)" + R +
             R"(,"signal":)" + R + R"(,"hist_below_pct":)" + R + R"(},{"kind":"adx","period":)" + R +
             R"(,"threshold":)" + R + "}]"},
    };
    for (const EntryCase& c : cases) {
        auto axes = read(axes_with_entry(c.input));
        ASSERT_TRUE(axes) << c.input << ": " << axes.error().message;
        // Even an empty set counts as present, which keeps [] and {} apart from a missing entry.
        ASSERT_TRUE(axes->entry.has_value()) << c.input;
        EXPECT_EQ(written_entry(*axes), c.written) << c.input;
        // The written form reads back to the same record.
        auto again = read(json::write_compact(*axes));
        // A second trip catches a written form that looks right but loses something, such as an
        // empty tfs list, which differs from none.
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(*again, *axes) << c.input;
    }
}

TEST(ZorvanAxes, SlotOrderAndTheNinthCondition) {
    std::string eight = "[";
    // The closing bracket is left off, so the same text can be closed at eight conditions or
    // extended by a ninth.
    for (int i = 0; i < 8; ++i) eight += std::string(i ? "," : "") + R"({"kind":"dump","drop_pct":[1,2,1]})";
    auto ok = read(axes_with_entry(eight + "]"));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(entry_axes_len(*ok->entry), 8u);
    // Eight is accepted and nine is not; the message says that there are more than 8 entry
    // filters.
    EXPECT_EQ(message_of(axes_with_entry(eight + R"(,{"kind":"sma","period":[1,2,1]}])")), "фильтров входа больше 8");

    auto mixed = read(axes_with_entry(
        R"([{"kind":"dump","drop_pct":[1,2,1]},{"kind":3,"period":[1,2,1]},{"kind":"rsi","period":[1,2,1],"entry":[1,2,1]}])"));
    ASSERT_TRUE(mixed) << mixed.error().message;
    // The conditions are already sorted in the record, not just when written. The numeric kind 3
    // is sma, counting from rsi as 0.
    EXPECT_EQ((*mixed->entry)[0].kind(), CondKind::rsi);
    EXPECT_EQ((*mixed->entry)[1].kind(), CondKind::sma);
    EXPECT_EQ((*mixed->entry)[2].kind(), CondKind::dump);
}

struct FailCase {
    std::string entry;
    std::string message;
};

// The wording depends on the path taken. A range with four numbers fails with "expected 3 elements
// in sequence" inside a list condition, but with "expected fewer elements in array" inside a slot
// object. Kinds may be numbers from 0 to 8, so 9 is out of range, and 1.0 is refused for being a
// floating point number. null is valid as an element of tfs but not in place of the list.
TEST(ZorvanAxes, EntryFailures) {
    const FailCase cases[] = {
        {R"("rsi")", R"(invalid type: string "rsi", expected оси входа: объект слотов или список фильтров)"},
        {"5", "invalid type: integer `5`, expected оси входа: объект слотов или список фильтров"},
        {"true", "invalid type: boolean `true`, expected оси входа: объект слотов или список фильтров"},
        {R"(["rsi"])", R"(invalid type: string "rsi", expected struct FilterAxes)"},
        {"[3]", "invalid type: integer `3`, expected struct FilterAxes"},
        {R"([{"kind":9}])", "invalid value: integer `9`, expected variant index 0 <= i < 9"},
        {R"([{"kind":"SMA","period":[1,2,1]}])",
         "unknown variant `SMA`, expected one of `rsi`, `macd`, `stoch`, `sma`, `roc`, `atr_pct`, `dump`, `turtle`, `adx`"},
        {R"([{"kind":1.0}])", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"([{"period":[1,2,1]}])", "missing field `kind`"},
        {R"([{"kind":"rsi","period":[1,2,1],"entry_below":[1,2,1]}])", "missing field `entry`"},
        {R"([{"kind":"sma","period":[1,2]}])", "invalid length 2, expected struct ParamRange with 3 elements"},
        {R"([{"kind":"sma","period":[1,2,1,4]}])", "invalid length 4, expected 3 elements in sequence"},
        {R"([{"kind":"sma","period":{"min":"1","max":2,"step":1}}])", R"(invalid type: string "1", expected f64)"},
        {R"([{"kind":"sma","period":{"min":1,"step":1}}])", "missing field `max`"},
        {R"([{"kind":"sma","period":"1..2"}])", R"(invalid type: string "1..2", expected struct ParamRange)"},
        {R"([{"kind":"adx","period":[1,2,1],"threshold":[1,2,1],"above":"yes"}])",
         R"(invalid type: string "yes", expected a boolean)"},
        {R"([{"kind":"sma","period":[1,2,1],"tfs":"15"}])", R"(invalid type: string "15", expected a sequence)"},
        {R"([{"kind":"sma","period":[1,2,1],"tfs":null}])", "invalid type: null, expected a sequence"},
        {R"([{"kind":"sma","period":[1,2,1],"tfs":[15]}])", "invalid type: integer `15`, expected string or map"},
        {R"([{"kind":"sma","period":[1,2,1],"tfs":["15m"]}])",
         "unknown variant `15m`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, `D`"},
        {R"({"rsi":5})", "invalid type: integer `5`, expected struct RsiAxes"},
        {R"({"dump":"x"})", R"(invalid type: string "x", expected struct DumpAxes)"},
        {R"({"atr_pct":[[1,2,1]]})", "invalid length 1, expected struct AtrPctAxes with 3 elements"},
        {R"({"sma":[]})", "invalid length 0, expected struct SmaAxes with 1 element"},
        {R"({"rsi":[[1,2,1],[1,2,1],[1,2,1]]})", "invalid length 3, expected fewer elements in array"},
        {R"({"rsi":[[1,2,1],[1,2]]})", "invalid length 2, expected struct ParamRange with 3 elements"},
        {R"({"rsi":[[1,2,1],[1,2,1,1]]})", "invalid length 4, expected fewer elements in array"},
        {R"({"atr_pct":[[1,2,1],[1,2,1],1]})", "invalid type: integer `1`, expected a boolean"},
    };
    for (const FailCase& c : cases) {
        EXPECT_EQ(message_of(axes_with_entry(c.entry)), c.message) << c.entry;
    }
}

TEST(ZorvanAxes, RecordFormsDefaultsAndFailures) {
    // Seven ranges in the array form: everything else takes its default.
    auto seven = read("[[14,14,1],[20,40,1],[1,2,0.5],[3,8,1],[10,20,5],[0,50,25],[1,1.5,0.25]]");
    ASSERT_TRUE(seven) << seven.error().message;
    EXPECT_EQ(seven->grid_shape, GridShape::Offset);
    EXPECT_EQ(seven->exit_mode, ExitMode::Fixed);
    EXPECT_EQ(seven->exit_base, ExitBase::Average);
    EXPECT_FALSE(seven->trail_linked);
    // The default is the range from 0 to 0 with step 1, not a step of 0, as the head text shows.
    EXPECT_EQ(seven->power_coef, kSinglePointZero);
    EXPECT_EQ(seven->trail_distance_pct, kSinglePointZero);
    EXPECT_FALSE(seven->entry.has_value());
    // The array holds the same numbers as the head, so equal text also proves that each range went
    // to its own member.
    EXPECT_EQ(json::write_compact(*seven), "{" + kHead + "}");
    EXPECT_EQ(seven->tp_pct, (ParamRange{1, 2, 0.5}));

    auto fifteen = read(R"([[14,14,1],[20,40,1],[1,2,0.5],[3,8,1],[10,20,5],[0,50,25],[1,1.5,0.25],"power",[1,2,1],"trailing",[1,2,1],[1,1,1],true,"breakeven",[]])");
    ASSERT_TRUE(fifteen) << fifteen.error().message;
    EXPECT_EQ(fifteen->grid_shape, GridShape::Power);
    EXPECT_TRUE(fifteen->trail_linked);
    ASSERT_TRUE(fifteen->entry.has_value());
    // An empty list in the last place gives a set with no conditions, not an absent one.
    EXPECT_EQ(entry_axes_len(*fifteen->entry), 0u);

    // log_coef, the seventh range, is the last element that must be there, so six elements fail at
    // length 6 although the message speaks of 15.
    EXPECT_EQ(message_of("[[14,14,1],[20,40,1],[1,2,0.5],[3,8,1],[10,20,5],[0,50,25]]"),
              "invalid length 6, expected struct ZorvanAxes with 15 elements");
    EXPECT_EQ(message_of(R"([[14,14,1],[20,40,1],[1,2,0.5],[3,8,1],[10,20,5],[0,50,25],[1,1.5,0.25],"power",[1,2,1],"trailing",[1,2,1],[1,1,1],true,"breakeven",[],1])"),
              "invalid length 16, expected fewer elements in array");
    // orders and others are missing too; the first one in declared order is named.
    EXPECT_EQ(message_of(R"({"rsi_period":[14,14,1],"rsi_entry":[20,40,1],"coverage_pct":[1,2,1]})"),
              "missing field `tp_pct`");
    EXPECT_EQ(message_of(R"("axes")"), R"(invalid type: string "axes", expected struct ZorvanAxes)");
    // The head is cut right before the key, which leaves the comma in place, and the member is
    // added again with a bad value.
    EXPECT_EQ(message_of("{" + kHead.substr(0, kHead.find("\"trail_linked\"")) + R"("trail_linked":"no"})"),
              R"(invalid type: string "no", expected a boolean)");
    EXPECT_EQ(message_of("{" + kHead.substr(0, kHead.find("\"tp_pct\"")) + R"("tp_pct":[1,2]})"),
              "invalid length 2, expected struct ParamRange with 3 elements");
    EXPECT_EQ(message_of("{" + kHead.substr(0, kHead.find("\"tp_pct\"")) + R"("tp_pct":[1,2,0.5,3]})"),
              "invalid length 4, expected fewer elements in array");

    // Ranges: either form, any numbers, extra keys ignored, nothing checked.
    const auto range = deserialize_param_range(nlohmann::json::parse(R"({"min":5,"max":-1,"step":0,"note":"x"})"));
    ASSERT_TRUE(range);
    // A maximum below the minimum and a step of 0 are read as they stand, so code that walks a
    // range cannot rely on the reader to have refused them.
    EXPECT_EQ(*range, (ParamRange{5, -1, 0}));
    EXPECT_EQ(*deserialize_param_range(nlohmann::json::parse("[1,5,1]")), (ParamRange{1, 5, 1}));
    EXPECT_EQ(json::write_compact(ParamRange{1, 5, 1}), R"({"min":1.0,"max":5.0,"step":1.0})");
}

TEST(EntryAxes, ReadersAndWriterEntryPoints) {
    // There are two layers: the read succeeds, and the optional inside it is empty.
    EXPECT_FALSE(entry_axes_from_value(nullptr).value().has_value());
    const auto list = entry_axes_from_list(nlohmann::json::parse(R"([{"kind":"sma","period":[1,2,1]}])"));
    ASSERT_TRUE(list);
    EXPECT_EQ(entry_axes_len(*list), 1u);
    const auto legacy = entry_axes_from_legacy_object(nlohmann::json::parse(R"({"sma":[[1,2,1]]})"));
    ASSERT_TRUE(legacy);
    // The slot object and the list lead to equal records, so later code need not know which form
    // was sent.
    EXPECT_EQ(*legacy, *list);
    const auto one = filter_axes_from_content(nlohmann::json::parse(R"({"kind":"sma","period":[1,2,1],"tfs":["1"]})"));
    ASSERT_TRUE(one);
    // "1" comes second after null in the written order, and its value is 1 << 1 = 2.
    EXPECT_EQ(one->tfs, 2);
    json::Writer none;
    none.begin_object();
    // This function writes the key and its value into an object that the caller has opened. For an
    // absent entry it writes null, whereas the record's own writer leaves the member out.
    serialize_entry_axes(std::nullopt, none);
    none.end_object();
    EXPECT_EQ(none.take(), R"({"entry":null})");
    json::Writer some;
    some.begin_object();
    serialize_entry_axes(*list, some);
    some.end_object();
    EXPECT_EQ(some.take(), R"({"entry":{"sma":{"period":{"min":1.0,"max":2.0,"step":1.0}}}})");
}

TEST(ComboCountRecord, WritesTheThreeCounts) {
    // The total is the largest 64-bit unsigned value, and 9 + 18446744073709551606 adds up to it.
    // Passing these counts through a double would change their digits.
    EXPECT_EQ(json::write_compact(ComboCount{18446744073709551615ull, 9, 18446744073709551606ull}),
              R"({"total":18446744073709551615,"kept":9,"dropped":18446744073709551606})");
}

}  // namespace
}  // namespace zorvan::records
