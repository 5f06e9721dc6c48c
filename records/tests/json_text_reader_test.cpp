// Reading from JSON text: every failure text with its line and column, and what reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "records/enums.h"
#include "records/errors/error_body.h"
#include "records/json/json.h"

namespace zorvan::records::json {
namespace {

// The record most tables read. `a` must be present, `b` falls back to "dflt", and `c` may be
// absent or null, which both come out as `"c":null`.
struct R {
    std::uint32_t a = 0;
    std::string b;
    std::optional<std::vector<std::uint32_t>> c;
    static constexpr std::string_view json_name = "R";
    static constexpr auto json_fields() {
        // This order matters twice: it is the order the fields are written in, so
        // `{"b":"x","a":2,"c":[3]}` comes back with `a` first, and the order in which the array
        // form fills them.
        return fields(field("a", &R::a), field("b", &R::b).or_default("dflt"), field("c", &R::c));
    }
};

// With no field that must be present, `{}` reads, so a failure after the closing brace can be
// tested apart from a missing field.
struct NoRequired {
    std::optional<std::string> x;
    static constexpr std::string_view json_name = "NoRequired";
    static constexpr auto json_fields() { return fields(field("x", &NoRequired::x)); }
};

// Wraps one value of any type under the key `v`. `{"v":` is five bytes long, so the value starts
// at column 6 in every compact case.
template <class T>
struct One {
    T v{};
    static constexpr std::string_view json_name = "One";
    static constexpr auto json_fields() { return fields(field("v", &One::v)); }
};

// Folds both results into one string, so a table can hold successes and failures side by side. A
// success shows the record written back, which also reveals defaults and field order. Its
// signature fits the function pointer `run` takes.
template <class T>
std::string outcome(std::string_view in) {
    auto r = read_text<T>(in);
    return r ? "ok " + write_compact(*r) : r.error().text();
}

// A string made from a literal ends at its first zero byte, so an input holding one cannot be
// written directly as a literal in these tables.
struct Case {
    std::string in;
    std::string out;
};

void run(const std::vector<Case>& cases, std::string (*f)(std::string_view)) {
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The input is
    // printed because every failure is reported from this same line.
    for (const auto& c : cases) EXPECT_EQ(f(c.in), c.out) << "input: " << c.in;
}

TEST(JsonTextReader, EmptyBodiesWhiteSpaceAndTrailingBytes) {
    run({
            {"", "EOF while parsing a value at line 1 column 0"},
            {"  ", "EOF while parsing a value at line 1 column 2"},
            {"\n", "EOF while parsing a value at line 2 column 0"},
            {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
            {"null", "invalid type: null, expected struct R at line 1 column 4"},
            {"\"x\"", "invalid type: string \"x\", expected struct R at line 1 column 3"},
            {"-5", "invalid type: integer `-5`, expected struct R at line 1 column 2"},
            {"2.50", "invalid type: floating point `2.5`, expected struct R at line 1 column 4"},
            {"x", "expected value at line 1 column 1"},
            {" \t\r\n{\"a\":1}\n", "ok {\"a\":1,\"b\":\"dflt\",\"c\":null}"},
            {"{\"a\":1} x", "trailing characters at line 1 column 9"},
            {"{\"a\":1}{}", "trailing characters at line 1 column 8"},
            {"{\"a\":1}\n\n  x", "trailing characters at line 3 column 3"},
        },
        outcome<R>);
    // `R` would not do here: its missing `a` is reported at the closing brace, before anything
    // after the object is looked at.
    EXPECT_EQ(outcome<NoRequired>("{}x"), "trailing characters at line 1 column 3");
    EXPECT_EQ(outcome<NoRequired>("{}"), "ok {\"x\":null}");
}

// Runs of mixed white space of every length up to past two words, so that a token lands on
// each byte of a word; a byte just outside the white-space set must stop the run where it stands.
TEST(JsonTextReader, WhiteSpaceRunsOfEveryLength) {
    // Six characters repeated in turn: every kind of JSON white space, with blanks next to each
    // other where the pattern wraps round.
    const std::string kinds = " \n\t\r  ";
    for (std::size_t n = 0; n < 20; ++n) {
        std::string ws;
        for (std::size_t i = 0; i < n; ++i) ws += kinds[i % kinds.size()];
        // The same run stands in all six places where white space is allowed, including before the
        // first brace and after the last one.
        std::string in = ws + "{" + ws + "\"a\"" + ws + ":" + ws + "7" + ws + "}" + ws;
        EXPECT_EQ(outcome<R>(in), "ok {\"a\":7,\"b\":\"dflt\",\"c\":null}") << "run of " << n;
        // 0x0b lies between tab or newline and carriage return, 0x1f is just below the blank and
        // `!` just above it. A test by range instead of by exact byte would let one of them
        // through.
        for (char stray : {'\x0b', '\x1f', '!'}) {
            // The blanks after the stray byte give a scan that wrongly passes it more to run over.
            // It would then reach the end of the text and report EOF instead of the bad key.
            std::string bad = "{" + ws + stray + "      ";
            std::size_t line = 1, column = 0;
            for (char c : "{" + ws + stray) {
                if (c == '\n') ++line, column = 0;
                else ++column;
            }
            EXPECT_EQ(outcome<R>(bad), "key must be a string at line " + std::to_string(line) +
                                           " column " + std::to_string(column))
                << "run of " << n << " before byte " << int(stray);
        }
    }
}

TEST(JsonTextReader, ObjectSyntax) {
    // The wording at the end of the text depends on what was due: after `{` or a finished member
    // it names the object, after a comma or colon it names a value, and inside a key it names a
    // string.
    run({
            {R"({"a":1,})", "trailing comma at line 1 column 8"},
            {R"({"a":1 "b":"x"})", "expected `,` or `}` at line 1 column 8"},
            {R"({a:1})", "key must be a string at line 1 column 2"},
            {R"({,"a":1})", "key must be a string at line 1 column 2"},
            {R"({"a" 1})", "expected `:` at line 1 column 6"},
            {R"({"a")", "EOF while parsing an object at line 1 column 4"},
            {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
            {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
            {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
            {R"({)", "EOF while parsing an object at line 1 column 1"},
            {"{\n\"a\":1,\n\"a\":2}", "duplicate field `a` at line 3 column 3"},
            {R"({"a":1,"a")", "duplicate field `a` at line 1 column 10"},
            {R"({"a":1,"a":1})", "duplicate field `a` at line 1 column 10"},
            {R"({"A":1})", "missing field `a` at line 1 column 7"},
            {R"({"\u0061":7})", "ok {\"a\":7,\"b\":\"dflt\",\"c\":null}"},
            {R"({"b":"x","a":2,"c":[3]})", "ok {\"a\":2,\"b\":\"x\",\"c\":[3]}"},
            // Keys that only begin like the next declared one, or are cut off inside it.
            {R"({"aa":1,"a":2,"":3,"bx":"y"})", "ok {\"a\":2,\"b\":\"dflt\",\"c\":null}"},
            {R"({"a":1,"b)", "EOF while parsing a string at line 1 column 9"},
            {R"({"a":1,"b":"x","b":"y"})", "duplicate field `b` at line 1 column 18"},
        },
        outcome<R>);
}

// Whether a number is an integer is decided by its spelling, not its value: `5.0` and `1e2` are
// floating point and do not fit an integer field. A number too large for a double fails, while one
// too small becomes zero, so `1e-400` reaches the type check as `0.0`.
TEST(JsonTextReader, LiteralsAndNumbers) {
    // A broken literal is reported at the first byte that does not fit, such as the brace at
    // column 9 in `{"a":nul}`. A list or map is refused before its bracket is taken, so the column
    // is still 5, that of the colon.
    run({
            {R"({"a":nul})", "expected ident at line 1 column 9"},
            {R"({"a":nul)", "EOF while parsing a value at line 1 column 8"},
            {R"({"a":01})", "invalid number at line 1 column 7"},
            {R"({"a":-})", "invalid number at line 1 column 7"},
            {R"({"a":-)", "EOF while parsing a value at line 1 column 6"},
            {R"({"a":1.})", "invalid number at line 1 column 8"},
            {R"({"a":1e})", "invalid number at line 1 column 8"},
            {R"({"a":1e+})", "invalid number at line 1 column 9"},
            {R"({"a":1e400})", "number out of range at line 1 column 10"},
            {R"({"a":-1e400})", "number out of range at line 1 column 11"},
            {R"({"a":1e-400})", "invalid type: floating point `0.0`, expected u32 at line 1 column 11"},
            {R"({"a":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
            {R"({"a":4294967295})", "ok {\"a\":4294967295,\"b\":\"dflt\",\"c\":null}"},
            {R"({"a":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
            {R"({"a":5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 8"},
            {R"({"a":1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 8"},
            {R"({"a":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 8"},
            {R"({"a":[1]})", "invalid type: sequence, expected u32 at line 1 column 5"},
            {R"({"a":{}})", "invalid type: map, expected u32 at line 1 column 5"},
            {R"({"a":true})", "invalid type: boolean `true`, expected u32 at line 1 column 9"},
            {R"({"a":null})", "invalid type: null, expected u32 at line 1 column 9"},
            {R"({"a":x})", "expected value at line 1 column 6"},
        },
        outcome<R>);
    // Integer ranges of every width and the exact 64-bit edges.
    EXPECT_EQ(outcome<One<std::uint8_t>>(R"({"v":300})"),
              "invalid value: integer `300`, expected u8 at line 1 column 8");
    // 65536 is one past the largest value of 16 bits. The number itself is well formed, so the
    // failure is about its value, not its type.
    EXPECT_EQ(outcome<One<std::uint16_t>>(R"({"v":65536})"),
              "invalid value: integer `65536`, expected u16 at line 1 column 10");
    // 2^64 - 1, the largest value that is still kept as an integer.
    EXPECT_EQ(outcome<One<std::uint64_t>>(R"({"v":18446744073709551615})"),
              "ok {\"v\":18446744073709551615}");
    // One more no longer fits 64 bits and turns into floating point, so the failure changes from a
    // wrong value to a wrong type.
    EXPECT_EQ(outcome<One<std::uint64_t>>(R"({"v":18446744073709551616})"),
              "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 25");
    EXPECT_EQ(outcome<One<std::uint64_t>>(R"({"v":-1})"),
              "invalid value: integer `-1`, expected u64 at line 1 column 7");
    // The lowest 64-bit value has no positive counterpart in the same type, so it would break a
    // reader that takes the digits as signed and negates afterwards.
    EXPECT_EQ(outcome<One<std::int64_t>>(R"({"v":-9223372036854775808})"),
              "ok {\"v\":-9223372036854775808}");
    // 2^63 is too large for i64 but fits an unsigned 64-bit integer, so it is still named as an
    // integer, unlike the next case, which fits neither type.
    EXPECT_EQ(outcome<One<std::int64_t>>(R"({"v":9223372036854775808})"),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24");
    EXPECT_EQ(outcome<One<std::int64_t>>(R"({"v":-9223372036854775809})"),
              "invalid type: floating point `-9.223372036854776e+18`, expected i64 at line 1 column 25");
    // An integer cannot hold the sign of minus zero, so `-0` is taken as floating point. An i64
    // therefore refuses it, while the double below keeps the sign and writes `-0.0`.
    EXPECT_EQ(outcome<One<std::int64_t>>(R"({"v":-0})"),
              "invalid type: floating point `-0.0`, expected i64 at line 1 column 7");
    // The opposite direction is allowed: a double accepts an integer, and is written with `.0` so
    // that it stays recognisable as floating point.
    EXPECT_EQ(outcome<One<double>>(R"({"v":5})"), "ok {\"v\":5.0}");
    EXPECT_EQ(outcome<One<double>>(R"({"v":-0})"), "ok {\"v\":-0.0}");
    EXPECT_EQ(outcome<One<double>>(R"({"v":1E-7})"), "ok {\"v\":1e-7}");
    // The smallest positive double. Writing uses the shortest digits that read back to the same
    // value, so 4.9e-324 comes out as 5e-324.
    EXPECT_EQ(outcome<One<double>>(R"({"v":4.9e-324})"), "ok {\"v\":5e-324}");
    // The exponent has twenty digits and would overflow an integer if it were simply accumulated.
    // Since it is negative, the result must be zero and not a range failure.
    EXPECT_EQ(outcome<One<double>>(R"({"v":0.1e-99999999999999999999})"), "ok {\"v\":0.0}");
    EXPECT_EQ(outcome<One<double>>(R"({"v":"1"})"),
              "invalid type: string \"1\", expected f64 at line 1 column 8");
    EXPECT_EQ(outcome<One<double>>(R"({"v":null})"),
              "invalid type: null, expected f64 at line 1 column 9");
    EXPECT_EQ(outcome<One<bool>>(R"({"v":1})"),
              "invalid type: integer `1`, expected a boolean at line 1 column 6");
    EXPECT_EQ(outcome<One<bool>>(R"({"v":fals})"), "expected ident at line 1 column 10");
    EXPECT_EQ(outcome<One<std::string>>(R"({"v":5})"),
              "invalid type: integer `5`, expected a string at line 1 column 6");
    // A huge literal stays one number; a thousand digits do not overflow anything.
    EXPECT_EQ(outcome<One<double>>("{\"v\":" + std::string(1000, '9') + "}"),
              "number out of range at line 1 column 1005");
    // The only digit that is not zero comes after a thousand zeros, far below what a double can
    // hold, so the value is zero. The thousand nines above fail instead, at column 5 + 1000.
    EXPECT_EQ(outcome<One<double>>("{\"v\":0." + std::string(1000, '0') + "1}"), "ok {\"v\":0.0}");
}

// Bad escapes and control bytes fail where they stand, but bad UTF-8 is reported only at the
// closing quote. In the cases below the text of `b` starts at column 13, so a lone 0xff gives
// column 14. When a control byte follows the 0xff, the control byte is what gets reported.
TEST(JsonTextReader, Strings) {
    run({
            {R"({"a":1,"b":"\uZZZZ"})", "invalid escape at line 1 column 18"},
            {R"({"a":1,"b":"\q"})", "invalid escape at line 1 column 14"},
            {R"({"a":1,"b":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 18"},
            {R"({"a":1,"b":"\ud800x"})", "unexpected end of hex escape at line 1 column 19"},
            {R"({"a":1,"b":"\ud800\n"})", "unexpected end of hex escape at line 1 column 20"},
            {R"({"a":1,"b":"\ud800\u0041"})",
             "lone leading surrogate in hex escape at line 1 column 24"},
            {R"({"a":1,"b":"\ud800)", "EOF while parsing a string at line 1 column 18"},
            {R"({"a":1,"b":"\u00)", "EOF while parsing a string at line 1 column 16"},
            {"{\"a\":1,\"b\":\"x\x01\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
            {"{\"a\":1,\"b\":\"\xff\"}", "invalid unicode code point at line 1 column 14"},
            {"{\"a\":1,\"b\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 16"},
            {"{\"a\":1,\"b\":\"\xc0\xaf\"}", "invalid unicode code point at line 1 column 15"},
            {"{\"a\":1,\"b\":\"\xff\x01\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
            {R"({"a":1,"b":"abc)", "EOF while parsing a string at line 1 column 15"},
            {R"({"a":1,"b":"\)", "EOF while parsing a string at line 1 column 13"},
            {R"({"a":1,"b":"q\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
             "ok {\"a\":1,\"b\":\"q\\\"\\\\/\\b\\f\\n\\r\\té😀\",\"c\":null}"},
            {"{\"a\":1,\"b\":\"\xd0\xb6\xe2\x82\xac\xf0\x9f\x98\x80\"}",
             "ok {\"a\":1,\"b\":\"ж€😀\",\"c\":null}"},
        },
        outcome<R>);
    // Columns count bytes: a Cyrillic letter counts two.
    EXPECT_EQ(outcome<R>("{\"b\":\"жж\",\"a\":x}"), "expected value at line 1 column 17");
}

// What reading a string gives, worked out a byte at a time: the text up to the first quote,
// backslash or control byte (the only escape used here is \n), checked as UTF-8 one character
// at a time; or the failure with its byte offset.
std::string string_by_bytes(std::string_view text) {
    // Holds the decoded text. Bad bytes are added too, but that does no harm because the text is
    // returned only if `bad` was never set.
    std::string out;
    // Bad UTF-8 is remembered rather than returned at once, because a control byte or the end of
    // the text further on takes precedence over it.
    bool bad = false;
    // Starts behind the opening quote, which the caller's text must have.
    std::size_t i = 1;
    const char* const b = text.data();
    for (;;) {
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            std::size_t len = 1;
            if (c >= 0x80) {
                // The end of the text bounds the check, so a character cut off there is invalid
                // and nothing beyond the view is read. A length of 0 means the bytes form no valid
                // character.
                len = base::utf8_char_length(b + i, b + text.size());
                // Moves on by a single byte only. If a lead byte is followed directly by a quote,
                // that quote must still be seen as the end of the string and not be swallowed with
                // the broken character.
                if (len == 0) bad = true, len = 1;
            }
            out.append(text.substr(i, len));
            i += len;
        }
        // Every byte has been taken, so the size is the last column: `"ab` without a closing quote
        // gives 3.
        if (i == text.size()) return "EOF while parsing a string at " + std::to_string(i);
        // The length is checked before the next byte is looked at. Other escapes are not decoded,
        // so the texts compared must not contain them.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            i += 2;
            continue;
        }
        // The inner loop stops at a quote, a backslash or a control byte. With the end of the text
        // and `\n` dealt with, a byte here that is not a quote is a control byte. Adding 1 turns
        // the index into a column.
        if (text[i] != '"') {
            return "control character (\\u0000-\\u001F) found while parsing a string at " + std::to_string(i + 1);
        }
        // Only now, at the closing quote, does bad UTF-8 count, and the column is that of the
        // quote.
        if (bad) return "invalid unicode code point at " + std::to_string(i + 1);
        return "ok " + out;
    }
}

// Puts the real reader's result in the same form as `string_by_bytes`, so that the two can be
// compared directly. Whatever follows the closing quote stays unread and does not matter.
std::string string_read(std::string_view text) {
    TextReader r(text);
    try {
        std::string s(r.read_string());
        return "ok " + s;
    } catch (ReadFailure& f) {
        EXPECT_EQ(f.error().line, 1u);
        return f.error().message + " at " + std::to_string(f.error().column);
    }
}

// Skipping a string checks its syntax, not its UTF-8: it fails as reading fails but for that.
std::string string_skipped(std::string_view text) {
    TextReader r(text);
    try {
        r.skip_value();
        // The offset shows that the skip stopped right behind the closing quote. Checking only for
        // the absence of a failure would miss a skip that went too far or stopped early.
        return "skipped to " + std::to_string(r.offset());
    } catch (ReadFailure& f) {
        return f.error().message + " at " + std::to_string(f.error().column);
    }
}

// Derives the expected skip from the expected read: success and bad UTF-8 both become a skip,
// while the other failures stay as they are.
std::string skipped_by_bytes(std::string_view text) {
    const std::string read = string_by_bytes(text);
    // Both of these outcomes are returned only at a closing quote, so the loop below is sure to
    // find one and needs no check for the end of the text.
    if (read.starts_with("ok ") || read.starts_with("invalid unicode")) {
        // Steps over an escape as two bytes, so that an escaped byte is never taken for the end.
        // For `"a\nb"` with its escape the index goes 1, 2, 4, 5, and the result is `skipped to
        // 6`.
        std::size_t i = 1;
        while (text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        return "skipped to " + std::to_string(i + 1);
    }
    return read;
}

// Strings are scanned many bytes at a time: a byte that ends the plain run, a non-ASCII
// character, valid or not, and the end of the text at every place of the first 32 bytes and of
// runs of every length, each checked against the reading a byte at a time.
TEST(JsonTextReader, StringsAtEveryPlaceOfAScannedBlock) {
    // The zero byte is built by count because a string made from the literal "\0" would be empty.
    // 0x7f belongs to the valid pieces: only bytes below 0x20 count as control characters. The
    // last pieces break off a character with a quote or an escape, which must still be recognised.
    const std::vector<std::string> pieces = {
        "\"", "\\n", "\x01", "\x1f", std::string(1, '\0'), "\x7f", "\xc3\xa9", "\xd0\xb6\xd0\xb6", "\xe2\x82\xac",
        "\xf0\x9f\x98\x80", "\xdf\xbf", "\xc2\x80", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
        // not UTF-8: lone continuation and lead bytes, overlong forms, surrogates, beyond U+10FFFF
        "\x80", "\xbf", "\xc3", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80",
        "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xe2\x82", "\xf0\x9f\x98",
        "\xd0\xb6\xd0", "\xc3\"", "\xe2\x82\"", "\xd0\\n\xb6"};
    const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Nearly all of its characters take two bytes, so runs cut at a byte count often end in half a
    // character, and a piece put in the middle can split one. The expected results allow for this,
    // as they are worked out from the finished text.
    const std::string cyrillic = "\xd0\xbe\xd0\xb1\xd1\x8a\xd1\x91\xd0\xbc \xd0\xbd\xd0\xb8\xd0\xb6\xd0\xb5 ";
    for (const std::string* filler : {&ascii, &cyrillic}) {
        // Repeats the filler until it is long enough and cuts it to exactly `n` bytes, not
        // characters. The Cyrillic filler is 20 bytes long, so it repeats in longer runs.
        auto run_of = [&](std::size_t n) {
            std::string s;
            while (s.size() < n) s += *filler;
            return s.substr(0, n);
        };
        // Going up to 40 covers runs shorter than, equal to and longer than 32 bytes, so whatever
        // is left over behind a full block is tested as well.
        for (std::size_t len = 0; len <= 40; ++len) {
            const std::string run = run_of(len);
            for (bool closed : {true, false}) {
                // The run alone, closed or running to the end of the text.
                const std::string text = "\"" + run + (closed ? "\"" : "");
                EXPECT_EQ(string_read(text), string_by_bytes(text)) << "run of " << len;
                EXPECT_EQ(string_skipped(text), skipped_by_bytes(text)) << "run of " << len;
            }
            // `at` may equal `len`, which puts the piece directly before the closing quote or the
            // end of the text. The explicit type is needed because `len` and 32 have different
            // types.
            for (std::size_t at = 0; at <= std::min<std::size_t>(len, 32); ++at) {
                for (const std::string& piece : pieces) {
                    for (bool closed : {true, false}) {
                        // The piece is inserted, not written over the run, so the bytes behind it
                        // move along. When the piece contains a quote the string ends there, and
                        // both sides must leave the rest alone.
                        const std::string text = "\"" + run.substr(0, at) + piece + run.substr(at) + (closed ? "\"" : "");
                        EXPECT_EQ(string_read(text), string_by_bytes(text))
                            << "piece " << ::testing::PrintToString(piece) << " at " << at << " of " << len;
                        EXPECT_EQ(string_skipped(text), skipped_by_bytes(text))
                            << "piece " << ::testing::PrintToString(piece) << " at " << at << " of " << len;
                    }
                }
                // Stops after the first place that fails. A single fault in the scan would
                // otherwise repeat its message for a great many combinations.
                if (HasFailure()) return;
            }
        }
    }
}

// Null and `[]` stay apart in an optional list: the first gives no list and is written as null,
// the second gives an empty one. A comma before the closing bracket is reported at the bracket, so
// `[1,]` fails at column 15.
TEST(JsonTextReader, Lists) {
    run({
            {R"({"a":1,"c":null})", "ok {\"a\":1,\"b\":\"dflt\",\"c\":null}"},
            {R"({"a":1,"c":[]})", "ok {\"a\":1,\"b\":\"dflt\",\"c\":[]}"},
            {R"({"a":1,"c":[1,]})", "trailing comma at line 1 column 15"},
            {R"({"a":1,"c":[1 2]})", "expected `,` or `]` at line 1 column 15"},
            {R"({"a":1,"c":[1}})", "expected `,` or `]` at line 1 column 14"},
            {R"({"a":1,"c":[,1]})", "expected value at line 1 column 13"},
            {R"({"a":1,"c":[1)", "EOF while parsing a list at line 1 column 13"},
            {R"({"a":1,"c":[1,)", "EOF while parsing a value at line 1 column 14"},
            {R"({"a":1,"c":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 14"},
            {R"({"a":1,"c":[1,-2]})", "invalid value: integer `-2`, expected u32 at line 1 column 16"},
        },
        outcome<R>);
    // Without the optional around it, a list does not accept null as a way of saying empty.
    EXPECT_EQ(outcome<One<std::vector<std::string>>>(R"({"v":null})"),
              "invalid type: null, expected a sequence at line 1 column 9");
}

// The list is declared and read before the text, so the long text still lies ahead while room for
// the list is being chosen.
struct ListThenText {
    std::vector<std::string> list;
    std::string text;
    static constexpr std::string_view json_name = "ListThenText";
    static constexpr auto json_fields() {
        return fields(field("list", &ListThenText::list), field("text", &ListThenText::text));
    }
};

// Long lists take their room from an estimate of the text left: they still come whole, lists after
// lists and inside lists, and a long list before much longer text takes no more room than the
// text could fill.
TEST(JsonTextReader, LongListsComeWholeWhateverFollowsThem) {
    std::string numbers;
    // The multiplication and remainder mix numbers of one to six digits, so the room needed per
    // item varies. The product stays below 40 million, well within an int.
    for (int i = 0; i < 5000; ++i) numbers += (i ? "," : "") + std::to_string(i * 7919 % 100003);
    // There are no blanks, and the numbers are already in the form they are written in, so the
    // input itself serves as the expected output. The second text puts an empty list between long
    // ones.
    for (const std::string& text : {"{\"v\":[" + numbers + "]}",
                                   "{\"v\":[[" + numbers + "],[],[" + numbers + "],[" + numbers + "]]}"}) {
        if (text.starts_with("{\"v\":[[")) {
            EXPECT_EQ(outcome<One<std::vector<std::vector<std::uint32_t>>>>(text), "ok " + text);
        } else {
            EXPECT_EQ(outcome<One<std::vector<std::uint32_t>>>(text), "ok " + text);
        }
    }
    // An empty string takes at most three bytes of text, comma included, but a whole `std::string`
    // of memory. That makes it the item for which an estimate by text length is hardest to get
    // right.
    std::string blanks;
    for (int i = 0; i < 1500; ++i) blanks += i ? ",\"\"" : "\"\"";
    // Four mebibytes of text behind a list of only 4499 bytes.
    const std::string tail(4 << 20, 'x');
    auto r = read_text<ListThenText>("{\"list\":[" + blanks + "],\"text\":\"" + tail + "\"}");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->list.size(), 1500u);
    EXPECT_EQ(r->text.size(), tail.size());
    // Capacity is checked, not size, since only it shows room taken and left unused. One
    // `std::string` for each remaining byte would exceed four times the text wherever a string
    // object is larger than four bytes.
    EXPECT_LE(r->list.capacity() * sizeof(std::string), 4 * (tail.size() + blanks.size()));
    // 1500 ones with their commas make 2999 bytes. With six bytes before them and `,-1` behind,
    // the fault is expected at column 6 + 2999 + 3 = 3008, the last digit of the bad number.
    std::string ones;
    for (int i = 0; i < 1500; ++i) ones += i ? ",1" : "1";
    // A fault past the point where the room was taken is reported where it is.
    EXPECT_EQ(outcome<One<std::vector<std::uint32_t>>>("{\"v\":[" + ones + ",-1]}"),
              "invalid value: integer `-1`, expected u32 at line 1 column " + std::to_string(6 + ones.size() + 3));
}

// The length in the message is the position of the first field that could not be filled, counted
// from 0. `[1]` gives 2 and not 1, because `b` has its default, while `c` must be given here
// although it is optional.
TEST(JsonTextReader, ArrayForm) {
    // After the last field only the closing bracket may follow. A comma and then the bracket is a
    // trailing comma; a comma followed by anything else, or by the end of the text, counts as
    // trailing characters.
    run({
            {R"([1,"x",null])", "ok {\"a\":1,\"b\":\"x\",\"c\":null}"},
            {R"([1])", "invalid length 2, expected struct R with 3 elements at line 1 column 3"},
            {R"([])", "invalid length 0, expected struct R with 3 elements at line 1 column 2"},
            {R"([1,"x",null,4])", "trailing characters at line 1 column 13"},
            {R"([1,"x",null,])", "trailing comma at line 1 column 13"},
            {R"([1,"x",null)", "EOF while parsing a list at line 1 column 11"},
            {R"([1,"x",null,)", "trailing characters at line 1 column 12"},
            {R"([1,"x",null x])", "trailing characters at line 1 column 13"},
            {R"([1 "x"])", "expected `,` or `]` at line 1 column 4"},
            {R"([1,)", "EOF while parsing a value at line 1 column 3"},
        },
        outcome<R>);
    // A record with a single field also reads from an array, and the message then says `element`
    // in the singular.
    EXPECT_EQ(outcome<One<bool>>("[true]"), "ok {\"v\":true}");
    EXPECT_EQ(outcome<One<bool>>("[]"),
              "invalid length 0, expected struct One with 1 element at line 1 column 2");
}

// A skipped value must still be well formed, but bad UTF-8 and lone surrogates pass. The messages
// differ from reading: `[1,]` gives `expected value` and `{"k":1,}` gives `key must be a string`,
// where a read list or record reports a trailing comma.
TEST(JsonTextReader, SkipsUnknownKeysAtAnyDepth) {
    run({
            {R"({"z":[{"q":[true,false,null,-1.5e+3,"\u00e9",{}]}],"a":1,"z":0})",
             "ok {\"a\":1,\"b\":\"dflt\",\"c\":null}"},
            {"{\"a\":1,\"z\":\"\xff\"}", "ok {\"a\":1,\"b\":\"dflt\",\"c\":null}"},
            {R"({"a":1,"z":"\udc00"})", "ok {\"a\":1,\"b\":\"dflt\",\"c\":null}"},
            {R"({"a":1,"z":[1,]})", "expected value at line 1 column 15"},
            {R"({"a":1,"z":{"k":1,}})", "key must be a string at line 1 column 19"},
            {R"({"a":1,"z":{"k" 1}})", "expected `:` at line 1 column 17"},
            {R"({"a":1,"z":{"k":1 "j":2}})", "expected `,` or `}` at line 1 column 19"},
            {R"({"a":1,"z":[1 2]})", "expected `,` or `]` at line 1 column 15"},
            {R"({"a":1,"z":tru})", "expected ident at line 1 column 15"},
            {R"({"a":1,"z":01})", "invalid number at line 1 column 13"},
            {R"({"a":1,"z":"\x"})", "invalid escape at line 1 column 14"},
            {R"({"a":1,"z":[)", "EOF while parsing a list at line 1 column 12"},
            {R"({"a":1,"z":{)", "EOF while parsing an object at line 1 column 12"},
            {R"({"a":1,"z":{"k":)", "EOF while parsing a value at line 1 column 16"},
            {R"({"a":1,"z":])", "expected value at line 1 column 12"},
        },
        outcome<R>);
    // Skipping spends no nesting budget: ten thousand levels under an unknown key read.
    std::string deep = "{\"z\":" + std::string(10000, '[') + std::string(10000, ']') + ",\"a\":3}";
    EXPECT_EQ(outcome<R>(deep), "ok {\"a\":3,\"b\":\"dflt\",\"c\":null}");
    // Five bytes and 100000 open brackets put the end at column 100005. The skip has to reach it
    // and report a plain EOF, however deep the nesting is.
    std::string unclosed = "{\"z\":" + std::string(100000, '[');
    EXPECT_EQ(outcome<R>(unclosed), "EOF while parsing a list at line 1 column 100005");
}

TEST(JsonTextReader, NestingBudget) {
    auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    // 127 levels is the most that reads. The next line adds one and fails at the 128th bracket.
    EXPECT_TRUE(read_text<nlohmann::json>(nested(127)).ok());
    EXPECT_EQ(read_text<nlohmann::json>(nested(128)).error().text(),
              "recursion limit exceeded at line 1 column 128");
    // The limit is hit long before the text runs out, so the failure is the same as for a closed
    // text and not an EOF.
    EXPECT_EQ(read_text<nlohmann::json>(std::string(100000, '[')).error().text(),
              "recursion limit exceeded at line 1 column 128");
    // Counting the record's own object and the params map: a 128th level fails.
    auto body = [&](int n) {
        // The record and `params` take two levels, so 125 more make 127 and read, while 126 reach
        // the 128th. Forty bytes stand before the first inner bracket, which puts that failure at
        // column 40 + 126 = 166.
        return "{\"code\":\"c\",\"message\":\"m\",\"params\":{\"k\":" + nested(n) + "}}";
    };
    EXPECT_TRUE(read_error_body(body(125)).ok());
    auto deep = read_error_body(body(126));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 166");
    // Lists of records spend a level each too.
    EXPECT_EQ(outcome<One<std::vector<std::vector<std::uint8_t>>>>(R"({"v":[[1],[2,3]]})"),
              "ok {\"v\":[[1],[2,3]]}");
}

TEST(JsonTextReader, Enumerations) {
    using M = One<ExitMode>;
    // A variant is given as a string or as an object with that one key and the value null. An
    // unknown name fails at its closing quote, before any value is read. After the null only the
    // closing brace may follow, so a second key fails at its comma, column 19.
    run({
            {R"({"v":"trailing"})", "ok {\"v\":\"trailing\"}"},
            {R"({"v":{"trailing":null}})", "ok {\"v\":\"trailing\"}"},
            {R"({"v": { "trailing" : null } })", "ok {\"v\":\"trailing\"}"},
            {R"({"v":"Fixed"})", "unknown variant `Fixed`, expected `fixed` or `trailing` at line 1 column 12"},
            {R"({"v":"fixed "})", "unknown variant `fixed `, expected `fixed` or `trailing` at line 1 column 13"},
            {R"({"v":1})", "expected value at line 1 column 6"},
            {R"({"v":null})", "expected value at line 1 column 6"},
            {R"({"v":[]})", "expected value at line 1 column 6"},
            {R"({"v":{}})", "expected value at line 1 column 7"},
            {R"({"v":{1:null}})", "key must be a string at line 1 column 7"},
            {R"({"v":{"fixed" null}})", "expected `:` at line 1 column 15"},
            {R"({"v":{"fixed":1}})", "invalid type: integer `1`, expected unit at line 1 column 15"},
            {R"({"v":{"fixed":nul}})", "expected ident at line 1 column 18"},
            {R"({"v":{"fixed":null,"trailing":null}})", "expected value at line 1 column 19"},
            {R"({"v":{"x":null}})", "unknown variant `x`, expected `fixed` or `trailing` at line 1 column 9"},
            {R"({"v":{"fixed":null)", "EOF while parsing an object at line 1 column 18"},
            {R"({"v":{)", "EOF while parsing an object at line 1 column 6"},
            {R"({"v":)", "EOF while parsing a value at line 1 column 5"},
        },
        outcome<M>);
    // The escape stands for `D` and is decoded before the name is looked up.
    EXPECT_EQ(outcome<One<Timeframe>>(R"({"v":"\u0044"})"), "ok {\"v\":\"D\"}");
    EXPECT_EQ(outcome<One<Timeframe>>(R"({"v":"1D"})"),
              "unknown variant `1D`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, "
              "`240`, `D` at line 1 column 9");
    // The variant `15` is a name and not a number, so it must be quoted.
    EXPECT_EQ(outcome<One<Timeframe>>(R"({"v":15})"), "expected value at line 1 column 6");
    // With three or more variants the message says `one of` and lists them; with two, as for
    // `ExitMode` above, it joins them with `or`.
    EXPECT_EQ(outcome<One<Sides>>(R"({"v":"long"})"),
              "unknown variant `long`, expected one of `both`, `long_only`, `short_only` at line 1 column 11");
    // Null is taken by the optional and never reaches the enumeration, which would refuse it.
    EXPECT_EQ(outcome<One<std::optional<Side>>>(R"({"v":null})"), "ok {\"v\":null}");
    // This enumeration refuses no name: one it does not know, even the empty one, reads as
    // `other`. The original text is lost, so writing gives `other` and not `Crypto`.
    EXPECT_EQ(outcome<One<InstrumentKind>>(R"({"v":"Crypto"})"), "ok {\"v\":\"other\"}");
    EXPECT_EQ(outcome<One<InstrumentKind>>(R"({"v":""})"), "ok {\"v\":\"other\"}");
    EXPECT_EQ(outcome<One<InstrumentKind>>(R"({"v":"etf"})"), "ok {\"v\":\"etf\"}");
    // The one-key object spends a level of the budget.
    using Deep = std::vector<std::vector<std::vector<ExitMode>>>;
    EXPECT_TRUE(read_text<Deep>("[[[{\"fixed\":null}]]]").ok());
}

TEST(JsonTextReader, ErrorBodyInBothForms) {
    // Does what `outcome` does, but through the error body's own functions for reading and
    // writing.
    auto text = [](std::string_view in) {
        auto r = read_error_body(in);
        return r ? "ok " + write_error_body(*r) : r.error().text();
    };
    // An empty `params` is left out when written, so it cannot be told apart afterwards from one
    // that was absent.
    EXPECT_EQ(text(R"({"code":"job_failed","message":"x","params":{}})"),
              R"(ok {"code":"job_failed","message":"x"})");
    // Within the `params` map a repeated key is allowed and the last value wins, whereas a
    // repeated field of the record itself is a failure, as the `code` case below shows.
    EXPECT_EQ(text(R"({"code":"c","message":"m","params":{"k":1,"k":2}})"),
              R"(ok {"code":"c","params":{"k":2},"message":"m"})");
    EXPECT_EQ(text(R"({"code":"c","message":"m","params":null})"),
              "invalid type: null, expected a map at line 1 column 39");
    EXPECT_EQ(text(R"({"code":"c","code":"d","message":"m"})"),
              "duplicate field `code` at line 1 column 18");
    // In array form `params` comes second, between `code` and `message`, which is also the order
    // they are written in.
    EXPECT_EQ(text(R"(["c",{"k":1},"m"])"), R"(ok {"code":"c","params":{"k":1},"message":"m"})");
    EXPECT_EQ(text(R"(["c"])"),
              "invalid length 2, expected struct ErrorBody with 3 elements at line 1 column 5");
    // An array entry belongs to its position and is never shifted: the second is read as `params`
    // even if a string stands there, although `params` may be left out of an object.
    EXPECT_EQ(text(R"(["c","m"])"),
              "invalid type: string \"m\", expected a map at line 1 column 8");
    EXPECT_EQ(text(R"(["c",{},"m",1])"), "trailing characters at line 1 column 13");
    EXPECT_EQ(text(R"({"code":1,"message":"m"})"),
              "invalid type: integer `1`, expected a string at line 1 column 9");
    EXPECT_EQ(text(R"({"message":"m"})"), "missing field `code` at line 1 column 15");
    // The keys of `params` come out sorted at every depth, `a` before `z` and again inside the
    // nested object, while list items keep their order.
    EXPECT_EQ(text(R"({"code":"c","params":{"z":[1,{"b":null,"a":2.5}],"a":"x"},"message":"m"})"),
              R"(ok {"code":"c","params":{"a":"x","z":[1,{"a":2.5,"b":null}]},"message":"m"})");
}

}  // namespace
}  // namespace zorvan::records::json
