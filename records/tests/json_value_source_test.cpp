// Reading from a parsed value (command arguments) and from buffered content.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/enums.h"
#include "records/json/json.h"

namespace zorvan::records::json {
namespace {

// Mixes the kinds of field that behave differently when absent: required (symbol, margin),
// defaulted (reinvest_pct, reinvest, shape) and optional without a declared default (from_ms). The
// order in json_fields is also the element order of the list form.
struct Cfg {
    std::string symbol;
    double margin = 0;
    std::uint8_t reinvest_pct = 100;
    bool reinvest = false;
    std::optional<std::int64_t> from_ms;
    GridShape shape = GridShape::Offset;
    static constexpr std::string_view json_name = "Cfg";
    static constexpr auto json_fields() {
        // Both spellings of margin fill the same member, so giving both is a repeat, and the error
        // names `margin` even from a parsed value, where the two keys are distinct.
        return fields(field("symbol", &Cfg::symbol), field("margin", &Cfg::margin).alias("margin_usdt"),
                      field("reinvest_pct", &Cfg::reinvest_pct).or_default(std::uint8_t{100}),
                      field("reinvest", &Cfg::reinvest).or_default(),
                      field("from_ms", &Cfg::from_ms),
                      field("shape", &Cfg::shape).or_default(GridShape::Offset));
    }
};

std::string from_value(std::string_view in) {
    // parse throws on malformed text, so inputs must be valid JSON. A parsed object holds one
    // entry per key, the last one given, so a second "symbol" of "Y" replaces "X" without an
    // error.
    auto r = read_value<Cfg>(nlohmann::json::parse(in));
    return r ? "ok " + write_compact(*r) : r.error().text();
}

std::string from_content(std::string_view in) {
    TextReader tr(in);
    // The buffer keeps the input order and both entries of a repeated key, so a repeat is an error
    // here and the first bad key in the text is the one reported.
    Content c = read_content(tr);
    auto r = read_content<Cfg>(c);
    return r ? "ok " + write_compact(*r) : r.error().text();
}

struct Case {
    const char* in;
    const char* value;
    const char* content;  // nullptr: the same as from a value
};

TEST(JsonValueSource, RecordsFromValueAndContent) {
    // margin is given as 5 but is a double, so it is written as 5.0. The absent from_ms is written
    // as null, since its field is not marked to be skipped.
    const char* okay = R"(ok {"symbol":"X","margin":5.0,"reinvest_pct":100,"reinvest":false,"from_ms":null,"shape":"offset"})";
    // In list form the reported length is the position of the first absent element without a
    // default. For ["X",5], positions 2 and 3 take their defaults but from_ms at position 4 has
    // none, so the error says 4 although two elements were given. As an object key, from_ms may be
    // left out. Integers must be written as integers: 1.0 is refused for u8 just as 2.5 is, while
    // 300 fails on range.
    const Case cases[] = {
        {R"({"margin":5,"symbol":"X"})", okay, nullptr},
        {R"({"symbol":"X","margin_usdt":5})", okay, nullptr},
        {R"({"symbol":"X","margin":5,"from_ms":null,"zz":[{"deep":1}]})", okay, nullptr},
        {R"({"symbol":"X","margin":5,"margin_usdt":5})", "duplicate field `margin`", nullptr},
        {R"({"symbol":"X","margin":5,"symbol":"Y"})",
         R"(ok {"symbol":"Y","margin":5.0,"reinvest_pct":100,"reinvest":false,"from_ms":null,"shape":"offset"})",
         "duplicate field `symbol`"},
        {R"({"margin":5})", "missing field `symbol`", nullptr},
        {R"({})", "missing field `symbol`", nullptr},
        // Keys of a parsed value come in ascending order, so "margin" fails before "symbol".
        {R"({"symbol":1,"margin":"x"})", "invalid type: string \"x\", expected f64",
         "invalid type: integer `1`, expected a string"},
        {R"({"symbol":"X","margin":5,"reinvest_pct":300})", "invalid value: integer `300`, expected u8", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest_pct":-1})", "invalid value: integer `-1`, expected u8", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest_pct":1.0})", "invalid type: floating point `1.0`, expected u8", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest_pct":2.5})", "invalid type: floating point `2.5`, expected u8", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest":null})", "invalid type: null, expected a boolean", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest":"true"})", "invalid type: string \"true\", expected a boolean", nullptr},
        {R"({"symbol":"X","margin":5,"reinvest":0})", "invalid type: integer `0`, expected a boolean", nullptr},
        {R"({"symbol":"X","margin":5,"from_ms":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected i64", nullptr},
        {R"({"symbol":"X","margin":5,"from_ms":-5})",
         R"(ok {"symbol":"X","margin":5.0,"reinvest_pct":100,"reinvest":false,"from_ms":-5,"shape":"offset"})", nullptr},
        {R"(["X",5,7,true,null])",
         R"(ok {"symbol":"X","margin":5.0,"reinvest_pct":7,"reinvest":true,"from_ms":null,"shape":"offset"})", nullptr},
        {R"(["X",5])", "invalid length 4, expected struct Cfg with 6 elements", nullptr},
        {R"(["X"])", "invalid length 1, expected struct Cfg with 6 elements", nullptr},
        {R"(["X",5,7,true,null,"power",1])", "invalid length 7, expected fewer elements in array",
         "invalid length 7, expected 6 elements in sequence"},
        {R"("X")", "invalid type: string \"X\", expected struct Cfg", nullptr},
        {R"(null)", "invalid type: null, expected struct Cfg", nullptr},
        {R"(12)", "invalid type: integer `12`, expected struct Cfg", nullptr},
        {R"(true)", "invalid type: boolean `true`, expected struct Cfg", nullptr},
        {R"("a\"b\\c\nd")", "invalid type: string \"a\\\"b\\\\c\\nd\", expected struct Cfg", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_value(c.in), c.value) << "value: " << c.in;
        EXPECT_EQ(from_content(c.in), c.content ? c.content : c.value) << "content: " << c.in;
    }
}

// An enumeration reads from its name, or from an object whose single key is the name and whose
// value is null. Names are case-sensitive, so "Power" is unknown.
TEST(JsonValueSource, Enumerations) {
    struct E {
        const char* in;
        const char* value;
        const char* content;
    };
    // The routes part on two rows. {"power":{}} passes only from content, and a repeated "power"
    // key passes only from a parsed value, where the two entries have already become one.
    const E cases[] = {
        {R"({"symbol":"X","margin":1,"shape":"power"})", "power", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{"power":null}})", "power", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{"power":{}}})", "invalid type: map, expected unit", "power"},
        {R"({"symbol":"X","margin":1,"shape":{"power":1}})", "invalid type: integer `1`, expected unit", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{}})", "invalid value: map, expected map with a single key", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{"power":null,"offset":null}})",
         "invalid value: map, expected map with a single key", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{"power":null,"power":null}})", "power",
         "invalid value: map, expected map with a single key"},
        {R"({"symbol":"X","margin":1,"shape":"Power"})", "unknown variant `Power`, expected `offset` or `power`", nullptr},
        {R"({"symbol":"X","margin":1,"shape":{"Power":null}})", "unknown variant `Power`, expected `offset` or `power`", nullptr},
        {R"({"symbol":"X","margin":1,"shape":15})", "invalid type: integer `15`, expected string or map", nullptr},
        {R"({"symbol":"X","margin":1,"shape":null})", "invalid type: null, expected string or map", nullptr},
        {R"({"symbol":"X","margin":1,"shape":["power"]})", "invalid type: sequence, expected string or map", nullptr},
    };
    for (const auto& c : cases) {
        // Cuts the shape out of a successful result and returns an error text whole. The searched
        // key with its colon and opening quote is 9 characters long, so the value starts at at + 9
        // and runs to the next quote: "shape":"power" gives power.
        auto shape = [](const std::string& r) {
            auto at = r.find("\"shape\":\"");
            return r.rfind("ok ", 0) == 0 ? r.substr(at + 9, r.find('"', at + 9) - at - 9) : r;
        };
        EXPECT_EQ(shape(from_value(c.in)), c.value) << "value: " << c.in;
        EXPECT_EQ(shape(from_content(c.in)), c.content ? c.content : c.value) << "content: " << c.in;
    }
}

