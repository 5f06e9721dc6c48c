#pragma once
// Pull reader over UTF-8 JSON text. One pass, one byte of look-ahead, no tree: the typed readers
// of codec.h call it token by token. It counts bytes; line and column are worked out only when a
// reading fails. Nesting is bounded by a budget of 128, so 127 arrays and objects may be open.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/json/read_error.h"

namespace zorvan::records::json {

// A JSON number as read: an exact integer when the literal has no fraction or exponent and fits,
// otherwise a double.
struct Number {
    enum Kind : std::uint8_t { U64, I64, F64 } kind = U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// "integer `5`", "floating point `2.5`": the found-value text of type errors.
std::string describe_number(const Number& n);
// Quoted as the found-value text of a string: double quote, backslash and control characters
// escaped with a backslash.
std::string debug_quote(std::string_view s);

// Whether a and b hold the same n bytes: short keys compared a word at a time, without a call.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    auto word8 = [](const char* p) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        return x;
    };
    auto word4 = [](const char* p) {
        std::uint32_t x;
        std::memcpy(&x, p, 4);
        return x;
    };
    if (n >= 8) {
        for (; n > 8; n -= 8, a += 8, b += 8)
            if (word8(a) != word8(b)) return false;
        // The last (perhaps overlapping) word.
        return word8(a + n - 8) == word8(b + n - 8);
    }
    if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// How many decimal digits stand at p (before end): eight bytes looked at in one go.
inline std::size_t count_digits(const char* p, const char* end) {
    const char* q = p;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL, three = 0x3030303030303030ULL;
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
        while (end - q >= 8) {
            std::uint64_t x;
            std::memcpy(&x, q, 8);
            // Zero in each byte that is a digit: its high half is 3, and stays 3 with 6 added. A
            // carry out of a byte that is no digit only spoils the bytes after it.
            const std::uint64_t y = ((x & high) ^ three) | (((x + 0x0606060606060606ULL) & high) ^ three);
            if (y != 0) {
                const std::uint64_t other = (((y & low7) + low7) | y) & ~low7;
                return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(std::countr_zero(other)) / 8;
            }
            q += 8;
        }
    }
    while (q < end && *q >= '0' && *q <= '9') ++q;
    return static_cast<std::size_t>(q - p);
}

class TextReader {
public:
    explicit TextReader(std::string_view text)
        : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

    // ---- position and failures
    std::size_t offset() const { return static_cast<std::size_t>(cur_ - begin_); }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    // The whole text being read.
    std::string_view text() const { return std::string_view(begin_, size()); }
    // Fails at p bytes counted from the start (see ReadError for the line and column).
    [[noreturn]] void fail_at(std::size_t p, std::string message) const;
    // Fails on the byte looked at (or at the end of the text).
    [[noreturn]] void fail_peek(std::string message) const;
    // Fails after the bytes consumed so far: the place for failures about a value just read.
    [[noreturn]] void fail_here(std::string message) const;
    [[noreturn]] void fail_eof_value() const { fail_at(size(), "EOF while parsing a value"); }

    // ---- white space and look-ahead
    // Skips white space and returns the next byte (not consumed), or -1 at the end of the text.
    [[gnu::always_inline]] int peek() {
        // Compact text has no white space between tokens: that case costs one compare.
        if (cur_ < end_) {
            const auto c = static_cast<unsigned char>(*cur_);
            if (c > ' ') return c;
            // Pretty-printed text puts one space after each colon and each comma within a line.
            if (c == ' ' && end_ - cur_ > 1 && static_cast<unsigned char>(cur_[1]) > ' ') {
                return static_cast<unsigned char>(*++cur_);
            }
        }
        return peek_after_space();
    }
    // peek() where a token often starts a new line (a member or an element): a line feed and an
    // indentation of up to seven spaces are stepped over here, without a call.
    [[gnu::always_inline]] int peek_line() {
        if constexpr (std::endian::native == std::endian::little) {
            if (end_ - cur_ > 9 && *cur_ == '\n') {
                std::uint64_t x;
                std::memcpy(&x, cur_ + 1, 8);
                // Zero in each byte that is a space.
                const std::uint64_t other = x ^ 0x2020202020202020ULL;
                if (other != 0) {
                    const auto n = static_cast<std::size_t>(std::countr_zero(other)) / 8;
                    const auto c = static_cast<unsigned char>(cur_[1 + n]);
                    if (c > ' ') {
                        cur_ += 1 + n;
                        return c;
                    }
                }
            }
        }
        return peek();
    }
    void bump() { ++cur_; }

