// Writing: float and string spelling, omission rules, key order, compact and indented layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "records/enums.h"
#include "records/json/json.h"
#include "records/json/number_text.h"
#include "records/json/output_buffer.h"

namespace zorvan::records::json {
namespace {

// Whole values keep a ".0", so the text still reads as a floating number. The table pins where the
// spelling changes: 1e15 is written out in full and 1e16 takes an exponent, while 0.00001 stays
// plain and 1e-6 does not.
TEST(JsonWriter, FloatsShortestRoundTrip) {
    const std::pair<double, const char*> cases[] = {
        {2.0, "2.0"},          {0.1, "0.1"},
        {100.0, "100.0"},      {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1e-6, "1e-6"},        {0.00001, "0.00001"},
        {-0.0, "-0.0"},        {0.0, "0.0"},
        {12.5, "12.5"},        {0.25, "0.25"},
        {0.001234, "0.001234"}, {1500.0, "1500.0"},
        {1.5e20, "1.5e+20"},   {2.5e-7, "2.5e-7"},
        {5e-324, "5e-324"},    {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-43125.75, "-43125.75"}, {123456789012345.6, "123456789012345.6"},
        {1.0 / 3.0, "0.3333333333333333"},
        // Prices: the last digit in either half of fifteen, and in neither.
        {40123.4567, "40123.4567"}, {0.1234567, "0.1234567"},
        {1234567.1, "1234567.1"},   {12.00000001, "12.00000001"},
        {0.00012, "0.00012"},       {-99999999.99, "-99999999.99"},
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(write_compact(v), text) << v;
        // Reads back to the same value.
        auto back = read_text<double>(text);
        ASSERT_TRUE(back.ok());
        // The sign is compared separately because -0.0 == 0.0 holds, so the value check below
        // would accept a zero that had lost its minus.
        EXPECT_EQ(std::signbit(*back), std::signbit(v));
        EXPECT_EQ(*back, v);
    }
    // JSON has no spelling for NaN or the infinities, so they become null. They stay out of the
    // table above because null could not read back as the same value.
    EXPECT_EQ(write_compact(std::nan("")), "null");
    EXPECT_EQ(write_compact(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(write_compact(-std::numeric_limits<double>::infinity()), "null");
    // Inside a list or a pair the null keeps its place, so later elements do not shift: {1, NaN,
    // 2.5} still has three entries.
    EXPECT_EQ(write_compact(std::vector<double>{1, std::nan(""), 2.5}), "[1.0,null,2.5]");
    EXPECT_EQ(write_compact(std::pair<double, double>{std::nan(""), 3}), "[null,3.0]");
}

TEST(JsonWriter, IntegersAndStrings) {
    // The lowest int64 is built by subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal before the minus is applied.
    EXPECT_EQ(write_compact(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    EXPECT_EQ(write_compact(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    // std::uint8_t is usually a character type, so this checks that it is written as a number and
    // not as one raw byte.
    EXPECT_EQ(write_compact(std::uint8_t{255}), "255");
    EXPECT_EQ(write_compact(std::string("a\nb\tc\"d\\e")), R"("a\nb\tc\"d\\e")");
    EXPECT_EQ(write_compact(std::string("\x01\x1f\b\f\r")), R"("\u0001\u001f\b\f\r")");
    // The slash, the byte 0x7f and the UTF-8 bytes of é pass through unescaped.
    EXPECT_EQ(write_compact(std::string("é/\x7f")), "\"é/\x7f\"");
    // Built by count, since a string made from the literal "\0" would end at the zero byte and be
    // empty.
    EXPECT_EQ(write_compact(std::string(1, '\0')), R"("\u0000")");
    // Long runs of plain bytes around escapes.
    std::string s = std::string(20, 'a') + "\"" + std::string(20, 'b');
    EXPECT_EQ(write_compact(s), "\"" + std::string(20, 'a') + "\\\"" + std::string(20, 'b') + "\"");
}

struct Inner {
    std::string host;
    std::uint16_t port = 0;
    static constexpr std::string_view json_name = "Inner";
    static constexpr auto json_fields() {
        return fields(field("host", &Inner::host), field("port", &Inner::port));
    }
};

struct Outer {
    std::optional<Inner> vps;
    std::optional<std::string> locale;
    static constexpr std::string_view json_name = "Outer";
    static constexpr auto json_fields() {
        // The key comes from the name given to field(), not from the member: locale is written as
        // cabinet_locale.
        return fields(field("vps", &Outer::vps), field("cabinet_locale", &Outer::locale));
    }
};

// One member for each omission rule, with a and params left without a rule so that their empty
// values show up in the output.
struct Omits {
    std::optional<double> a;
    std::optional<double> b;
    std::vector<int> list;
    bool above = false;
    Params params;
    int n = 0;
    static constexpr std::string_view json_name = "Omits";
    static constexpr auto json_fields() {
        return fields(field("a", &Omits::a), field("b", &Omits::b).skip_if_none(),
                      field("list", &Omits::list).skip_if_empty(),
                      field("above", &Omits::above).skip_if_false(),
                      field("params", &Omits::params),
                      field("n", &Omits::n).skip_if([](int v) { return v < 0; }));
    }
};

TEST(JsonWriter, DeclaredOrderAndOmission) {
    Omits o;
    // On a default record b, list and above are dropped by their rules. The empty optional a has
    // none and becomes null, params stays as {}, and n is 0, which its predicate keeps because
    // only negative values are skipped.
    EXPECT_EQ(write_compact(o), R"({"a":null,"params":{},"n":0})");
    o.b = 1;
    o.list = {1};
    o.above = true;
    o.n = -1;
    // "b" goes in before "a", yet the expected text has "a" first: record fields follow their
    // declared order, keys inside params come out sorted.
    o.params["b"] = 1;
    o.params["a"] = nlohmann::json::array({nullptr, true, 1.5, -2, "x"});
    EXPECT_EQ(write_compact(o),
              R"({"a":null,"b":1.0,"list":[1],"above":true,"params":{"a":[null,true,1.5,-2,"x"],"b":1}})");
}

TEST(JsonWriter, IndentedLayout) {
    Outer none;
    EXPECT_EQ(write_indented(none), "{\n  \"vps\": null,\n  \"cabinet_locale\": null\n}");
    Outer some{Inner{"10.0.0.5", 22}, "ru-RU"};
    EXPECT_EQ(write_indented(some),
              "{\n  \"vps\": {\n    \"host\": \"10.0.0.5\",\n    \"port\": 22\n  },\n"
              "  \"cabinet_locale\": \"ru-RU\"\n}");
    // Reads back.
    auto back = read_text<Outer>(write_indented(some));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->vps->port, 22);
    EXPECT_EQ(write_compact(some), R"({"vps":{"host":"10.0.0.5","port":22},"cabinet_locale":"ru-RU"})");
    // The writer is driven by hand here to reach empty containers below the top level; they close
    // on the same line, with no break or indent between the brackets.
    Writer w(Writer::Layout::Indented);
    w.begin_object();
    w.key("e");
    w.begin_object();
    w.end_object();
    w.key("l");
    w.begin_array();
    w.end_array();
    w.end_object();
    EXPECT_EQ(w.take(), "{\n  \"e\": {},\n  \"l\": []\n}");
}

// Text far longer than any room taken at once, and the text handed out and taken up again in
// the middle: nothing lost, nothing left over.
TEST(JsonWriter, LongTextAndTheBufferMidWay) {
    std::vector<std::string> items;
    std::string expected = "[";
    for (int i = 0; i < 20000; ++i) {
        // Every seventh item holds a quote and a run of 0 to 299 plain bytes, so escapes fall at
        // many different offsets in the output.
        items.push_back(i % 7 ? "coin" + std::to_string(i) : "q\"" + std::string(static_cast<std::size_t>(i % 300), 'x'));
        // The expected text is put together without the writer. For i = 7 the item is q" and seven
        // x; substr(2) drops the first two characters and the escaped q\" takes their place.
        expected += (i ? "," : "") + std::string("\"") +
                    (i % 7 ? items.back() : "q\\\"" + items.back().substr(2)) + "\"";
    }
    expected += "]";
    EXPECT_EQ(write_compact(items), expected);

    Writer w;
    w.begin_array();
    w.element();
    w.u64(7);
    // Text appended straight to the buffer must bring its own comma. The writer still knows that
    // the array has an element, so the next element() adds the comma before 0.5.
    w.buffer() += ",\"by hand\"";
    w.buffer().reserve(1 << 20);
    // The copy takes the text so far and the open array with it. Writing 0.5 to w afterwards must
    // not reach it, so it closes as [7,"by hand"].
    Writer copy = w;
    w.element();
    w.f64(0.5);
    w.end_array();
    EXPECT_EQ(w.take(), R"([7,"by hand",0.5])");
    copy.end_array();
    EXPECT_EQ(copy.take(), R"([7,"by hand"])");
}

struct Tick {
    std::int64_t t = 0;
    double price = 0;
    std::optional<double> size;
    bool taker = false;
    ExitMode mode = ExitMode::Fixed;
    std::uint8_t flags = 0;
    static constexpr std::string_view json_name = "Tick";
    static constexpr auto json_fields() {
        return fields(field("t", &Tick::t), field("price", &Tick::price),
                      field("size", &Tick::size).skip_if_none(), field("taker", &Tick::taker),
                      field("mode", &Tick::mode), field("flags", &Tick::flags));
    }
};

struct Tape {
    std::string symbol;
    std::vector<Tick> ticks;
    std::vector<std::pair<double, double>> book;
    std::vector<std::string> notes;
    static constexpr std::string_view json_name = "Tape";
    static constexpr auto json_fields() {
        return fields(field("symbol", &Tape::symbol), field("ticks", &Tape::ticks),
                      field("book", &Tape::book), field("notes", &Tape::notes));
    }
};

Tape tape(std::size_t n) {
    // The values are picked for long spellings: the note of 40 control bytes takes six characters
    // a byte, so 242 with its quotes.
    Tape t{"BTC\"USDT\n", {}, {{-1.7976931348623157e308, 5e-324}, {0.1, -0.0}}, {"", std::string(40, '\x01')}};
    for (std::size_t i = 0; i < n; ++i) {
        // The negative price takes 24 characters; the other ticks get ordinary two-decimal prices,
        // such as 40123.46 for i = 1.
        const double price = i % 3 == 0 ? -1.2345678901234567e-300 : static_cast<double>(4012345 + i) / 100;
        // Odd ticks carry the 20-character lowest int64. The cast to flags wraps at 256, so i =
        // 256 gives 0.
        t.ticks.push_back({i % 2 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(i), price,
                           i % 4 ? std::optional<double>(1.0 / 3.0) : std::nullopt, i % 5 == 0,
                           i % 2 ? ExitMode::Trailing : ExitMode::Fixed, static_cast<std::uint8_t>(i)});
    }
    return t;
}

// The room taken before writing: at least the text, with every number at its longest and
// every text escaped throughout; unknown where a part has no bound.
TEST(JsonWriter, WrittenBoundHoldsTheText) {
    for (std::size_t n : {0, 1, 7, 1000}) {
        const Tape t = tape(n);
        EXPECT_GE(written_bound(t), write_compact(t).size()) << n;
    }
    EXPECT_GE(written_bound(std::string(100, '"')), write_compact(std::string(100, '"')).size());
    EXPECT_GE(written_bound(std::vector<std::optional<Tick>>{std::nullopt, Tick{}}),
              write_compact(std::vector<std::optional<Tick>>{std::nullopt, Tick{}}).size());
    // params holds free-form JSON whose size does not follow from the type, so the whole record
    // has no bound, even when params is empty.
    EXPECT_EQ(written_bound(Omits{}), kUnknownBound);
    EXPECT_EQ(written_bound(std::vector<nlohmann::json>{1, 2}), kUnknownBound);
}

// A text large enough for room of its own, written into the room taken for it, into room grown
// as the text goes, and onto text already written: the same bytes.
TEST(JsonWriter, LargeRoomGivesTheSameText) {
    const Tape t = tape(60000);
    // Without this check a smaller record or a higher threshold would let the test pass without
    // reaching the large-text path.
    ASSERT_GT(written_bound(t), kLargeTextBytes);
    const std::string text = write_compact(t);
    ASSERT_GT(text.size(), std::size_t{4} << 20);

    // Nothing is reserved here, so the buffer has to grow while the record is being written.
    Writer grown;
    write(grown, t);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of several megabytes.
    EXPECT_TRUE(grown.take() == text);

    Writer after;
    after.begin_array();
    after.element();
    after.u64(1);
    // Room is asked for when "[1" is already in the buffer, so that prefix must survive. The bound
    // covers the record alone, not the comma and bracket around it.
    reserve_output(after.buffer(), written_bound(t));
    after.element();
    write(after, t);
    after.end_array();
    EXPECT_TRUE(after.take() == "[1," + text + "]");
}

}  // namespace
}  // namespace zorvan::records::json
