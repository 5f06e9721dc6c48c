/*
 * Checks the UTF-8 helpers on valid, broken and border-case input. Tables of strings drive the
 * replacement and length tests, and the white space test probes which code points count as blank
 * and how trimming treats them.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace zorvan::base {
namespace {

TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"путь", "путь"},
        {"a\xFF" "b", "a\uFFFDb"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},       // a surrogate: three subparts
        {"\xE2\x82", "\uFFFD"},                       // a cut-off character: one
        {"\xE2\x82" "x", "\uFFFDx"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},     // four bytes
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xC0\xAF", "\uFFFD\uFFFD"},                 // overlong
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8, CharacterLengthAgreesWithTheDecoder) {
    for (std::string s : {"a", "я", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xE2\x82", "\xFF"}) {
        std::size_t pos = 0;
        bool valid = false;
        decode_utf8(s, pos, &valid);
        // A bad sequence still moves pos, so pos counts only when valid: the cut-off E2 82 moves
        // it by 2, yet the length must be 0.
        EXPECT_EQ(utf8_char_length(s.data(), s.data() + s.size()), valid ? pos : 0u) << s;
    }
}

TEST(Utf8, UnicodeWhiteSpace) {
    EXPECT_TRUE(is_all_white_space(""));
    EXPECT_TRUE(is_all_white_space(" \t\n\r\u00A0\u2028\u3000"));
    EXPECT_FALSE(is_all_white_space(" x "));
    // A byte that is not UTF-8 counts as text, not as blank.
    EXPECT_FALSE(is_all_white_space("\xFF"));
    EXPECT_FALSE(is_all_white_space("\u200B"));  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space("\u3000 код\u00A0\n"), "код");
    EXPECT_EQ(trim_white_space(" \u2029 "), "");
    EXPECT_EQ(trim_white_space("a\xA0"), "a\xA0");  // a stray byte, not U+00A0
}

}  // namespace
}  // namespace zorvan::base
