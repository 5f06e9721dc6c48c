#include "records/json/text_reader.h"

#include "base/utf8.h"

#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/json/number_text.h"

namespace zorvan::records::json {

std::string ReadError::text() const {
    if (!has_position) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string describe_number(const Number& n) {
    switch (n.kind) {
        case Number::U64: return "integer `" + std::to_string(n.u) + "`";
        case Number::I64: return "integer `" + std::to_string(n.i) + "`";
        default: return "floating point `" + f64_text(n.f) + "`";
    }
}

std::string debug_quote(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 15];
                    out += '}';
                } else if (c == 0xc2 && i + 1 < s.size() &&
                           static_cast<unsigned char>(s[i + 1]) < 0xa0) {
                    // C1 control characters (U+0080..U+009F).
                    unsigned char d = static_cast<unsigned char>(s[++i]);
                    out += "\\u{";
                    out += hex[d >> 4];
                    out += hex[d & 15];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

void TextReader::fail_at(std::size_t p, std::string message) const {
    if (p > size()) p = size();
    ReadError e;
    e.message = std::move(message);
    e.has_position = true;
    std::size_t line = 1, line_start = 0;
    const char* b = begin_;
    const char* nl = b;
    while (true) {
        const void* hit = std::memchr(nl, '\n', static_cast<std::size_t>(b + p - nl));
        if (!hit) break;
        ++line;
        nl = static_cast<const char*>(hit) + 1;
        line_start = static_cast<std::size_t>(nl - b);
    }
    e.line = line;
    e.column = p - line_start;
    throw ReadFailure(std::move(e));
}

void TextReader::fail_peek(std::string message) const {
    std::size_t p = offset() + 1;
    fail_at(p > size() ? size() : p, std::move(message));
}

void TextReader::fail_here(std::string message) const { fail_at(offset(), std::move(message)); }

int TextReader::peek_after_space() {
    // Pretty-printed text puts a newline and a run of spaces before most tokens: sixteen (or
    // eight) bytes are looked at in one go, and the first one that is not white space is found
    // from the mask of those that are.
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi8(' '), nl = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t'),
                  cr = _mm_set1_epi8('\r');
    while (end_ - cur_ >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur_));
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, sp), _mm_cmpeq_epi8(x, nl)),
                                           _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, cr)));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xffffu;
        if (other != 0) {
            cur_ += std::countr_zero(other);
            return static_cast<unsigned char>(*cur_);
        }
        cur_ += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7f7f7f7f7f7f7f7fULL;
        // High bit set in each byte of x that is zero (exactly, without borrows between bytes).
        auto zero_bytes = [](std::uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
        while (end_ - cur_ >= 8) {
            std::uint64_t x;
            std::memcpy(&x, cur_, 8);
            std::uint64_t space = zero_bytes(x ^ (ones * ' ')) | zero_bytes(x ^ (ones * '\n')) |
                                  zero_bytes(x ^ (ones * '\t')) | zero_bytes(x ^ (ones * '\r'));
            std::uint64_t other = ~space & ~low7;
            if (other != 0) {
                cur_ += std::countr_zero(other) / 8;
                return static_cast<unsigned char>(*cur_);
            }
            cur_ += 8;
        }
    }
    while (cur_ < end_) {
        unsigned char c = static_cast<unsigned char>(*cur_);
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++cur_;
    }
    return -1;
}

void TextReader::expect_ident(const char* rest) {
    for (; *rest; ++rest) {
        if (cur_ == end_) fail_eof_value();
        char c = *cur_++;
        if (c != *rest) fail_here("expected ident");
    }
}

namespace {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

namespace {

// 10^0 ... 10^22: every one exact in a double.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline const char* skip_digits(const char* p, const char* end) {
    while (p < end && is_digit(*p)) ++p;
    return p;
}

// The digits of [p, end) added to sig; the caller makes sure they cannot overflow.
inline std::uint64_t add_digits(std::uint64_t sig, const char* p, const char* end) {
    for (; p < end; ++p) sig = sig * 10 + static_cast<unsigned>(*p - '0');
    return sig;
}

}  // namespace