TEST(JsonValueSource, HostileListLengthsReserveBoundedRoom) {
    // A parsed list of a million elements reads; room is reserved for at most 1 MiB of elements.
    nlohmann::json big = nlohmann::json::array();
    // 300000 elements are more than the 262144 that room is reserved for, so the vector must grow
    // past its first reservation and still hold them all.
    for (int i = 0; i < 300000; ++i) big.push_back(i);
    auto r = read_value<std::vector<std::uint32_t>>(big);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 300000u);
    // 1 MiB is 1048576 bytes, and 1048576 / 4 bytes per element gives 262144.
    EXPECT_EQ(detail::reserve_bound<std::uint32_t>(), 262144u);
    // 1048576 / 56 is about 18724.6 and is rounded down. The extra parentheses keep the comma in
    // std::array<char, 56> from splitting the macro's arguments.
    EXPECT_EQ((detail::reserve_bound<std::array<char, 56>>()), 18724u);
    // The first failing element ends the list; no partial list comes back.
    big.push_back("x");
    EXPECT_EQ(read_value<std::vector<std::uint32_t>>(big).error().text(),
              "invalid type: string \"x\", expected u32");
}

TEST(JsonValueSource, DeepValuesAreRefusedNotRecursedInto) {
    // Wraps the number 1 in n arrays, so nest(2) is [[1]].
    auto nest = [](int n) {
        nlohmann::json v = 1;
        // Moving passes the tree built so far into the next level. A copy would duplicate all of
        // it at every step, which matters at 100000 levels.
        for (int i = 0; i < n; ++i) v = nlohmann::json::array({std::move(v)});
        return v;
    };
    EXPECT_TRUE(read_value<nlohmann::json>(nest(127)).ok());
    // Pins the exact limit: 127 nested arrays read, one more is refused.
    EXPECT_EQ(read_value<nlohmann::json>(nest(128)).error().text(), "recursion limit exceeded");
    // The same limit must hold for values below a key of Params, with a depth that unbounded
    // recursion could not be expected to survive on the stack.
    EXPECT_EQ(read_value<Params>(nlohmann::json{{"k", nest(100000)}}).error().text(),
              "recursion limit exceeded");
}

