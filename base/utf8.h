#pragma once
// UTF-8 helpers for texts that a peer may send in any shape (daemon replies, SSH output).

#include <string>
#include <string_view>

namespace zorvan::base {

// The text with every invalid sequence (each maximal invalid subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the text holds nothing but Unicode White_Space characters (or nothing at all).
bool is_all_white_space(std::string_view utf8);

}  // namespace zorvan::base
