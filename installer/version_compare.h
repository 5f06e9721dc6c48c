#pragma once
// Comparing dot-separated version texts by their numbers, as releases and daemons write them.

#include <string_view>

namespace zorvan::installer {

// True when `candidate` is newer than `reference`. Each text is cut at every "."; each piece is
// trimmed and read as an unsigned 64-bit decimal with an optional leading "+", and a piece that
// does not read (empty, other characters, too large) counts as 0, as does a missing piece. The
// first pair that differs decides; equal versions are not newer.
bool version_is_newer(std::string_view candidate, std::string_view reference);

}  // namespace zorvan::installer
