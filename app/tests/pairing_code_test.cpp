/*
 * Checks that a Pairing survives the trip through its one-line text code, and that bad codes are
 * refused with the right message. A code is a fixed prefix followed by unpadded base64url of
 * compact JSON. Decoding gives either a Pairing or a PairingCodeInvalid with a reason, so a test
 * unwraps one side of that variant. The refusal table starts from one valid JSON text and spoils a
 * single thing in most rows.
 */
#include "app/pairing_code.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zorvan::app {
namespace {

// Sixty-four hex digits, the one length that passes as a fingerprint: the refusal table shows 63
// and 65 failing.
const std::string pin(64, 'a');

// Wraps raw JSON without going through Pairing, so a case can hold what a Pairing cannot, such as
// a repeated key or port -1.
std::string code_of_json(const std::string& json) {
    return std::string(pairing_code_prefix) + base64url_encode(json);
}

// A successful decode gives an empty string. The expected messages are not empty, so a bad code
// that is accepted still fails its comparison.
std::string decode_error(std::string_view text) {
    auto result = decode_pairing_code(text);
    if (auto* invalid = std::get_if<PairingCodeInvalid>(&result)) return invalid->reason;
    return "";
}

TEST(PairingCode, RoundTripsAndHasTheFixedLayout) {
    // The quote, backslash and newline in the token force JSON escapes, and the capital F shows
    // that the fingerprint's case is kept.
    Pairing p{"vps.example.org", 8443, std::string(64, 'F'), "tok\"en\\\n"};
    std::string code = encode_pairing_code(p);
    ASSERT_EQ(code.rfind("zorvan1:", 0), 0u);
    std::string body = code.substr(8);
    EXPECT_EQ(body.find_first_of("+/="), std::string::npos);
    // Comparing the decoded bytes as text fixes the key order h, p, s, t and the lack of spaces,
    // which a comparison of parsed JSON would let drift.
    EXPECT_EQ(*base64url_decode(body),
              R"({"h":"vps.example.org","p":8443,"s":")" + std::string(64, 'F') + R"(","t":"tok\"en\\\n"})");
    auto back = decode_pairing_code(code);
    ASSERT_TRUE(std::holds_alternative<Pairing>(back));
    EXPECT_EQ(std::get<Pairing>(back), p);
    // Surrounding white space, Unicode spaces included, is not part of the code.
    auto padded = decode_pairing_code(" \u00a0" + code + "\r\n\u3000");
    ASSERT_TRUE(std::holds_alternative<Pairing>(padded));
    EXPECT_EQ(std::get<Pairing>(padded), p);
}

TEST(PairingCode, NonAsciiHostTravelsAsUtf8) {
    // Port 1 is the lowest accepted value, since 0 has its own refusal below.
    Pairing p{"сервер.рф", 1, pin, "т"};
    auto back = decode_pairing_code(encode_pairing_code(p));
    ASSERT_TRUE(std::holds_alternative<Pairing>(back));
    EXPECT_EQ(std::get<Pairing>(back), p);
}