Number TextReader::read_number() {
    // Scanned through a local pointer (the member is written back before any failure and at
    // the end), so that the loops keep it in a register.
    const char* const start = cur_;
    const char* const end = end_;
    const char* p = cur_;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
        if (p == end) fail_eof_value();
    }
    // The digits are gathered as they are scanned, up to 19 of them (which cannot overflow);
    // `many` says there were more, so that only the general conversion can round the literal.
    std::uint64_t sig = 0;
    bool overflow = false;
    bool many = false;
    char c = *p;
    if (c == '0') {
        ++p;
        if (p < end && is_digit(*p)) {
            cur_ = p;
            fail_peek("invalid number");
        }
    } else if (c >= '1' && c <= '9') {
        const char* lim = end - p > 19 ? p + 19 : end;
        while (p < lim && is_digit(*p)) sig = sig * 10 + static_cast<unsigned>(*p++ - '0');
        if (p < end && is_digit(*p)) {
            many = true;
            // Twenty digits or more: an integer up to the last u64, beyond that a double.
            do {
                unsigned d = static_cast<unsigned>(*p - '0');
                if (sig > (UINT64_MAX - d) / 10) overflow = true;
                sig = sig * 10 + d;
                ++p;
            } while (p < end && is_digit(*p));
        }
    } else {
        cur_ = p + 1;
        fail_here("invalid number");
    }
    bool is_float = false;
    const char* int_end = p;
    std::uint64_t m = sig;
    long frac_digits = 0;
    if (p < end && *p == '.') {
        ++p;
        cur_ = p;
        if (p == end) fail_eof_value();
        if (!is_digit(*p)) fail_peek("invalid number");
        const char* frac = p;
        const long room = many ? 0 : 19 - (int_end - start - (neg ? 1 : 0));
        const char* lim = end - p > room ? p + room : end;
        while (p < lim && is_digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        frac_digits = p - frac;
        if (p < end && is_digit(*p)) {
            many = true;
            p = skip_digits(p, end);
        }
        is_float = true;
    }
    const char* exp_digits = nullptr;
    bool exp_neg = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) exp_neg = *p++ == '-';
        if (p == end) fail_eof_value();
        if (!is_digit(*p)) {
            cur_ = p + 1;
            fail_here("invalid number");
        }
        exp_digits = p;
        p = skip_digits(p, end);
        is_float = true;
    }
    cur_ = p;
    Number n;
    if (!is_float && !overflow) {
        if (!neg) {
            n.kind = Number::U64;
            n.u = sig;
            return n;
        }
        if (sig != 0 && sig <= (std::uint64_t(1) << 63)) {
            n.kind = Number::I64;
            n.i = static_cast<std::int64_t>(0 - sig);
            return n;
        }
        if (sig == 0) {
            n.kind = Number::F64;
            n.f = -0.0;
            return n;
        }
    }
    n.kind = Number::F64;
    if (!many && m <= (std::uint64_t(1) << 53) && (exp_digits == nullptr || cur_ - exp_digits <= 4)) {
        // Few digits and a small decimal exponent: the significand and the power of ten are both
        // exact doubles, so one multiplication or division rounds the literal correctly.
        long exp10 = -frac_digits;
        if (exp_digits != nullptr) {
            long ev = static_cast<long>(add_digits(0, exp_digits, cur_));
            exp10 += exp_neg ? -ev : ev;
        }
        if (exp10 >= -22 && exp10 <= 22) {
            double f = static_cast<double>(m);
            f = exp10 < 0 ? f / kExactPow10[-exp10] : f * kExactPow10[exp10];
            n.f = neg ? -f : f;
            return n;
        }
    }
    auto res = std::from_chars(start, cur_, n.f);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow fails; underflow gives zero. Work out the decimal magnitude of the literal.
        const char* p = start + (neg ? 1 : 0);
        long long mag;
        if (int_end - p > 1 || *p != '0') {
            mag = (int_end - p) - 1;
        } else {
            // 0.000ddd: count the zeros after the point.
            const char* q = int_end + 1;
            long long z = 0;
            while (q < cur_ && *q == '0') ++q, ++z;
            mag = -(z + 1);
        }
        const char* e = int_end;
        while (e < cur_ && *e != 'e' && *e != 'E') ++e;
        if (e < cur_) {
            ++e;
            bool eneg = false;
            if (*e == '+' || *e == '-') eneg = (*e++ == '-');
            long long ev = 0;
            while (e < cur_) {
                if (ev < 1000000000LL) ev = ev * 10 + (*e - '0');
                ++e;
            }
            mag += eneg ? -ev : ev;
        }
        if (mag >= 0) fail_here("number out of range");
        n.f = neg ? -0.0 : 0.0;
    }
    return n;
}

