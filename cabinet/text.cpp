/*
 * Counts, cuts and scans UTF-8 text by character. Counting skips continuation bytes, while cutting
 * and scanning step through the text with decode_at, which reports how many bytes to advance.
 */
#include "cabinet/text.h"

#include <cstdint>

namespace zorvan::cabinet {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The scalar value starting at `i` and its length in bytes.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    auto b0 = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = b0;
    len = 1;
    if (b0 >= 0xF0) {
        len = 4, cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        len = 3, cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        len = 2, cp = b0 & 0x1F;
    }
    // A sequence cut off by the end of the text counts as one byte, so nothing is read past the
    // end.
    if (i + len > s.size()) {
        len = 1;
        return b0;
    }
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

}  // namespace

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if (!is_continuation(static_cast<unsigned char>(c))) ++n;
    }
    return n;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t taken = 0; i < s.size() && taken < n; ++taken) {
        std::size_t len = 0;
        decode_at(s, i, len);
        i += len;
    }
    return s.substr(0, i);
}

bool has_control_char(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        std::uint32_t cp = decode_at(s, i, len);
        // The test needs the decoded value: the bytes 0x80 to 0x9F also occur inside ordinary
        // letters, such as "À" (C3 80).
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
        i += len;
    }
    return false;
}

}  // namespace zorvan::cabinet
