#pragma once
// Counts that clamp at their largest value instead of wrapping: a sweep too large to count
// must show as "at least this many", never as a small wrapped number.

#include <cstdint>
#include <limits>

namespace zorvan::engine {

using u128 = unsigned __int128;
using i128 = __int128;

inline constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
inline constexpr u128 kU128Max = ~static_cast<u128>(0);

inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? kU64Max : r;
}

inline u128 sat_mul(u128 a, u128 b) {
    u128 r = 0;
    return __builtin_mul_overflow(a, b, &r) ? kU128Max : r;
}

inline u128 sat_add(u128 a, u128 b) {
    u128 r = 0;
    return __builtin_add_overflow(a, b, &r) ? kU128Max : r;
}

inline std::uint64_t to_u64_saturated(u128 v) {
    return v > kU64Max ? kU64Max : static_cast<std::uint64_t>(v);
}

}  // namespace zorvan::engine
