#pragma once
// UTF-8 for texts from outside (server replies, file paths, page messages): decoding one
// character at a time, replacing what is not UTF-8, and Unicode white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvan::base {

inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the character at `pos` and moves `pos` past it. A sequence that is not UTF-8 moves
// `pos` past its maximal invalid subpart (at least one byte) and gives U+FFFD with `valid` false.
char32_t decode_utf8(std::string_view text, std::size_t& pos, bool* valid = nullptr);

// The length of the valid UTF-8 character at `p` (before `end`), or 0 when it is not one.
// Inline: the JSON reader checks every non-ASCII byte of every string with it.
inline std::size_t utf8_char_length(const char* p, const char* end) {
  auto at = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  auto cont = [&](std::ptrdiff_t i) { return p + i < end && (at(i) & 0xC0) == 0x80; };
  unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && at(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && at(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && at(1) < 0x90) return 0;
    if (c == 0xF4 && at(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// The text with every invalid sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t cp);

// Unicode White_Space.
bool is_white_space(char32_t cp);
// True when the text holds nothing but White_Space characters (or nothing at all).
bool is_all_white_space(std::string_view utf8);
// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace zorvan::base
