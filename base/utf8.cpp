#include "base/utf8.h"

#include <cstdint>

namespace zorvan::base {

namespace {

// Decodes one character at pos. Returns its length and sets cp, or returns the length of the
// maximal invalid subpart (at least 1) with cp = -1.
std::size_t decode(std::string_view s, std::size_t pos, long& cp) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  cp = -1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  long value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= s.size()) return i;
    unsigned char b = byte(pos + i);
    if (b < lo || b > hi) return i;
    lo = 0x80, hi = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  return i;
}

bool white_space(long cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    long cp;
    std::size_t n = decode(bytes, pos, cp);
    if (cp < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, n));
    }
    pos += n;
  }
  return out;
}

bool is_all_white_space(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    long cp;
    pos += decode(utf8, pos, cp);
    if (!white_space(cp)) return false;
  }
  return true;
}

}  // namespace zorvan::base
