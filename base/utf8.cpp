/*
 * Decodes and encodes UTF-8 and finds Unicode white space. The lossy conversion, the blank test
 * and the trimming are built on decode_utf8, which moves the position by at least one byte even on
 * bad input, so forward loops over it come to an end. They look at the valid flag and not at the
 * returned character, because U+FFFD can also stand in the text as a proper character.
 */
#include "base/utf8.h"

namespace zorvan::base {

char32_t decode_utf8(std::string_view s, std::size_t& pos, bool* valid) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto invalid = [&](std::size_t length) {
    pos += length;
    if (valid) *valid = false;
    return replacement_character;
  };
  // Reads without a check, so pos must be less than s.size().
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    if (valid) *valid = true;
    return b0;
  }
  std::size_t need;
  // Bounds for the second byte, narrowed below for some lead bytes so that a bad sequence fails
  // right there. ED A0 80 stops at A0 with i = 1, so just ED is skipped; A0 and 80 then fail one
  // by one, which makes three replacements.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return invalid(1);
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= s.size()) return invalid(i);
    unsigned char b = byte(pos + i);
    if (b < lo || b > hi) return invalid(i);
    // From the third byte on, the full continuation range holds.
    lo = 0x80, hi = 0xBF;
    // E2 82 AC builds up 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  pos += i;
  if (valid) *valid = true;
  return value;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t start = pos;
    bool valid = false;
    decode_utf8(bytes, pos, &valid);
    if (valid) {
      out.append(bytes.substr(start, pos - start));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

// Cuts cp into groups of six bits, highest first: 0x44F gives D1 (C0 | 0x11) and 8F (80 | 0x0F).
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_all_white_space(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    bool valid = false;
    char32_t cp = decode_utf8(utf8, pos, &valid);
    if (!valid || !is_white_space(cp)) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view utf8) {
  // From the front, character by character.
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    bool valid = false;
    char32_t cp = decode_utf8(utf8, next, &valid);
    if (!valid || !is_white_space(cp)) break;
    begin = next;
  }
  // From the back: a White_Space character is one to three bytes long.
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t found = 0;
    for (std::size_t len = 1; len <= 3 && len <= end - begin; ++len) {
      std::size_t pos = end - len;
      bool valid = false;
      char32_t cp = decode_utf8(utf8, pos, &valid);
      // The character has to fill the tail exactly. For the bytes 61 A0, length 1 is a stray A0
      // and invalid, and length 2 decodes the 'a' but stops one byte short of end, so nothing is
      // trimmed.
      if (valid && pos == end && is_white_space(cp)) {
        found = len;
        break;
      }
    }
    if (found == 0) break;
    end -= found;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace zorvan::base
