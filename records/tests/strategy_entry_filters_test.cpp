/*
 * Pins how sets of entry filters are read, ordered, limited and written. Table samples go through
 * read_set, which picks the text, parsed-value or buffered-content reader and leaves the position
 * out of a failure, so one expected message can serve three readers. write_set turns a set that
 * was read back into JSON for an exact comparison. Further tests cover positions in text, null for
 * an absent set, insertion at the limit, and conversion to and from the legacy slots.
 */
#include "records/strategy/entry_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/tests/strategy_support.h"

namespace zorvan::records {
namespace {

using namespace strategy_test;

Outcome<EntryFilters> read_set(Source s, std::string_view text) {
    return read_via<EntryFilters>(
        s, text, [](std::string_view t) { return entry_filters_from_reader(t); },
        [](const nlohmann::json& v) { return entry_filters_from_value(v); },
        [](const json::Content& c) { return entry_filters_from_content(c); });
}

std::string write_set(const EntryFilters& set) {
    json::Writer w;
    serialize_entry_filters(set, w);
    return w.take();
}

// The expected text is compared with a std::string, so by characters and not by pointer. Member
// order, the choice of object or list, and the number form all count: a level given as 30 must
// come out as 30.0, while a period of 14 stays 14.
struct RoundTrip {
    const char* input;
    const char* written;
};

// Every case reads alike through all three sources and is written in the canonical form.
const RoundTrip kRoundTrips[] = {
    {"[]", "{}"},
    {"{}", "{}"},
    // Sorted by kind, written in the object form.
    {R"([{"kind":"sma","period":20},{"kind":"rsi","period":14,"entry_below":30}])",
     R"({"rsi":{"period":14,"entry_below":30.0},"sma":{"period":20}})"},
    // Two of one kind keep their order and force the list.
    {R"([{"kind":"rsi","period":14,"entry_below":30},{"kind":"rsi","period":7,"entry_below":25.5}])",
     R"([{"kind":"rsi","period":14,"entry_below":30.0},{"kind":"rsi","period":7,"entry_below":25.5}])"},
    {R"([{"kind":"sma","period":10},{"kind":"rsi","period":14,"entry_below":30},{"kind":"sma","period":20}])",
     R"([{"kind":"rsi","period":14,"entry_below":30.0},{"kind":"sma","period":10},{"kind":"sma","period":20}])"},
    // A timeframe forces the list and is written last; "tf" null is no timeframe.
    {R"([{"tf":"15","entry_below":30,"period":14,"kind":"rsi"}])",
     R"([{"kind":"rsi","period":14,"entry_below":30.0,"tf":"15"}])"},
    {R"([{"kind":"rsi","period":14,"entry_below":30,"tf":null}])",
     R"({"rsi":{"period":14,"entry_below":30.0}})"},
    {R"([{"kind":"dump","drop_pct":3,"tf":{"D":null}}])", R"([{"kind":"dump","drop_pct":3.0,"tf":"D"}])"},
    // `above` true forces the list and is written; false is never written.
    {R"([{"kind":"atr_pct","period":14,"entry_below":1.5,"above":true}])",
     R"([{"kind":"atr_pct","period":14,"entry_below":1.5,"above":true}])"},
    {R"([{"kind":"atr_pct","period":14,"entry_below":1.5,"above":false}])",
     R"({"atr_pct":{"period":14,"entry_below":1.5}})"},
    {R"([{"kind":"adx","period":14,"threshold":25,"above":false}])",
     R"([{"kind":"adx","period":14,"threshold":25.0}])"},
    {R"([{"kind":"turtle","period":20,"inner_amp":0.5}])",
     R"([{"kind":"turtle","period":20,"inner_amp":0.5}])"},
    // The kind first, "tf" among the body's members, unknown members of any shape.
    {R"([{"kind":"rsi","period":14,"entry_below":30,"x":[1,{"a":"\u00e9"}],"tf":"60"},)"
     R"({"kind":"macd","fast":12,"tf":"240","slow":26,"signal":9,"hist_below_pct":-0.5,"note":{"deep":[[]]}}])",
     R"([{"kind":"rsi","period":14,"entry_below":30.0,"tf":"60"},)"
     R"({"kind":"macd","fast":12,"slow":26,"signal":9,"hist_below_pct":-0.5,"tf":"240"}])"},
    // The kind number and unknown members.
    {R"([{"kind":0,"period":14,"entry_below":30,"note":"x"}])", R"({"rsi":{"period":14,"entry_below":30.0}})"},
    {R"([{"kind":8,"period":14,"threshold":20}])", R"([{"kind":"adx","period":14,"threshold":20.0}])"},
    // The object form: array bodies, null members, skipped keys, `above` kept.
    {R"({"rsi":[14,30],"atr_pct":[14,1.5],"dump":null,"turtle":{"period":1},"adx":5,"kind":"x","tf":"15"})",
     R"({"rsi":{"period":14,"entry_below":30.0},"atr_pct":{"period":14,"entry_below":1.5}})"},
    {R"({"atr_pct":{"period":14,"entry_below":1,"above":true}})",
     R"([{"kind":"atr_pct","period":14,"entry_below":1.0,"above":true}])"},
    {R"({"atr_pct":[14,1,true]})", R"([{"kind":"atr_pct","period":14,"entry_below":1.0,"above":true}])"},
    {R"({"rsi":{"period":14,"entry_below":30,"tf":"15","kind":"adx"}})", R"({"rsi":{"period":14,"entry_below":30.0}})"},
    // A single filter object where a set is expected holds none of the seven keys.
    {R"({"kind":"rsi","period":14,"entry_below":30})", "{}"},
    {R"({"dump":[3.5],"roc":{"period":9,"entry_below":-1},"stoch":[14,3,20],"macd":{"fast":12,"slow":26,"signal":9,"hist_below_pct":0},"sma":[50]})",
     R"({"macd":{"fast":12,"slow":26,"signal":9,"hist_below_pct":0.0},"stoch":{"k_period":14,"smooth":3,"entry_below":20.0},"sma":{"period":50},"roc":{"period":9,"entry_below":-1.0},"dump":{"drop_pct":3.5}})"},
};

// The object form has one slot per kind for seven kinds. Two filters of one kind, a timeframe, a
// true `above`, or a turtle or adx filter do not fit it and lead to the list. For example sma 20
// followed by rsi 14/30 fills one slot each and becomes an object with rsi first, while a lone rsi
// with `tf` "15" becomes a one-element list. Turtle and adx keys inside an object are skipped even
// when their bodies would not fit, such as 5.
TEST(EntryFilterSet, ReadsBothFormsFromEverySourceAndWritesCanonically) {
    for (const RoundTrip& c : kRoundTrips) {
        for (Source s : kAllSources) {
            const auto got = read_set(s, c.input);
            // Ends the test here, because the value of a failed Outcome is just a
            // default-constructed set and comparing it would mislead.
            ASSERT_TRUE(got.ok) << source_name(s) << " " << c.input << ": " << got.message;
            EXPECT_EQ(write_set(got.value), c.written) << source_name(s) << " " << c.input;
            // The written form reads back to the same set.
            const auto again = read_set(Source::text, write_set(got.value));
            ASSERT_TRUE(again.ok) << again.message;
            // The text check above pins the form; this one shows that writing lost nothing the set
            // holds, such as the order of two rsi filters with periods 14 and 7.
            EXPECT_EQ(again.value, got.value) << c.input;
        }
    }
}

// Builds a list one past the limit of eight: i runs from 0 to 7, giving sma periods 10 to 17, each
// with a trailing comma so that the ninth can be appended directly. A ninth sma 10 equals the
// first filter and is still refused, so equal filters are not merged.
std::string nine_filters(const char* ninth) {
    std::string s = "[";
    for (int i = 0; i < 8; ++i) s += R"({"kind":"sma","period":)" + std::to_string(10 + i) + "},";
    return s + ninth + "]";
}

// Owns its strings, unlike RoundTrip, because some inputs are temporaries returned by nine_filters
// and a pointer into them would dangle once the table is built.
struct Failure {
    std::string input;
    std::string message;
};

// Failures with the same message on every source.
const Failure kFailures[] = {
    {R"("rsi")", R"(invalid type: string "rsi", expected набор фильтров входа: объект слотов или список фильтров)"},
    {"5", "invalid type: integer `5`, expected набор фильтров входа: объект слотов или список фильтров"},
    {"true", "invalid type: boolean `true`, expected набор фильтров входа: объект слотов или список фильтров"},
    {"null", "invalid type: null, expected набор фильтров входа: объект слотов или список фильтров"},
    {R"(["rsi"])", R"(invalid type: string "rsi", expected struct EntryFilter)"},
    {"[null]", "invalid type: null, expected struct EntryFilter"},
    {"[[0,14,30]]", "invalid type: sequence, expected struct EntryFilter"},
    {nine_filters(R"({"kind":"rsi","period":14,"entry_below":30})"), "фильтров входа больше 8"},
    {nine_filters(R"({"kind":"sma","period":10})"), "фильтров входа больше 8"},
    {R"([{"tf":"15"}])", "missing field `kind`"},
    {R"([{"kind":9}])", "invalid value: integer `9`, expected variant index 0 <= i < 9"},
    {R"([{"kind":"RSI"}])",
     "unknown variant `RSI`, expected one of `rsi`, `macd`, `stoch`, `sma`, `roc`, `atr_pct`, `dump`, `turtle`, `adx`"},
    {R"([{"kind":true}])", "invalid type: boolean `true`, expected variant identifier"},
    {R"([{"kind":-1}])", "invalid type: integer `-1`, expected variant identifier"},
    {R"([{"kind":1.5}])", "invalid type: floating point `1.5`, expected variant identifier"},
    {R"([{"kind":null}])", "invalid type: null, expected variant identifier"},
    {R"([{"kind":"rsi","period":14}])", "missing field `entry_below`"},
    {R"([{"kind":"macd","hist_below_pct":0}])", "missing field `fast`"},
    {R"([{"kind":"rsi","period":14.0,"entry_below":30}])", "invalid type: floating point `14.0`, expected usize"},
    {R"([{"kind":"rsi","period":-1,"entry_below":30}])", "invalid value: integer `-1`, expected usize"},
    {R"([{"kind":"rsi","period":"14","entry_below":30}])", R"(invalid type: string "14", expected usize)"},
    {R"([{"kind":"rsi","period":14,"entry_below":"30"}])", R"(invalid type: string "30", expected f64)"},
    {R"([{"kind":"atr_pct","period":14,"entry_below":1,"above":1}])", "invalid type: integer `1`, expected a boolean"},
    {R"([{"kind":"adx","period":14,"threshold":1,"above":null}])", "invalid type: null, expected a boolean"},
    {R"([{"kind":"rsi","period":14,"entry_below":30,"tf":"15m"}])",
     "unknown variant `15m`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, `D`"},
    {R"({"rsi":[14]})", "invalid length 1, expected struct RsiFilter with 2 elements"},
    {R"({"sma":[]})", "invalid length 0, expected struct SmaFilter with 1 element"},
    {R"({"atr_pct":[14]})", "invalid length 1, expected struct AtrPctFilter with 3 elements"},
    {R"({"atr_pct":[14,1.5,1]})", "invalid type: integer `1`, expected a boolean"},
    {R"({"rsi":5})", "invalid type: integer `5`, expected struct RsiFilter"},
    {R"({"dump":"3"})", R"(invalid type: string "3", expected struct DumpFilter)"},
    {R"({"macd":{"fast":12,"slow":26,"signal":9}})", "missing field `hist_below_pct`"},
};

// The wording depends on what was found. A kind of 9 is a number outside 0 to 8 and gives an
// invalid value, -1 and 1.5 are rejected as types, and an unknown name is answered with the nine
// accepted ones. A short array body reports its own length and the full element count, so
// `{"atr_pct":[14]}` gives length 1 against 3 elements.
TEST(EntryFilterSet, FailuresNameWhatWasFoundAndExpected) {
    for (const Failure& c : kFailures) {
        for (Source s : kAllSources) {
            const auto got = read_set(s, c.input);
            EXPECT_FALSE(got.ok) << source_name(s) << " " << c.input;
            EXPECT_EQ(got.message, c.message) << source_name(s) << " " << c.input;
        }
    }
}

TEST(EntryFilterSet, FailuresThatDependOnTheSource) {
    // A timeframe of the wrong type.
    const char* tf_number = R"([{"kind":"rsi","period":14,"entry_below":30,"tf":15}])";
    EXPECT_EQ(read_set(Source::value, tf_number).message,
              "invalid type: integer `15`, expected string or map");
    EXPECT_EQ(read_set(Source::content, tf_number).message,
              "invalid type: integer `15`, expected string or map");
    EXPECT_FALSE(read_set(Source::text, tf_number).ok);
    // A body array that is too long.
    const char* too_long = R"({"rsi":[14,30,1]})";
    // The rsi body takes two elements and gets three. The parsed value and the buffered content
    // report the full length of 3, while the text reader complains about what follows the second
    // element.
    EXPECT_EQ(read_set(Source::value, too_long).message,
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read_set(Source::content, too_long).message,
              "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(read_set(Source::text, too_long).message, "trailing characters");
}

// A key counts as seen whatever its value: a null rsi slot followed by a filled one is a
// duplicate, and so is `tf` "5" followed by null, although null on its own means no timeframe.
TEST(EntryFilterSet, RepeatedKeysFailWhereTheSourceKeepsThem) {
    const Failure cases[] = {
        {R"({"rsi":null,"rsi":{"period":14,"entry_below":30}})", "duplicate field `rsi`"},
        {R"([{"kind":"rsi","kind":"rsi","period":14,"entry_below":30}])", "duplicate field `kind`"},
        {R"([{"kind":"rsi","tf":"5","tf":null,"period":14,"entry_below":30}])", "duplicate field `tf`"},
        {R"([{"kind":"rsi","period":14,"period":7,"entry_below":30}])", "duplicate field `period`"},
    };
    for (const Failure& c : cases) {
        for (Source s : {Source::text, Source::content}) {
            EXPECT_EQ(read_set(s, c.input).message, c.message) << source_name(s) << " " << c.input;
        }
        // A parsed value holds each key once: the last one counts.
        EXPECT_TRUE(read_set(Source::value, c.input).ok) << c.input;
    }
}

TEST(EntryFilterSet, TextFailuresCarryTheirPosition) {
    const auto r = entry_filters_from_reader("[\n  {\"kind\": 9}\n]");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().has_position);
    EXPECT_EQ(r.error().line, 2u);
    // rfind with start 0 matches at the front or not at all, which makes this a prefix test; the
    // column that follows the line number is left open.
    EXPECT_EQ(r.error().text().rfind("invalid value: integer `9`, expected variant index 0 <= i < 9 at line 2", 0), 0u);
    // A filter whose body cannot be read fails after its closing brace, wherever in the body
    // the fault is.
    const struct {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"([{"kind":"rsi","period":"14","entry_below":30}])",
         R"(invalid type: string "14", expected usize at line 1 column 46)"},
        {"[\n  {\"kind\": \"macd\", \"fast\": 12, \"tf\": \"60\", \"slow\": 26, \"signal\": 9}\n]",
         "missing field `hist_below_pct` at line 2 column 67"},
        {R"([{"kind":"rsi","tf":"60","period":14,"entry_below":30,"tf":"5"}])",
         "duplicate field `tf` at line 1 column 58"},
    };
    // In the first text column 46 is the closing brace, not the faulty "14" at columns 25 to 28,
    // and column 67 in the second is the brace too. A repeated `tf` differs: column 58 is the
    // closing quote of the second key, so it is reported there without waiting for the brace.
    for (const auto& c : cases) {
        const auto got = entry_filters_from_reader(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().text(), c.failure) << c.text;
    }
}

// Two layers are unwrapped: the outer result says whether reading worked, the inner optional
// whether there is a set. Null is a success without a set, `[]` is a success with a set of length
// 0, and a wrong type such as 5 fails the outer layer instead of counting as absent.
TEST(EntryFilterSet, OptionalFormsMapNullToNoSet) {
    EXPECT_FALSE(opt_entry_filters_from_value(nullptr).value().has_value());
    EXPECT_FALSE(opt_entry_filters_from_reader(" null ").value().has_value());
    EXPECT_FALSE(opt_entry_filters_from_content(content_of("null")).value().has_value());
    const auto present = opt_entry_filters_from_reader("[]");
    ASSERT_TRUE(present && present->has_value());
    EXPECT_EQ(entry_filters_len(**present), 0u);
    EXPECT_FALSE(opt_entry_filters_from_value(5));
}

// A false result from entry_table_insert means the filter went in, a true one that the table was
// full. The sequence sma 10, rsi, sma 20 is stored as rsi, sma 10, sma 20: kinds are sorted, and
// filters of one kind stay in the order of insertion.
TEST(EntryFilterSet, InsertKeepsKindOrderAndRefusesANinth) {
    EntryFilters set;
    const EntryFilter sma_a{SmaFilter{10}, std::nullopt};
    const EntryFilter sma_b{SmaFilter{20}, Timeframe::M15};
    const EntryFilter rsi{RsiFilter{14, 30}, std::nullopt};
    EXPECT_FALSE(entry_table_insert(set, sma_a));
    EXPECT_FALSE(entry_table_insert(set, rsi));
    EXPECT_FALSE(entry_table_insert(set, sma_b));
    ASSERT_EQ(entry_filters_len(set), 3u);
    EXPECT_EQ(set[0], rsi);
    EXPECT_EQ(set[1], sma_a);
    EXPECT_EQ(set[2], sma_b);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(entry_table_insert(set, rsi));
    // Three filters plus the five equal rsi ones make eight. The copy is taken before the refused
    // insert, so the check after it can show that the table was left as it was.
    const EntryFilters full = set;
    EXPECT_TRUE(entry_table_insert(set, rsi));
    EXPECT_EQ(set, full);
    EXPECT_EQ(EntryFiltersFull{}.text(), "фильтров входа больше 8");
    EXPECT_EQ(EntryFiltersFull::debug_name(), "EntryFiltersFull");
}

// The legacy record has a slot per kind. Conversion follows the order of kinds and not of
// assignment, so rsi precedes dump although dump is set first here.
TEST(EntryFilterSet, LegacyConversionsAndNonFiniteLevels) {
    LegacyEntry legacy;
    legacy.dump = DumpFilter{3};
    legacy.rsi = RsiFilter{14, std::nan("")};
    const EntryFilters set = entry_filters_from_legacy(legacy);
    ASSERT_EQ(entry_filters_len(set), 2u);
    EXPECT_EQ(set[0].kind(), CondKind::rsi);
    EXPECT_TRUE(entry_filters_is_legacy(set));
    // JSON has no NaN, so the level is written as null while the set itself still holds it.
    EXPECT_EQ(write_set(set), R"({"rsi":{"period":14,"entry_below":null},"dump":{"drop_pct":3.0}})");
    const auto back = entry_filters_to_legacy(set);
    ASSERT_TRUE(back.has_value());
    // Compares the dump slot, since the rsi slot holds a NaN and a NaN is unequal even to itself.
    EXPECT_EQ(back->dump, legacy.dump);
    EntryFilters with_tf = set;
    // Index 1 is the dump filter. One timeframe makes the whole set unconvertible; it is not
    // silently dropped.
    with_tf[1].tf = Timeframe::M60;
    EXPECT_FALSE(entry_filters_to_legacy(with_tf).has_value());
    EXPECT_TRUE(entry_filters_is_legacy(EntryFilters{}));
}

// A kind may be given by name or by its index in the order rsi, macd, stoch, sma, roc, so 4 reads
// as roc. std::get throws if the condition has another type, so the kind is checked along with the
// numbers.
TEST(EntryFilter, OneFilterFromTextAndContent) {
    const auto a = read_entry_filter_json(R"({"kind":"stoch","k_period":14,"smooth":3,"entry_below":20,"tf":"240"})");
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->tf, Timeframe::M240);
    EXPECT_EQ(std::get<StochFilter>(a->cond), (StochFilter{14, 3, 20}));
    const auto b = read_entry_filter(content_of(R"({"kind":4,"period":9,"entry_below":-1})"));
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_EQ(std::get<RocFilter>(b->cond), (RocFilter{9, -1}));
    json::Writer w;
    serialize_entry_filter(*a, w);
    EXPECT_EQ(w.take(), R"({"kind":"stoch","k_period":14,"smooth":3,"entry_below":20.0,"tf":"240"})");
    EXPECT_EQ(read_entry_filter_json("[]").error().message, "invalid type: sequence, expected struct EntryFilter");
    // Takes the object alternative out of the Content variant, to hand over bare members without
    // the surrounding filter.
    json::ContentEntries members = std::get<json::ContentEntries>(content_of(R"({"period":5})").v);
    EXPECT_EQ(filter_cond_from_content(members).error().message, "missing field `kind`");
}

}  // namespace
}  // namespace zorvan::records