void TextReader::skip_number() {
    // Same syntax as read_number, without building the value.
    if (*cur_ == '-') {
        ++cur_;
        if (cur_ == end_) fail_eof_value();
    }
    char c = *cur_;
    if (c == '0') {
        ++cur_;
        if (cur_ < end_ && is_digit(*cur_)) fail_peek("invalid number");
    } else if (c >= '1' && c <= '9') {
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    } else {
        ++cur_;
        fail_here("invalid number");
    }
    if (cur_ < end_ && *cur_ == '.') {
        ++cur_;
        if (cur_ == end_) fail_eof_value();
        if (!is_digit(*cur_)) fail_peek("invalid number");
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    }
    if (cur_ < end_ && (*cur_ == 'e' || *cur_ == 'E')) {
        ++cur_;
        if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
        if (cur_ == end_) fail_eof_value();
        if (!is_digit(*cur_)) {
            ++cur_;
            fail_here("invalid number");
        }
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    }
}

namespace {

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first byte at or after p that ends a string's plain run ('"', '\\' or a control byte), or
// end; `high` is set when a byte of 0x80 or above comes before it. Sixteen bytes are looked at in
// one go while that many remain.
inline const char* plain_run_end(const char* p, const char* end, bool& high) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), bslash = _mm_set1_epi8('\\'), ctl = _mm_set1_epi8(0x1f);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // x <= 0x1f, unsigned: the larger of x and 0x1f is 0x1f.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, bslash)),
                                          _mm_cmpeq_epi8(_mm_max_epu8(x, ctl), ctl));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
        const auto highs = static_cast<unsigned>(_mm_movemask_epi8(x));
        if (stops != 0) {
            const unsigned before = (stops & (0u - stops)) - 1u;
            if ((highs & before) != 0) high = true;
            return p + std::countr_zero(stops);
        }
        if (highs != 0) high = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c >= 0x80) high = true;
    }
    return p;
}

// Whether [p, end) is well-formed UTF-8. The run holds no quote, backslash or control byte, none
// of which can stand inside a multi-byte sequence, so a sequence cut by the run's end is cut by
// such a byte in the text as well.
bool valid_utf8(const char* p, const char* end) {
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII and two-byte sequences (most non-Latin alphabets) in one go: they
        // are well-formed when every continuation byte follows a lead byte of C2..DF and every such
        // lead byte is followed by one. A lead byte last in the block is left for the next one.
        const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xc0));
        const __m128i above_c1 = _mm_set1_epi8(static_cast<char>(0xc1));
        const __m128i below_e0 = _mm_set1_epi8(static_cast<char>(0xe0));
        while (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
            if (high == 0) {
                p += 16;
                continue;
            }
            // Signed compares: the bytes of 0x80 and above are the negative ones.
            const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, below_c0)));
            const auto lead = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, above_c1), _mm_cmplt_epi8(x, below_e0))));
            if ((high & ~(cont | lead)) != 0 || cont != ((lead << 1) & 0xffffu)) break;
            p += (lead & 0x8000u) != 0 ? 15 : 16;
        }
        if (p == end) break;
        // Anything else: a character at a time, for as far as one block would have reached.
        const char* const stop = end - p > 16 ? p + 16 : end;
        while (p < stop) {
#else
        {
#endif
            if (static_cast<unsigned char>(*p) < 0x80) {
                ++p;
                continue;
            }
            const std::size_t len = base::utf8_char_length(p, end);
            if (len == 0) return false;
            p += len;
        }
    }
    return true;
}

}  // namespace

