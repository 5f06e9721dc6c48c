#pragma once
// UTF-8 helpers for reply texts that a server may send in any shape.

#include <string>
#include <string_view>

namespace zorvan::client {

// The text with every invalid sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the text holds nothing but Unicode White_Space characters (or nothing at all).
bool is_all_white_space(std::string_view utf8);

}  // namespace zorvan::client
