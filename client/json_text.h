#pragma once
// The two JSON spellings the daemon request bodies need.

#include <string>
#include <string_view>

namespace zorvan::client {

// A JSON string: only '"', '\\' and control characters below U+0020 are escaped (\b \t \n \f \r,
// the rest as \u00xx in lower-case hex); everything else, non-ASCII included, stays as it is.
std::string json_string(std::string_view text);

// The shortest number that reads back as the same double; null for NaN and the infinities.
std::string json_number(double value);

}  // namespace zorvan::client
