#pragma once
// Text helpers for what the account service sends: trimming by Unicode white space and cutting
// by characters rather than bytes. Inputs are valid UTF-8 (bodies go through utf8_lossy first).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace zorvan::cabinet {

// The text without Unicode White_Space characters at either end.
using base::trim_white_space;

// The number of Unicode scalar values.
std::size_t count_chars(std::string_view utf8);

// The first `n` scalar values (the whole text when it is shorter).
std::string_view first_chars(std::string_view utf8, std::size_t n);

// True when the text holds a control character (C0, DEL or C1) anywhere.
bool has_control_char(std::string_view utf8);

}  // namespace zorvan::cabinet
