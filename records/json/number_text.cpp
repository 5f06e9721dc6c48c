#include "records/json/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvan::records::json {

namespace {

// 10^0 ... 10^22: every one exact in a double.
constexpr double kPow10Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

static_assert(std::endian::native == std::endian::little, "digits are spelled first byte first");
#if !defined(__SSE2__)
// The eight decimal digits of v < 10^8 (leading zeros included), one per byte, the first digit
// in the lowest byte: split into halves, quarters and single digits by multiplying with
// reciprocals in every lane at once.
inline std::uint64_t eight_digits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    std::uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = q | ((x - q * 100) << 16);
    q = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return q | ((x - q * 10) << 8);
}
#endif

// For a binary exponent be of [-17, 49] (2^be <= v < 2^(be+1), v from 10^-5 to 10^15): the two
// scales that bring v to 15 digits, one for each decade v can lie in, e = floor(be log10 2) and
// e + 1: 10^(14 - e) and 10^(13 - e); and 14 - e. Both are tried at once, which is shorter than
// finding the decade first. The highest exponents have no second decade below 10^15: their first
// scale is repeated, and 16 digits at that scale never read back to the value.
struct Scales {
    double at[2];
    int k;
};
constexpr int kMinExponent = -17, kMaxExponent = 49;
constexpr auto kScales = [] {
    struct {
        Scales of[kMaxExponent - kMinExponent + 1];
    } t{};
    for (int be = kMinExponent; be <= kMaxExponent; ++be) {
        const int k = 14 - ((be * 78913) >> 18);
        t.of[be - kMinExponent] = {{kPow10Exact[k], kPow10Exact[k > 0 ? k - 1 : k]}, k};
    }
    return t;
}();
constexpr std::int64_t k15Digits = 1000000000000000;

#if defined(__SSE2__)
// The sixteen decimal digits of v < 10^16 (leading zeros included), one per byte as the numbers
// 0 to 9, the first digit in the lowest byte. v is cut into four groups of four digits; in each
// group's 16-bit lanes the group (times 4) is divided by 1000, 100, 10 and 1 at once by two
// multiplications that keep the high half (x * 8389 >> 23 is x / 1000 for every x below 10^4,
// and so on), and each lane less ten times the lane before it is one digit.
inline __m128i sixteen_digits(std::uint64_t v) {
    const auto high = static_cast<std::uint32_t>(v / 100000000);
    const auto low = static_cast<std::uint32_t>(v % 100000000);
    constexpr std::uint64_t lanes = 0x0001000100010001ULL;
    auto group = [](std::uint32_t four) { return static_cast<long long>(four * 4 * lanes); };
    const __m128i a = _mm_set_epi64x(group(high % 10000), group(high / 10000));
    const __m128i b = _mm_set_epi64x(group(low % 10000), group(low / 10000));
    const __m128i reciprocals = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
    const __m128i shifts = _mm_set_epi16(-32768, 8192, 2048, 128, -32768, 8192, 2048, 128);
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i qa = _mm_mulhi_epu16(_mm_mulhi_epu16(a, reciprocals), shifts);
    const __m128i qb = _mm_mulhi_epu16(_mm_mulhi_epu16(b, reciprocals), shifts);
    const __m128i da = _mm_sub_epi16(qa, _mm_slli_epi64(_mm_mullo_epi16(qa, ten), 16));
    const __m128i db = _mm_sub_epi16(qb, _mm_slli_epi64(_mm_mullo_epi16(qb, ten), 16));
    return _mm_packus_epi16(da, db);
}

// One bit per digit of sixteen_digits that is not zero.
inline unsigned nonzero_digits(__m128i digits) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()))) & 0xFFFFu;
}

inline std::uint64_t low_word(__m128i v) { return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)); }
inline std::uint64_t high_word(__m128i v) { return low_word(_mm_unpackhi_epi64(v, v)); }

