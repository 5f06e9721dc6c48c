/*
 * Checks how tagged unions are read from JSON and written back, over three routes: text directly,
 * a parsed nlohmann value, and a buffered Content tree. Small types declare their names, tags and
 * fields as static constexpr members. The outcome helpers turn each read into one string, either
 * "ok " plus the rewritten JSON or the error text, and the tests compare these strings. One test
 * covers a union alone, the other a union whose keys lie beside a record's own.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "records/enums.h"
#include "records/json/json.h"

namespace zorvan::records::json {
namespace {

struct Running {
    double progress = 0;
    static constexpr std::string_view json_name = "Status::Running";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return fields(field("progress", &Running::progress)); }
};
struct Failed {
    std::string error;
    std::uint32_t code = 0;
    static constexpr std::string_view json_name = "Status::Failed";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        return fields(field("error", &Failed::error), field("code", &Failed::code).or_default());
    }
};
// With no json_fields, this variant is only its tag and writes as {"state":"gone"}. Other keys in
// the object are ignored, but in list form nothing may follow the tag.
struct Gone {};

struct Status {
    using Variant = std::variant<Running, Failed, Gone>;
    Variant v;
    static constexpr std::string_view json_name = "Status";
    static constexpr std::string_view json_tag = "state";
    // Must keep the order of the alternatives in Variant, because a numeric tag is a position
    // here: 1 means "failed" and yields Failed.
    static constexpr std::array<std::string_view, 3> json_variants = {"running", "failed", "gone"};
};

struct Rsi {
    std::uint32_t period = 0;
    static constexpr std::string_view json_name = "Cond::Rsi";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return fields(field("period", &Rsi::period)); }
};
struct Dump {
    double pct = 0;
    static constexpr std::string_view json_name = "Cond::Dump";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return fields(field("pct", &Dump::pct)); }
};
struct Cond {
    using Variant = std::variant<Rsi, Dump>;
    Variant v;
    static constexpr std::string_view json_name = "Cond";
    static constexpr std::string_view json_tag = "kind";
    static constexpr std::array<std::string_view, 2> json_variants = {"rsi", "dump"};
};
struct Filter {
    Cond cond;
    std::optional<Timeframe> tf;
    static constexpr std::string_view json_name = "Filter";
    static constexpr auto json_fields() {
        // The keys of cond sit at the same level as tf and are written first, whatever the input
        // order. An empty tf is left out, not written as null.
        return fields(flatten(&Filter::cond), field("tf", &Filter::tf).skip_if_none());
    }
};

template <class T>
std::string text_outcome(std::string_view in) {
    auto r = read_text<T>(in);
    return r ? "ok " + write_compact(*r) : r.error().text();
}
template <class T>
std::string value_outcome(std::string_view in) {
    // parse throws on malformed text, so every input must be valid JSON. It also merges repeated
    // keys before read_value can see them.
    auto r = read_value<T>(nlohmann::json::parse(in));
    return r ? "ok " + write_compact(*r) : r.error().text();
}
template <class T>
std::string content_outcome(std::string_view in) {
    TextReader tr(in);
    // The first call buffers the input without knowing T, and the second interprets the buffer as
    // T. Repeated keys survive buffering, so they are still reported.
    Content c = read_content(tr);
    auto r = read_content<T>(c);
    return r ? "ok " + write_compact(*r) : r.error().text();
}

// A null value means the text result without its position; a null content means that route is not
// checked for the row.
struct Case {
    const char* in;
    const char* text;
    const char* value;
    const char* content;
};

TEST(JsonUnion, ReadsTagAnywhereAndVariants) {
    // In list form the first element is the tag and is not counted, so ["gone",1] has length 1 and
    // ["running"] length 0. A tag of 1 is refused from text or a parsed value, but from content it
    // selects "failed", so the error moves on to the missing `error`.
    const Case cases[] = {
        {R"({"progress":0.5,"state":"running"})", "ok {\"state\":\"running\",\"progress\":0.5}",
         nullptr, nullptr},
        {R"({"state":"gone","x":1})", "ok {\"state\":\"gone\"}", nullptr, nullptr},
        {R"(["failed","boom"])", "ok {\"state\":\"failed\",\"error\":\"boom\",\"code\":0}", nullptr,
         nullptr},
        {R"(["gone",1])", "invalid length 1, expected 0 elements in sequence", nullptr, nullptr},
        {R"([])", "missing field `state` at line 1 column 2", "missing field `state`", nullptr},
        {R"({"error":"x"})", "missing field `state` at line 1 column 13", "missing field `state`",
         nullptr},
        {R"({"state":"gone","state":"gone"})", "duplicate field `state` at line 1 column 23",
         "ok {\"state\":\"gone\"}", "duplicate field `state`"},
        {R"({"state":"lost"})",
         "unknown variant `lost`, expected one of `running`, `failed`, `gone` at line 1 column 15",
         "unknown variant `lost`, expected one of `running`, `failed`, `gone`", nullptr},
        {R"({"state":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10",
         "invalid type: integer `1`, expected variant identifier", "missing field `error`"},
        {R"("gone")", "invalid type: string \"gone\", expected internally tagged enum Status at line 1 column 6",
         "invalid type: string \"gone\", expected internally tagged enum Status", nullptr},
        {R"({"state":"failed"})", "missing field `error`", nullptr, nullptr},
        {R"({"state":"running","progress":"x"})",
         "invalid type: string \"x\", expected f64", nullptr, nullptr},
        {R"(["running"])", "invalid length 0, expected struct variant Status::Running with 1 element",
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_outcome<Status>(c.in), c.text) << c.in;
        if (c.content) {
            EXPECT_EQ(content_outcome<Status>(c.in), c.content) << c.in;
        }
        std::string plain = c.text;
        auto at = plain.find(" at line ");
        if (at != std::string::npos) plain.resize(at);
        EXPECT_EQ(value_outcome<Status>(c.in), c.value ? c.value : plain) << c.in;
    }
    // From buffered content a tag may also be a variant's position.
    EXPECT_EQ(content_outcome<Status>(R"({"state":1,"error":"x"})"),
              "ok {\"state\":\"failed\",\"error\":\"x\",\"code\":0}");
    EXPECT_EQ(content_outcome<Status>(R"({"state":3})"),
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
}

TEST(JsonUnion, FlattenedUnionBesideOwnKeys) {
    EXPECT_EQ(text_outcome<Filter>(R"({"period":14,"tf":"60","kind":"rsi"})"),
              R"(ok {"kind":"rsi","period":14,"tf":"60"})");
    // The numeric tag works here even though the input is text, unlike for Status alone. The 3 is
    // stored in a double and so comes back as 3.0.
    EXPECT_EQ(text_outcome<Filter>(R"({"kind":1,"pct":3})"), R"(ok {"kind":"dump","pct":3.0})");
    EXPECT_EQ(text_outcome<Filter>(R"({"kind":9,"pct":3})"),
              "invalid value: integer `9`, expected variant index 0 <= i < 2");
    EXPECT_EQ(text_outcome<Filter>(R"({"tf":"60"})"), "missing field `kind`");
    // A repeat of the record's own key is reported with its position; column 39 is the closing
    // quote of the second "tf".
    EXPECT_EQ(text_outcome<Filter>(R"({"kind":"rsi","period":1,"tf":"60","tf":"D"})"),
              "duplicate field `tf` at line 1 column 39");
    EXPECT_EQ(text_outcome<Filter>(R"(["rsi",1])"),
              "invalid type: sequence, expected struct Filter at line 1 column 0");
    EXPECT_EQ(value_outcome<Filter>(R"({"kind":"dump","pct":1})"), R"(ok {"kind":"dump","pct":1.0})");
}

}  // namespace
}  // namespace zorvan::records::json
