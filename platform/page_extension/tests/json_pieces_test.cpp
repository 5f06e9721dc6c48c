#include "platform/page_extension/json_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zorvan::page_extension::parse_json_in_pieces;

// A plain engine context of its own for each case: an exception left by one never reaches another.
struct Context {
    JSCContext* js = jsc_context_new();
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { g_object_unref(js); }

    // Whether the value parsed in pieces is the one JSON.parse makes of the same text, member for
    // member and in the same order, as the engine's own writer shows it.
    bool same_as_json_parse(const std::string& text, std::size_t piece) {
        JSCValue* v = parse_json_in_pieces(js, text.c_str(), text.size(), piece);
        if (v == nullptr) {
            ADD_FAILURE() << "refused: " << text.substr(0, 200);
            return false;
        }
        jsc_context_set_value(js, "v", v);
        g_object_unref(v);
        JSCValue* t = jsc_value_new_string(js, text.c_str());
        jsc_context_set_value(js, "text", t);
        g_object_unref(t);
        return truth("JSON.stringify(v) === JSON.stringify(JSON.parse(text))");
    }

    bool truth(const char* script) {
        JSCValue* out = jsc_context_evaluate(js, script, -1);
        const bool yes = out != nullptr && jsc_value_to_boolean(out);
        if (out != nullptr) g_object_unref(out);
        return yes;
    }
};

const std::vector<std::size_t> piece_sizes = {1, 3, 8, 64, 1 << 20};

TEST(JsonPieces, MakesTheValueJsonParseMakes) {
    std::string long_string = "\"";
    for (int i = 0; i < 500; ++i) long_string += "жук ";
    long_string += "\"";
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "[";
    deep += "1";
    for (int i = 0; i < 100; ++i) deep += ",{\"k\":[2]}]";
    // Escapes and brackets in strings at every offset of the scan's sixteen-byte stretches.
    std::string escapes = "{\"list\":[";
    for (int n = 0; n < 48; ++n) {
        escapes += "\"" + std::string(static_cast<std::size_t>(n), 'x') + R"(\"]}\\[{")" + ",[" +
                   std::string(static_cast<std::size_t>(n % 5), ' ') + "{\"k\":\"}\"}],";
    }
    escapes += "\"\\\\\"]}";
    const std::vector<std::string> texts = {
        escapes,
        R"({"a":[1,2,3],"b":{"c":"x","d":[{"e":null},true,false]},"f":[]})",
        " \n [ 1 , \"two\" ,\t{ \"three\" : [ ] , \"four\" : { } } , [ ] , { } ] \r\n",
        // Brackets, commas and colons inside strings, escaped quotes and backslashes, escapes.
        R"(["]}[{,:", "\\\"", "a\\\\", "\"]", "\u0416\u005d", "Жук ]", {"}{":"[,]"}])",
        // A repeated key keeps its first place and takes its last value, across runs too.
        R"({"a":1,"b":[1,2,3,4,5,6,7,8],"c":"x","a":[9,9,9,9,9,9,9,9,9,9]})",
        // "__proto__" is an own member, not the object's prototype.
        R"({"__proto__":{"x":1},"y":[1,2,3,4,5,6],"z":{"__proto__":[1,2,3,4,5,6,7]}})",
        R"({"b":1,"2":2,"a":[1,2,3,4,5],"1":1,"":0})",
        R"([-0,1e3,1.5E-2,12345678901234567890,-1.25e-7,0.1,true,null])",
        "{\"note\":" + long_string + ",\"after\":[" + long_string + "," + long_string + "]}",
        long_string,
        "  123456789012345  ",
        deep,
    };
    for (const auto& text : texts) {
        for (const std::size_t piece : piece_sizes) {
            Context c;
            EXPECT_TRUE(c.same_as_json_parse(text, piece)) << "piece " << piece << ": " << text.substr(0, 120);
        }
    }
}

TEST(JsonPieces, AJournalOfManyTradesComesWholeAndInOrder) {
    std::string text = R"({"status":"done","report":{"trades":[)";
    for (int i = 0; i < 20000; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"side":"buy","price":)" + std::to_string(100 + i % 7) +
                R"(.25,"note":"сделка ]}, №)" + std::to_string(i) + R"("})";
    }
    text += R"(],"summary":{"count":20000}}})";
    Context c;
    ASSERT_TRUE(c.same_as_json_parse(text, 4096));
    EXPECT_TRUE(c.truth("v.report.trades.length === 20000 && v.report.trades[19999].id === 19999 && "
                        "Array.isArray(v.report.trades) && v.report.summary.count === 20000"));
}

TEST(JsonPieces, RefusesWhatJsonParseRefusesWithASyntaxError) {
    const std::vector<std::string> texts = {
        "[1,]", "[1 2]", "[,1]", "[1,,2]", R"({"a" 1})", R"({"a":1,})", R"({"a":1 "b":2})", "[1,2",
        R"({"a":[1,2})", "[1]x", R"(["a\"])", "{1:2}", "[01]", R"({"a":})", "[tru]", R"(["x":1])",
        R"({"a":1}})", "]", R"({"a":[1,2,3],"b":[4,5,6]])", R"([{"a":1},{"b":2])", "[\"a\" \"b\"]",
    };
    for (const auto& text : texts) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
            Context c;
            JSCValue* v = parse_json_in_pieces(c.js, text.c_str(), text.size(), piece);
            EXPECT_EQ(v, nullptr) << "piece " << piece << ": " << text;
            if (v != nullptr) g_object_unref(v);
            JSCException* e = jsc_context_get_exception(c.js);
            ASSERT_NE(e, nullptr) << "piece " << piece << ": " << text;
            EXPECT_STREQ(jsc_exception_get_name(e), "SyntaxError") << text;
        }
    }
}

}  // namespace
