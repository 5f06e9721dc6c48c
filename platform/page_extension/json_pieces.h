#pragma once
// A long JSON text made into a value of the page in pieces.
//
// The engine's JSON parser takes a C string and first copies the whole text into a string of its
// own: for tens of megabytes that is as many fresh pages (a fault each) as the parse itself costs,
// and twice that where the text holds a letter beyond Latin-1, which makes the copy two bytes a
// letter. Here the text is cut where its long arrays and objects part into members, the members
// are parsed a run of a few hundred kilobytes at a time (the engine's copy of one run reuses the
// memory of the last, and stays in the cache while it is parsed), and the runs are joined into
// the very arrays and objects JSON.parse would make: the same values, members in the same order,
// a repeated key's last value in its first place, and "__proto__" an own member as JSON.parse has it.
//
// Only where the text is cut is it read here (strings skipped whole, brackets counted); every run
// is checked by the engine's parser.

#include <cstddef>

#include <jsc/jsc.h>

namespace zorvan::page_extension {

// The value JSON.parse gives for `text`: `length` bytes followed by a NUL byte, parsed in runs of
// about `piece` bytes. Null where the text is not JSON: a SyntaxError is then pending in `context`.
JSCValue* parse_json_in_pieces(JSCContext* context, const char* text, std::size_t length, std::size_t piece);

}  // namespace zorvan::page_extension