unsigned TextReader::decode_hex4(bool& ok) {
    if (end_ - cur_ < 4) {
        cur_ = end_;
        fail_at(size(), "EOF while parsing a string");
    }
    int v = 0;
    ok = true;
    for (int i = 0; i < 4; ++i) {
        int h = hex_value(cur_[i]);
        if (h < 0) ok = false;
        v = v * 16 + h;
    }
    cur_ += 4;
    return ok ? static_cast<unsigned>(v) : 0;
}

void TextReader::append_utf8(unsigned cp) {
    base::append_utf8(scratch_, static_cast<char32_t>(cp));
}

void TextReader::parse_escape() {
    // The reader stands after the backslash.
    if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
    char c = *cur_++;
    switch (c) {
        case '"': scratch_ += '"'; return;
        case '\\': scratch_ += '\\'; return;
        case '/': scratch_ += '/'; return;
        case 'b': scratch_ += '\b'; return;
        case 'f': scratch_ += '\f'; return;
        case 'n': scratch_ += '\n'; return;
        case 'r': scratch_ += '\r'; return;
        case 't': scratch_ += '\t'; return;
        case 'u': break;
        default: fail_here("invalid escape");
    }
    bool ok;
    unsigned n = decode_hex4(ok);
    if (!ok) fail_here("invalid escape");
    if (n >= 0xDC00 && n <= 0xDFFF) fail_here("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
        append_utf8(n);
        return;
    }
    if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
    if (*cur_ != '\\') {
        ++cur_;
        fail_here("unexpected end of hex escape");
    }
    ++cur_;
    if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
    if (*cur_ != 'u') {
        ++cur_;
        fail_here("unexpected end of hex escape");
    }
    ++cur_;
    unsigned n2 = decode_hex4(ok);
    if (!ok) fail_here("invalid escape");
    if (n2 < 0xDC00 || n2 > 0xDFFF) fail_here("lone leading surrogate in hex escape");
    append_utf8((((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

std::string_view TextReader::read_string() {
    ++cur_;  // opening quote
    const char* seg = cur_;
    bool escaped = false;
    bool bad_utf8 = false;
    for (;;) {
        bool high = false;
        cur_ = plain_run_end(cur_, end_, high);
        if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
        const char c = *cur_;
        if (c == '"') {
            if (high && !valid_utf8(seg, cur_)) bad_utf8 = true;
            std::string_view out;
            if (escaped) {
                scratch_.append(seg, cur_);
                out = scratch_;
            } else {
                out = std::string_view(seg, static_cast<std::size_t>(cur_ - seg));
            }
            ++cur_;
            if (bad_utf8) fail_here("invalid unicode code point");
            return out;
        }
        if (c == '\\') {
            if (high && !valid_utf8(seg, cur_)) bad_utf8 = true;
            if (!escaped) {
                scratch_.clear();
                escaped = true;
            }
            scratch_.append(seg, cur_);
            ++cur_;
            parse_escape();
            seg = cur_;
            continue;
        }
        ++cur_;
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

void TextReader::skip_string() {
    ++cur_;
    for (;;) {
        bool high = false;
        cur_ = plain_run_end(cur_, end_, high);
        if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
        char c = *cur_++;
        if (c == '"') return;
        if (c == '\\') {
            if (cur_ == end_) fail_at(size(), "EOF while parsing a string");
            char e = *cur_++;
            switch (e) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u': {
                    bool ok;
                    decode_hex4(ok);
                    if (!ok) fail_here("invalid escape");
                    break;
                }
                default: fail_here("invalid escape");
            }
            continue;
        }
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

void TextReader::skip_value() {
    // An explicit stack of open brackets instead of recursion: a skipped value may nest to any
    // depth without touching the call stack or the nesting budget.
    std::string stack;
    char enclosing = 0;
    for (;;) {
        int c = peek();
        if (c < 0) fail_eof_value();
        char frame = 0;
        switch (c) {
            case 'n': ++cur_; expect_ident("ull"); break;
            case 't': ++cur_; expect_ident("rue"); break;
            case 'f': ++cur_; expect_ident("alse"); break;
            case '"':
                if (bound_skips_) read_string();
                else skip_string();
                break;
            case '[':
            case '{':
                if (enclosing) stack += enclosing;
                enclosing = 0;
                if (bound_skips_ && static_cast<int>(stack.size()) + 1 >= budget_) {
                    fail_peek("recursion limit exceeded");
                }
                ++cur_;
                frame = static_cast<char>(c);
                break;
            default:
                if (c == '-' || is_digit(static_cast<char>(c))) {
                    skip_number();
                    break;
                }
                fail_peek("expected value");
        }
        bool accept_comma;
        if (frame) {
            accept_comma = false;
        } else if (enclosing) {
            accept_comma = true;
            frame = enclosing;
            enclosing = 0;
        } else if (!stack.empty()) {
            accept_comma = true;
            frame = stack.back();
            stack.pop_back();
        } else {
            return;
        }
        for (;;) {
            int d = peek();
            if (d == ',' && accept_comma) {
                ++cur_;
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                ++cur_;
                if (stack.empty()) return;
                frame = stack.back();
                stack.pop_back();
                accept_comma = true;
                continue;
            }
            if (d >= 0) {
                if (accept_comma) {
                    fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
                }
                break;
            }
            fail_at(size(), frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        }
        if (frame == '{') {
            int k = peek();
            if (k == '"') {
                skip_string();
            } else if (k >= 0) {
                fail_peek("key must be a string");
            } else {
                fail_at(size(), "EOF while parsing an object");
            }
            int col = peek();
            if (col == ':') {
                ++cur_;
            } else if (col >= 0) {
                fail_peek("expected `:`");
            } else {
                fail_at(size(), "EOF while parsing an object");
            }
        }
        enclosing = frame;
    }
}

void TextReader::invalid_type(std::string_view expecting) {
    int c = peek();
    std::string found;
    switch (c) {
        case 'n': ++cur_; expect_ident("ull"); found = "null"; break;
        case 't': ++cur_; expect_ident("rue"); found = "boolean `true`"; break;
        case 'f': ++cur_; expect_ident("alse"); found = "boolean `false`"; break;
        case '"': found = "string " + debug_quote(read_string()); break;
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                found = describe_number(read_number());
                break;
            }
            fail_peek("expected value");
    }
    std::string msg = "invalid type: ";
    msg += found;
    msg += ", expected ";
    msg += expecting;
    fail_here(std::move(msg));
}

void TextReader::invalid_value(std::string_view found, std::string_view expecting) const {
    std::string msg = "invalid value: ";
    msg += found;
    msg += ", expected ";
    msg += expecting;
    fail_here(std::move(msg));
}

bool TextReader::next_key(bool& first, std::string_view& key) {
    const int c = member_start(first);
    if (c == kClosingBrace) return false;
    if (c == '"') {
        key = read_string();
        return true;
    }
    fail_key(c);
}

void TextReader::fail_key(int c) const {
    if (c == '}') fail_peek("trailing comma");
    if (c < 0) fail_eof_value();
    fail_peek("key must be a string");
}

bool TextReader::next_element(bool& first) {
    int c = peek_line();
    if (c == ']') return false;
    if (c == ',' && !first) {
        ++cur_;
        c = peek_line();
    } else if (c >= 0) {
        if (!first) fail_peek("expected `,` or `]`");
        first = false;
    } else {
        fail_at(size(), "EOF while parsing a list");
    }
    if (c == ']') fail_peek("trailing comma");
    if (c < 0) fail_eof_value();
    return true;
}

void TextReader::end_fixed_array() {
    int c = peek();
    if (c == ']') {
        close_array();
        return;
    }
    if (c == ',') {
        ++cur_;
        if (peek() == ']') fail_peek("trailing comma");
        fail_peek("trailing characters");
    }
    if (c >= 0) fail_peek("trailing characters");
    fail_at(size(), "EOF while parsing a list");
}

}  // namespace zorvan::records::json
