// The bounds of a list's elements, found from brackets, quotes and backslashes, against a byte
// by byte walk of the same texts: every special byte at every place of the blocks the scan looks
// at together.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/element_scan.h"

namespace zorvan::records::json {
namespace {

// The same bounds a byte at a time; false where the scan must fail.
bool reference(std::string_view t, std::vector<ElementSpan>& out, std::size_t& close) {
    out.clear();
    auto space = [&](std::size_t p) {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
        return p;
    };
    if (t.empty() || t[0] != '[') return false;
    std::size_t p = space(1);
    if (p < t.size() && t[p] == ']') return close = p, true;
    for (;;) {
        if (p >= t.size() || t[p] != '{') return false;
        const std::size_t begin = p;
        int depth = 0;
        bool in_string = false, escaped = false;
        for (; p < t.size(); ++p) {
            const char c = t[p];
            if (in_string) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                break;
            }
        }
        if (p >= t.size()) return false;
        out.push_back({begin, ++p});
        p = space(p);
        if (p >= t.size()) return false;
        if (t[p] == ']') return close = p, true;
        if (t[p] != ',') return false;
        p = space(p + 1);
    }
}

void expect_like_reference(const std::string& text) {
    std::vector<ElementSpan> got, want;
    std::size_t got_close = 0, want_close = 0;
    const bool ok = find_object_elements(text, 0, got, got_close);
    ASSERT_EQ(ok, reference(text, want, want_close)) << text;
    if (!ok) return;
    EXPECT_EQ(got_close, want_close) << text;
    ASSERT_EQ(got.size(), want.size()) << text;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].begin, want[i].begin) << text;
        EXPECT_EQ(got[i].end, want[i].end) << text;
    }
}

TEST(JsonElementScan, BoundsAreThoseOfAByteByByteWalk) {
    for (const char* text :
         {"[]", "[ ]", "[{}]", "[{},{}]", "[ {} , {} ]", "[\n  {\"a\": [1, {\"b\": 2}]},\n  {\"c\": \"}\"}\n]",
          R"([{"a": "\"}"}, {"b": "\\"}, {"c": "\\\"]"}])", R"([{"a": "[[[{{{"}, {}])", "[", "[{", "[{}", "[{},]",
          "[{},,{}]", "[{} {}]", "[1]", "[{}, 1]", "[\"{}\"]", "{}", "[{]}]", "[{\"a\": \"}]", "[{}]x"}) {
        expect_like_reference(text);
    }
    // One element whose text puts a quote, an escaped quote, a run of backslashes or a bracket
    // inside and outside its strings at every place of the first blocks, between others.
    const std::vector<std::string> pieces = {"\"", "\\\"", "\\\\", "\\\\\\\"", "{", "}", "[", "]", "x", "é", " "};
    std::mt19937 rng(1216);
    for (std::size_t pad = 0; pad < 140; ++pad) {
        for (const std::string& piece : pieces) {
            const std::string filler(pad, 'a');
            expect_like_reference("[{\"k\": \"" + filler + piece + "\"}, {\"n\": [" + std::to_string(pad) + "]}]");
            expect_like_reference("[{\"" + filler + "\": {\"x\": []}}, {\"s\": \"" + piece + "\"}]");
            expect_like_reference("[" + std::string(pad % 7, ' ') + "{\"k\": [" + filler + "]}" + piece + "]");
        }
    }
    // Random lists of nested objects and texts.
    for (int round = 0; round < 3000; ++round) {
        std::string t = "[";
        const int n = static_cast<int>(rng() % 6);
        for (int e = 0; e < n; ++e) {
            if (e) t += rng() % 2 ? "," : " ,\n ";
            t += "{";
            const int parts = static_cast<int>(rng() % 12);
            for (int k = 0; k < parts; ++k) t += pieces[rng() % pieces.size()] + std::string(rng() % 40, 'z');
            t += "}";
        }
        t += "]";
        expect_like_reference(t);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace zorvan::records::json