// A word of text with a point put in before byte `at` (0 to 7): the bytes from there on move up
// one, the last falls out.
inline std::uint64_t with_point(std::uint64_t word, int at) {
    const std::uint64_t keep = (std::uint64_t{1} << (8 * at)) - 1;
    return (word & keep) | (std::uint64_t{'.'} << (8 * at)) | ((word & ~keep) << 8);
}
#endif

}  // namespace

std::size_t format_f64(double v, char* buf) {
    // The sign without a branch: profits and losses come in any order.
    *buf = '-';
    char* o = buf + std::signbit(v);
    v = std::fabs(v);
    if (v == 0) {
        std::memcpy(o, "0.0", 3);
        return static_cast<std::size_t>(o - buf) + 3;
    }
    if (v < 9007199254740992.0 && v >= 1 && v == static_cast<double>(static_cast<std::int64_t>(v))) {
        // Whole numbers below 2^53 are exact, so their digits are the shortest text: prices,
        // counts and percentages are mostly such values.
        auto r = std::to_chars(o, buf + kNumberTextMax, static_cast<std::uint64_t>(v));
        r.ptr[0] = '.';
        r.ptr[1] = '0';
        return static_cast<std::size_t>(r.ptr + 2 - buf);
    }
    if (v >= 1e-5 && v < 1e15) {
        // Most prices, amounts and percentages have at most 15 significant digits. Such a text is
        // the only one of its length that reads back to v, so it is the shortest, and v scaled
        // to 15 digits rounds to exactly its digits; one division proves the round trip.
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int be = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
        const Scales& scales = kScales.of[be - kMinExponent];
        // Both below 10^16, so the signed conversions serve (the unsigned ones take a test and a
        // branch each for values past 2^63).
        const auto low_m = static_cast<std::int64_t>(v * scales.at[0] + 0.5);
        const auto high_m = static_cast<std::int64_t>(v * scales.at[1] + 0.5);
        const bool up = low_m >= k15Digits;
        const std::int64_t m = up ? high_m : low_m;
        const int k = scales.k - up;
        if (static_cast<double>(m) / scales.at[up] == v) {
            // m has exactly 15 digits. The text stays inside kNumberTextMax (sign, at most 15
            // digits, "0." and four zeros for the smallest values); the bytes past its end are
            // left for the caller to write over.
#if defined(__SSE2__)
            // All sixteen digits at once (the first a zero), shifted down to the 15, stored whole
            // from registers: a text put together in memory in pieces and read back across them
            // waits for every piece to be written.
            const __m128i digits = sixteen_digits(static_cast<std::uint64_t>(m));
            const int n = 31 - __builtin_clz(nonzero_digits(digits));
            const int d = k - (15 - n);
            const __m128i text = _mm_srli_si128(_mm_add_epi8(digits, _mm_set1_epi8('0')), 1);
            auto store = [](char* p, __m128i t) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), t); };
            const int whole = n - d;
            if (whole <= 0) {
                std::memcpy(o, "0.0000", 6);
                o += 2 + (d - n);
                store(o, text);
                return static_cast<std::size_t>(o + n - buf);
            }
            // The digits one byte up put the fraction in its place; the word (or two) of the
            // whole part and the point are written over them.
            store(o + 1, text);
            if (whole < 8) {
                const std::uint64_t first = with_point(low_word(text), whole);
                std::memcpy(o, &first, 8);
            } else {
                const std::uint64_t first = low_word(text);
                const std::uint64_t second = with_point(high_word(text), whole - 8);
                std::memcpy(o + 8, &second, 8);
                std::memcpy(o, &first, 8);
            }
            return static_cast<std::size_t>(o + n + 1 - buf);