    // ---- nesting budget: call enter() before consuming a bracket, leave() after its partner.
    void enter() {
        if (--budget_ == 0) fail_peek("recursion limit exceeded");
    }
    void leave() { ++budget_; }

    // ---- scalars (the reader stands on the first byte, white space already skipped)
    // After the first letter of null/true/false was consumed: the rest of the literal.
    void expect_ident(const char* rest);
    // On '-' or a digit.
    Number read_number();
    // On '-' or a digit: takes a literal that is a plain decimal spelled the way the writer
    // spells the double it reads as, but perhaps for zeros that end its fraction: a minus or
    // not, an integer part of at most 15 digits, a fraction or not, no exponent, at most 15
    // significant digits, and not below 1e-5 unless it is zero. Such a literal names exactly one
    // double of its digits, and the writer's text of that double is the literal cut after its
    // last nonzero fraction digit, or after its integer part with ".0" added. Sets `kept` to that
    // part and `point_zero` when ".0" is to follow. Any other literal, valid or not, is left in
    // place and false returned.
    [[gnu::always_inline]] bool take_plain_decimal(std::string_view& kept, bool& point_zero) {
#if defined(__SSE2__)
        // Most literals end within the sixteen bytes at the cursor: their digits, point and end
        // are found from masks of those bytes, in line (doubles are most of the values a status
        // carries). One that runs on is taken the long way.
        if (end_ - cur_ >= 16) {
            const int shape = plain_decimal_in_block(kept, point_zero);
            if (shape >= 0) return shape != 0;
        }
#endif
        return take_plain_decimal_long(kept, point_zero);
    }
    // take_plain_decimal a byte at a time.
    bool take_plain_decimal_long(std::string_view& kept, bool& point_zero) {
        const char* p = cur_;
        if (*p == '-') ++p;
        const char* const int_begin = p;
        const std::size_t int_digits = count_digits(p, end_);
        if (int_digits == 0 || int_digits > 15 || (*p == '0' && int_digits > 1)) return false;
        p += int_digits;
        const char* keep_end = p;
        point_zero = true;
        if (p < end_ && *p == '.') {
            const char* const frac = ++p;
            const std::size_t frac_all = count_digits(p, end_);
            if (frac_all == 0) return false;
            p += frac_all;
            const char* last = p;
            while (last > frac && last[-1] == '0') --last;
            if (last > frac) {
                const auto frac_digits = static_cast<std::size_t>(last - frac);
                if (*int_begin == '0') {
                    std::size_t zeros = 0;
                    while (frac[zeros] == '0') ++zeros;
                    if (zeros > 4 || frac_digits - zeros > 15) return false;
                } else if (int_digits + frac_digits > 15) {
                    return false;
                }
                keep_end = last;
                point_zero = false;
            }
        }
        if (p < end_ && (*p == 'e' || *p == 'E')) return false;
        kept = std::string_view(cur_, static_cast<std::size_t>(keep_end - cur_));
        cur_ = p;
        return true;
    }
#if defined(__SSE2__)
    // take_plain_decimal on the sixteen bytes at the cursor: 1 taken, 0 left in place, -1 when
    // the literal may run past them.
    [[gnu::always_inline]] int plain_decimal_in_block(std::string_view& kept, bool& point_zero) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur_));
        // d <= 9, unsigned, for the digits.
        const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const __m128i nine = _mm_set1_epi8(9);
        const auto digit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, nine), nine)));
        const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())));
        // The first byte from i on that is no digit (16 when all of them to the block's end are).
        auto run_end = [&](unsigned i) { return i + static_cast<unsigned>(std::countr_zero(~(digit >> i) & 0xffffu)); };
        const unsigned int_begin = *cur_ == '-' ? 1 : 0;
        const unsigned int_end = run_end(int_begin);
        if (int_end >= 16) return -1;
        const unsigned int_digits = int_end - int_begin;
        if (int_digits == 0 || int_digits > 15 || (cur_[int_begin] == '0' && int_digits > 1)) return 0;
        unsigned end = int_end, keep_end = int_end;
        point_zero = true;
        if (cur_[int_end] == '.') {
            const unsigned frac = int_end + 1;
            if (frac >= 16) return -1;
            end = run_end(frac);
            if (end >= 16) return -1;
            if (end == frac) return 0;
            const unsigned nonzero = digit & ~zero & ((1u << end) - 1u) & ~((1u << frac) - 1u);
            if (nonzero != 0) {
                const unsigned last = 32u - static_cast<unsigned>(std::countl_zero(nonzero));
                const unsigned frac_digits = last - frac;
                if (cur_[int_begin] == '0') {
                    const unsigned zeros = static_cast<unsigned>(std::countr_zero(nonzero)) - frac;
                    if (zeros > 4 || frac_digits - zeros > 15) return 0;
                } else if (int_digits + frac_digits > 15) {
                    return 0;
                }
                keep_end = last;
                point_zero = false;
            }
        }
        if (cur_[end] == 'e' || cur_[end] == 'E') return 0;
        kept = std::string_view(cur_, keep_end);
        cur_ += end;
        return 1;
    }
