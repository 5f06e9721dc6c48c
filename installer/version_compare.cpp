/*
 * Turns both texts into lists of numbers and compares them from the left. No input is an error:
 * what does not read becomes 0.
 */
#include "installer/version_compare.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace zorvan::installer {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::uint64_t piece_value(std::string_view piece) {
    while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
    // Only one plus is taken off, after the trimming, so "++3" and "+ 3" both still hold a
    // character that is not a digit and read as 0.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Overflow ends up here: twenty nines do not fit into 64 bits and count as 0.
    if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

std::vector<std::uint64_t> pieces(std::string_view text) {
    std::vector<std::uint64_t> out;
    for (;;) {
        auto dot = text.find('.');
        // Without a dot, substr takes the whole rest, so at least one piece comes out: "" gives
        // {0} and "1." gives {1, 0}.
        out.push_back(piece_value(text.substr(0, dot)));
        if (dot == std::string_view::npos) return out;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

bool version_is_newer(std::string_view candidate, std::string_view reference) {
    auto a = pieces(candidate);
    auto b = pieces(reference);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0;
        std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace zorvan::installer