TEST(PairingCode, RefusalsCarryTheirFixedTexts) {
    const std::string not_code = "это не код подключения VOKLA Zorvan";
    const std::string damaged = "код подключения повреждён";
    const std::string good = R"({"h":"a","p":1,"s":")" + pin + R"(","t":"x"})";
    // The JSON is 94 bytes. Two added spaces make 96, a multiple of three, so the "==" case has a
    // complete body of 128 characters and fails for its padding alone.
    std::string base = base64url_encode(good);
    // The messages show the order of the checks: first the exact lower-case prefix, then the
    // encoding and JSON, then the values. When host, port, fingerprint and token are all bad, the
    // host is reported. Port 0 has its own message, while 65536, -1, 1.0 and "1" count as damage.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", not_code},
        {"   \n", not_code},
        {"ZORVAN1:" + base, not_code},
        {"zorvan1" + base, not_code},
        {"zorvan2:" + base, not_code},
        {"zorvan1:", damaged},
        {"zorvan1:" + base + "=", damaged},
        {"zorvan1:" + base64url_encode(good + "  ") + "==", damaged},
        {"zorvan1:" + base.substr(0, 10) + "+" + base.substr(10), damaged},
        {"zorvan1:" + base.substr(0, 10) + "/" + base.substr(10), damaged},
        {"zorvan1:" + base.substr(0, 10) + " " + base.substr(10), damaged},
        {"zorvan1:A", damaged},      // one character over
        {"zorvan1:eB", damaged},     // unused bits not zero
        {code_of_json(good + "x"), damaged},
        {code_of_json(R"({"h":"a","p":1,"s":")" + pin + R"("})"), damaged},
        {code_of_json(R"({"h":"a","h":"b","p":1,"s":")" + pin + R"(","t":"x"})"), damaged},
        {code_of_json(R"({"h":"a","p":65536,"s":")" + pin + R"(","t":"x"})"), damaged},
        {code_of_json(R"({"h":"a","p":-1,"s":")" + pin + R"(","t":"x"})"), damaged},
        {code_of_json(R"({"h":"a","p":1.0,"s":")" + pin + R"(","t":"x"})"), damaged},
        {code_of_json(R"({"h":"a","p":"1","s":")" + pin + R"(","t":"x"})"), damaged},
        {code_of_json("\xEF\xBB\xBF" + good), damaged},
        {code_of_json(R"({"h":"a","p":0,"s":")" + pin + R"(","t":"x"})"), "в коде подключения неверный порт"},
        {code_of_json(R"({"h":" ","p":0,"s":"x","t":""})"), "в коде подключения нет адреса сервера"},
        {code_of_json(R"({"h":"a","p":1,"s":")" + std::string(63, 'a') + R"(","t":"x"})"),
         "в коде подключения испорчен отпечаток сертификата"},
        {code_of_json(R"({"h":"a","p":1,"s":")" + std::string(65, 'a') + R"(","t":"x"})"),
         "в коде подключения испорчен отпечаток сертификата"},
        {code_of_json(R"({"h":"a","p":1,"s":")" + std::string(62, 'a') + "я" + R"(","t":"x"})"),
         "в коде подключения испорчен отпечаток сертификата"},
        {code_of_json(R"({"h":"a","p":1,"s":")" + std::string(63, 'a') + "g" + R"(","t":"x"})"),
         "в коде подключения испорчен отпечаток сертификата"},
        {code_of_json(R"({"h":"a","p":1,"s":")" + pin + R"(","t":" \u2003"})"), "в коде подключения нет токена доступа"},
    };
    // One fingerprint case is 62 letters plus a two-byte Cyrillic letter. That makes 64 bytes, so
    // a byte count would pass it and the check for hex digits has to refuse it.
    for (const Case& c : cases) EXPECT_EQ(decode_error(c.text), c.message) << c.text;
}

TEST(PairingCode, AcceptsTheArrayFormExtraKeysAndKeepsValuesUnchanged) {
    std::string upper(64, 'C');
    // The array form gives the values in the order h, p, s, t. The object form reverses them, adds
    // a nested unknown key and ends with a space. Blanks inside the values are kept, unlike those
    // around the whole code.
    for (std::string json : {R"(["  h ",65535,")" + upper + R"(","  t "])",
                             R"({"x":[1,{"y":null}],"t":"  t ","s":")" + upper + R"(","p":65535,"h":"  h "} )"}) {
        auto result = decode_pairing_code(code_of_json(json));
        ASSERT_TRUE(std::holds_alternative<Pairing>(result)) << json;
        EXPECT_EQ(std::get<Pairing>(result), (Pairing{"  h ", 65535, upper, "  t "}));
    }
}

}  // namespace
}  // namespace zorvan::app