#else
            // The first seven digits and the last eight, spelled at once, and the trailing zeros
            // counted from the spelled bytes.
            const auto um = static_cast<std::uint64_t>(m);
            const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(um / 100000000));
            const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(um % 100000000));
            const int zeros = low != 0 ? __builtin_clzll(low) / 8 : 8 + __builtin_clzll(high) / 8;
            const int n = 15 - zeros;
            const int d = k - zeros;
            // Copied in blocks of a fixed size, wider than the digits. block[0] is the leading
            // zero of the first seven digits.
            char block[32];
            const std::uint64_t ascii = 0x3030303030303030ULL;
            const std::uint64_t words[4] = {high | ascii, low | ascii, ascii, ascii};
            std::memcpy(block, words, sizeof block);
            const char* digits = block + 1;
            if (d >= n) {
                std::memcpy(o, "0.0000", 6);
                o += 2 + (d - n);
                std::memcpy(o, digits, 16);
                o += n;
            } else {
                std::memcpy(o, digits, 16);
                o += n - d;
                *o++ = '.';
                std::memcpy(o, digits + n - d, 16);
                o += d;
            }
            return static_cast<std::size_t>(o - buf);
#endif
        }
    }
    if (v >= 1e-5 && v < 1e16) {
        // Common case: the shortest form is already plain notation.
        auto plain = std::to_chars(o, buf + kNumberTextMax, v);
        // The shortest form is plain unless it holds an exponent; a fraction shows as a dot.
        bool has_e = false, has_dot = false;
        for (const char* p = o; p < plain.ptr; ++p) {
            char c = *p;
            has_e |= c == 'e';
            has_dot |= c == '.';
        }
        if (!has_e) {
            char* end = plain.ptr;
            if (!has_dot) {
                *end++ = '.';
                *end++ = '0';
            }
            return static_cast<std::size_t>(end - buf);
        }
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
    char sci[kNumberTextMax];
    auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    char digits[20];
    int n = 0;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.') digits[n++] = *p;
        ++p;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    int e = 0;
    bool eneg = false;
    if (p < res.ptr) {
        ++p;  // 'e'
        if (*p == '-') eneg = true;
        ++p;
        while (p < res.ptr) e = e * 10 + (*p++ - '0');
        if (eneg) e = -e;
    }
    if (e >= -5 && e <= 15) {
        if (e >= 0) {
            if (n <= e + 1) {
                std::memcpy(o, digits, n);
                o += n;
                for (int i = 0; i < e + 1 - n; ++i) *o++ = '0';
                *o++ = '.';
                *o++ = '0';
            } else {
                std::memcpy(o, digits, e + 1);
                o += e + 1;
                *o++ = '.';
                std::memcpy(o, digits + e + 1, n - e - 1);
                o += n - e - 1;
            }
        } else {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -e - 1; ++i) *o++ = '0';
            std::memcpy(o, digits, n);
            o += n;
        }
    } else {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, n - 1);
            o += n - 1;
        }
        *o++ = 'e';
        *o++ = e < 0 ? '-' : '+';
        auto r = std::to_chars(o, o + 8, e < 0 ? -e : e);
        o = r.ptr;
    }
    return static_cast<std::size_t>(o - buf);
}

std::string f64_text(double v) {
    char buf[kNumberTextMax];
    return std::string(buf, format_f64(v, buf));
}

std::size_t format_u64(std::uint64_t v, char* buf) {
#if defined(__SSE2__)
    // Up to 16 digits (times in milliseconds, identifiers, counts) spelled at once, the leading
    // zeros shifted out; zero and wider values by the standard library.
    if (v != 0 && v < 10000000000000000ULL) {
        const __m128i digits = sixteen_digits(v);
        const int zeros = __builtin_ctz(nonzero_digits(digits));
        const __m128i text = _mm_add_epi8(digits, _mm_set1_epi8('0'));
        using u128 = unsigned __int128;
        const u128 t = ((static_cast<u128>(high_word(text)) << 64) | low_word(text)) >> (8 * zeros);
        std::memcpy(buf, &t, 16);
        return static_cast<std::size_t>(16 - zeros);
    }
#endif
    return static_cast<std::size_t>(std::to_chars(buf, buf + kNumberTextMax, v).ptr - buf);
}

std::size_t format_i64(std::int64_t v, char* buf) {
    *buf = '-';
    const std::size_t sign = v < 0;
    return sign + format_u64(sign ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), buf + sign);
}

}  // namespace zorvan::records::json
