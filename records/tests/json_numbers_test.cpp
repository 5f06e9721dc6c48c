// Numbers through text both ways, over many generated values: what is written is the shortest
// text that reads back to the same double, and what is read is the correctly rounded value.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "records/json/json.h"
#include "records/json/number_text.h"

namespace zorvan::records::json {
namespace {

// Significant digits of the shortest round-trip form, from the standard library.
int shortest_digits(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    int n = 0;
    for (const char* p = buf; p < r.ptr && *p != 'e'; ++p) n += *p >= '0' && *p <= '9';
    return n;
}

// Significant digits of a plain or exponent text: leading zeros do not count, nor do the
// trailing ".0" of a whole number.
int text_digits(const std::string& t) {
    std::string m = t.substr(0, t.find('e'));
    if (m.size() > 2 && m.compare(m.size() - 2, 2, ".0") == 0) m.resize(m.size() - 2);
    std::string d;
    for (char c : m)
        if (c >= '0' && c <= '9') d += c;
    std::size_t a = d.find_first_not_of('0');
    if (a == std::string::npos) return 1;
    d = d.substr(a);
    if (m.find('.') == std::string::npos) d.erase(d.find_last_not_of('0') + 1);
    return static_cast<int>(d.size());
}

// Decimals of 1 to 17 significant digits at decades from 1e-8 to 1e17, and raw bit patterns.
std::vector<double> sample_values() {
    std::mt19937_64 rng(20240611);
    std::vector<double> out = {0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 0.00001, 0.000099999,
                               999999999999999.9, 99999999999999.99, 9007199254740993.0,
                               0.0125, 3350.5, 1e-5, 1e15 - 0.5, 123456789012345.6};
    for (int i = 0; i < 60000; ++i) {
        int digits = 1 + static_cast<int>(rng() % 17);
        std::uint64_t m = rng() % 100000000000000000ULL;
        std::uint64_t lim = 1;
        for (int k = 0; k < digits; ++k) lim *= 10;
        m %= lim;
        int exp10 = static_cast<int>(rng() % 26) - 8 - digits;
        char text[64];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m), exp10);
        out.push_back(std::strtod(text, nullptr));
    }
    // Both sides of every power of ten the plain form spans, where a value's decade changes.
    for (int e = -6; e <= 16; ++e) {
        const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        double below = p, above = p;
        for (int i = 0; i < 4; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            out.insert(out.end(), {below, above, -below});
        }
    }
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) out.push_back(v);
    }
    return out;
}

TEST(JsonNumbers, WrittenFloatsAreShortestAndReadBack) {
    for (double v : sample_values()) {
        char buf[kNumberTextMax];
        std::string t(buf, format_f64(v, buf));
        ASSERT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
        ASSERT_EQ(text_digits(t), shortest_digits(v)) << t;
        double a = std::fabs(v);
        // Plain notation exactly for the decades 10^-5 ... 10^15.
        bool plain = a == 0 || (a >= 1e-5 && a < 1e16);
        ASSERT_EQ(t.find('e') == std::string::npos, plain) << t;
        ASSERT_TRUE(!plain || t.find('.') != std::string::npos) << t;
    }
}

// Every length of digits, both sides of each power of ten, and the extremes, as the standard
// library spells them.
TEST(JsonNumbers, WrittenIntegersAreTheirDecimalDigits) {
    std::vector<std::int64_t> values = {0, -1, INT64_MIN, INT64_MAX, INT64_MIN + 1};
    for (std::int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
        for (std::int64_t v : {p - 1, p, p + 1, 3 * p + 7, 10 * p - 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<std::int64_t>(rng() >> (rng() % 64)));
    for (std::int64_t v : values) {
        char want[32];
        const std::string expected(want, std::to_chars(want, want + sizeof want, v).ptr);
        char buf[kNumberTextMax];
        ASSERT_EQ(std::string(buf, format_i64(v, buf)), expected);
        if (v >= 0) {
            ASSERT_EQ(std::string(buf, format_u64(static_cast<std::uint64_t>(v), buf)), expected);
        }
    }
    char buf[kNumberTextMax];
    ASSERT_EQ(std::string(buf, format_u64(UINT64_MAX, buf)), "18446744073709551615");
}

TEST(JsonNumbers, ReadFloatsAreCorrectlyRounded) {
    std::mt19937_64 rng(7);
    std::vector<std::string> texts = {"0.5", "-0.0", "0e5", "-0e-5", "125e-3", "1.5E+2", "1E22",
                                      "1e23", "9007199254740993", "9007199254740993.0",
                                      "1234567890123456789.5", "0.1234567890123456789",
                                      "4.35", "1e-22", "3e-23", "17976931348623157e292",
                                      "2.2250738585072014e-308", "0.30000000000000004"};
    for (double v : sample_values()) {
        char buf[kNumberTextMax];
        texts.emplace_back(buf, format_f64(v, buf));
        // The same value with more digits than it needs, and in exponent form.
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", 1 + static_cast<int>(rng() % 20), v);
        texts.emplace_back(text);
    }
    for (const auto& t : texts) {
        auto r = read_text<double>(t);
        ASSERT_TRUE(r.ok()) << t;
        double want = std::strtod(t.c_str(), nullptr);
        ASSERT_EQ(*r, want) << t;
        ASSERT_EQ(std::signbit(*r), std::signbit(want)) << t;
    }
}

}  // namespace
}  // namespace zorvan::records::json
