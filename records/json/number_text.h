#pragma once
// How numbers are spelled in written JSON and in reading-error texts.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvan::records::json {

constexpr std::size_t kNumberTextMax = 32;

// The shortest text that reads back to the same double: "2.0", "0.1", "1e+16", "1e-6",
// "0.00001", "-0.0". Plain notation for decimal exponents from -5 to 15, exponent notation
// beyond. The value must be finite. buf holds kNumberTextMax bytes, any of which may be written;
// returns the length of the text at its start.
std::size_t format_f64(double v, char* buf);
std::string f64_text(double v);

// Decimal integers; buf holds kNumberTextMax bytes, any of which may be written, as above.
std::size_t format_u64(std::uint64_t v, char* buf);
std::size_t format_i64(std::int64_t v, char* buf);

}  // namespace zorvan::records::json