#endif
    // On '-' or a digit: takes a literal of at most `max_digits` digits, no minus, no fraction
    // and no exponent (so that it is an integer spelled as the writer spells it); any other
    // literal, valid or not, is left in place and false returned.
    bool take_plain_integer(std::size_t max_digits, std::string_view& digits) {
        const std::size_t n = count_digits(cur_, end_);
        if (n == 0 || n > max_digits || (*cur_ == '0' && n > 1)) return false;
        const char* p = cur_ + n;
        if (p < end_ && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        digits = std::string_view(cur_, n);
        cur_ = p;
        return true;
    }
    // On '"'. Escapes resolved, UTF-8 checked. The view lives until the next string is read.
    std::string_view read_string();
    // Whether a view read_string gave stands in the text itself: its string had no escape, so
    // the view is the text between the quotes.
    bool in_text(std::string_view s) const { return s.data() >= begin_ && s.data() <= end_; }
    // On '"'. Checks the syntax only (escapes, control bytes), not UTF-8.
    void skip_string();
    // Any value, to any depth, verified and discarded; spends no nesting budget.
    void skip_value();

    // Fails with "invalid type: {found}, expected {expecting}" for the value at the cursor
    // (reading it far enough to name it), or with the syntax error that reading it meets.
    [[noreturn]] void invalid_type(std::string_view expecting);
    // Fails with "invalid value: {found}, expected {expecting}" after the value just read.
    [[noreturn]] void invalid_value(std::string_view found, std::string_view expecting) const;

    // ---- objects: the reader stands on '{'
    void begin_object() {
        enter();
        ++cur_;
    }
    // Next member key, or false on the closing brace (left in place). After a true return the
    // reader stands after the key's closing quote; call colon() before reading the value.
    bool next_key(bool& first, std::string_view& key);
    // The same, where the caller expects a certain key (a record's next declared one, which needs
    // no escaping): when the text holds exactly that key it is taken without a string scan and
    // `expected_met` is set. Otherwise `key` is read as next_key reads it.
    bool next_key(bool& first, std::string_view& key, std::string_view expected, bool& expected_met) {
        return next_expected_key<false>(first, key, expected, expected_met);
    }
    // The same, the colon after the key taken too where the key is the expected one: when the
    // text holds exactly `"expected":` it is taken whole and `expected_met` is set. Otherwise
    // `key` is read as next_key reads it, and the caller takes the colon.
    [[gnu::always_inline]] bool next_key_colon(bool& first, std::string_view& key, std::string_view expected,
                                               bool& expected_met) {
        return next_expected_key<true>(first, key, expected, expected_met);
    }
    [[gnu::always_inline]] void colon() {
        int c = peek();
        if (c != ':') {
            if (c < 0) fail_at(size(), "EOF while parsing an object");
            fail_peek("expected `:`");
        }
        ++cur_;
    }
    void close_object() {
        ++cur_;
        leave();
    }

    // ---- arrays: the reader stands on '['
    void begin_array() {
        enter();
        ++cur_;
    }
    // True when another element follows (reader on its first byte); false on ']' (left in place).
    bool next_element(bool& first);
    void close_array() {
        ++cur_;
        leave();
    }
    // After the last field of a record read in array form: the closing bracket must follow.
    void end_fixed_array();

    // A place in the text to come back to (a reader that tries a quick road and, when it meets
    // anything unusual, reads the same text again the general way).
    struct Mark {
        const char* cur;
        int budget;
    };
    Mark mark() const { return {cur_, budget_}; }
    void reset(Mark m) {
        cur_ = m.cur;
        budget_ = m.budget;
    }
    // A quick road tried with skips bounded: skipped values spend the nesting budget and have
    // their strings checked like read ones, so that a reading that skips gives up exactly where
    // one that buffers everything would. `attempt` returns whether it took the text, and a
    // failure to read gives false, so that the road never takes a text the general one refuses
    // (the caller then reads it again the general way).
    template <class Attempt>
    bool attempt_bounded(Attempt&& attempt) {
        const bool bounded = bound_skips_;
        bound_skips_ = true;
        bool done = false;
        try {
            done = attempt();
        } catch (ReadFailure&) {
            done = false;
        }
        bound_skips_ = bounded;
        return done;
    }

    // After the whole value: only white space may follow.
    void finish() {
        if (peek() >= 0) fail_peek("trailing characters");
    }

private:
    // The expected-key readers above; `WithColon` takes the colon with a met key.
    template <bool WithColon>
    [[gnu::always_inline]] bool next_expected_key(bool& first, std::string_view& key, std::string_view expected,
                                                  bool& expected_met) {
        expected_met = false;
        const int c = member_start(first);
        if (c == kClosingBrace) return false;
        if (c == '"') {
            const std::size_t n = expected.size();
            const std::size_t taken = n + (WithColon ? 3 : 2);
            if (static_cast<std::size_t>(end_ - cur_) >= taken && cur_[n + 1] == '"' &&
                (!WithColon || cur_[n + 2] == ':') && same_bytes(cur_ + 1, expected.data(), n)) {
                key = expected;
                cur_ += taken;
                expected_met = true;
                return true;
            }
            key = read_string();
            return true;
        }
        fail_key(c);
    }

    static constexpr int kClosingBrace = -2;
    // Before a member: the separator if one is due, then the byte that starts the key (or -1 at
    // the end of the text); kClosingBrace for the object's closing brace, left in place.
    [[gnu::always_inline]] int member_start(bool& first) {
        int c = peek_line();
        if (c == '}') return kClosingBrace;
        if (c == ',' && !first) {
            ++cur_;
            c = peek_line();
        } else if (c >= 0) {
            if (!first) fail_peek("expected `,` or `}`");
            first = false;
        } else {
            fail_at(size(), "EOF while parsing an object");
        }
        return c;
    }
    // Where a key should stand and `c` stands instead.
    [[noreturn]] void fail_key(int c) const;
    int peek_after_space();
    void parse_escape();
    unsigned decode_hex4(bool& ok);
    void skip_number();
    void append_utf8(unsigned cp);

    const char* begin_;
    const char* cur_;
    const char* end_;
    int budget_ = 128;
    bool bound_skips_ = false;
    std::string scratch_;
};

}  // namespace zorvan::records::json
