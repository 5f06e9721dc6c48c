#include "records/json/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zorvan::records::json {

namespace {

// 10^-5 ... 10^15 (the negative ones as the nearest doubles), for finding a value's decade.
constexpr double kPow10[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5,
                             1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// 10^0 ... 10^22: every one exact in a double.
constexpr double kPow10Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The eight decimal digits of v < 10^8 (leading zeros included), one per byte, the first digit
// in the lowest byte: split into halves, quarters and single digits by multiplying with
// reciprocals in every lane at once.
static_assert(std::endian::native == std::endian::little, "digits are spelled first byte first");
inline std::uint64_t eight_digits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    std::uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = q | ((x - q * 100) << 16);
    q = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return q | ((x - q * 10) << 8);
}

}  // namespace

std::size_t format_f64(double v, char* buf) {
    char* o = buf;
    if (std::signbit(v)) {
        *o++ = '-';
        v = -v;
    }
    if (v == 0) {
        std::memcpy(o, "0.0", 3);
        return static_cast<std::size_t>(o - buf) + 3;
    }
    if (v < 9007199254740992.0 && v >= 1 && v == static_cast<double>(static_cast<std::uint64_t>(v))) {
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
        // The decade from the binary exponent (floor of its log10 2 multiple), then one step up
        // where v has passed the next power: 10^e <= v < 10^(e+1).
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int be = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
        int e = (be * 78913) >> 18;
        if (e < -5) e = -5;
        if (e < 14 && v >= kPow10[e + 6]) ++e;
        const int k = 14 - e;
        const double scaled = v * kPow10Exact[k];
        auto m = static_cast<std::uint64_t>(scaled + 0.5);
        if (static_cast<double>(m) / kPow10Exact[k] == v) {
            // m has exactly 15 digits: all of them spelled at once, the first seven and the last
            // eight, and its trailing zeros counted from the spelled bytes.
            const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(m / 100000000));
            const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(m % 100000000));
            const int zeros = low != 0 ? __builtin_clzll(low) / 8 : 8 + __builtin_clzll(high) / 8;
            const int n = 15 - zeros;
            const int d = k - zeros;
            // The digits are copied in blocks of a fixed size, wider than they are: the text
            // stays far inside kNumberTextMax (sign, at most 15 digits, "0." and four zeros
            // for the smallest values), and the bytes past its end are left for the caller to
            // write over. block[0] is the leading zero of the first seven digits.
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
    return static_cast<std::size_t>(std::to_chars(buf, buf + kNumberTextMax, v).ptr - buf);
}

std::size_t format_i64(std::int64_t v, char* buf) {
    return static_cast<std::size_t>(std::to_chars(buf, buf + kNumberTextMax, v).ptr - buf);
}

}  // namespace zorvan::records::json