TEST(JsonValueSource, CommandArguments) {
    // Every inner pair starts with a string, so nlohmann builds an object from these braces, not
    // an array of arrays.
    nlohmann::json args = {{"kind", "close"}, {"gridShape", nullptr}, {"n", 3}};
    // The error is already a finished string, with the key and command put before the reader's own
    // message, so there is no text() call here.
    EXPECT_EQ(read_arg<StopKind>(args, "kind", "daemon_coin_stop").error(),
              "invalid args `kind` for command `daemon_coin_stop`: unknown variant `close`, expected "
              "one of `close_and_continue`, `close_and_stop`, `keep_position`, `after_cycle`");
    // An absent key has its own wording, which names the command and the required key, unlike the
    // "missing field" of records.
    EXPECT_EQ(read_arg<StopKind>(nlohmann::json::object(), "kind", "daemon_coin_stop").error(),
              "invalid args `kind` for command `daemon_coin_stop`: command daemon_coin_stop missing "
              "required key kind");
    // For an optional argument, an explicit null and an absent key both succeed and give an empty
    // optional.
    auto absent = read_arg<std::optional<GridShape>>(args, "gridShape", "grid_preview");
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->has_value());
    auto missing = read_arg<std::optional<GridShape>>(nlohmann::json::object(), "gridShape", "grid_preview");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    // Being optional excuses only null or absence; a present value that cannot be read is still an
    // error.
    EXPECT_EQ(read_arg<std::optional<GridShape>>(nlohmann::json{{"gridShape", "Power"}}, "gridShape",
                                                 "grid_preview")
                  .error(),
              "invalid args `gridShape` for command `grid_preview`: unknown variant `Power`, "
              "expected `offset` or `power`");
    EXPECT_EQ(read_arg<std::uint32_t>(args, "n", "c").value(), 3u);
    // The key is present, so null counts as a value of the wrong type for a string, not as a
    // missing key.
    EXPECT_EQ(read_arg<std::string>(nlohmann::json{{"s", nullptr}}, "s", "c").error(),
              "invalid args `s` for command `c`: invalid type: null, expected a string");
    // A whole record can be one argument. The failure inside it, here the absent symbol in
    // {"margin":1}, follows the same prefix, which names the argument `request`.
    EXPECT_EQ(read_arg<Cfg>(nlohmann::json{{"request", {{"margin", 1}}}}, "request", "daemon_calc_start")
                  .error(),
              "invalid args `request` for command `daemon_calc_start`: missing field `symbol`");
}

}  // namespace
}  // namespace zorvan::records::json
