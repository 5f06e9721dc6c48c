#pragma once
// Parsing a whole JSON text the strict way the settings file and pairing codes need: one
// value, only blanks after it, no byte-order mark, no key twice in one object, at most 127
// open arrays and objects.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvan::app {

// The value, or absent when the text breaks any of the rules above or is not UTF-8.
std::optional<nlohmann::json> parse_json_strict(std::string_view text);

}  // namespace zorvan::app
