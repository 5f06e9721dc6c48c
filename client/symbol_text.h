#pragma once
// Symbol texts on their way into a daemon request: the lookup form of a symbol (white space
// cut at both ends, then upper case by the full Unicode mapping) and the encoding that keeps
// a value inside its one path segment or query value.

#include <string>
#include <string_view>

namespace zorvan::client {

// Removes leading and trailing characters of the Unicode White_Space property (tab to CR,
// space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000);
// white space inside the text stays.
std::string trim_unicode_space(std::string_view text);

// The whole text in upper case by the full, locale-independent Unicode case mapping, under
// which one character may become several ("ß" → "SS", "ŉ" → "ʼN").
std::string full_upper(std::string_view text);

// The form in which a symbol is looked up: trim_unicode_space, then full_upper.
std::string lookup_symbol(std::string_view text);

// RFC 3986 percent-encoding of one value, byte by byte over its UTF-8 form: ASCII letters and
// digits, '-', '.', '_', '~', ':' and '@' stay, every other byte becomes '%' and two upper-case
// hex digits. A '/', '?', '#' or '&' can then neither end a segment nor start a query.
std::string encode_value(std::string_view text);

// True for the values that the URL rules would resolve into a move up or across the path
// ("." and ".."): they cannot stand as one path segment however they are encoded.
bool is_dot_segment(std::string_view text);

}  // namespace zorvan::client
