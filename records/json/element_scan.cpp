#include "records/json/element_scan.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvan::records::json {
namespace {

// The bits set in x, without a call (the baseline instruction set has no popcount of its own).
int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skip_space(std::string_view text, std::size_t p) {
    while (p < text.size() && is_space(text[p])) ++p;
    return p;
}

// Where the brackets opened before `p` (depth of them) all close: the position just past the
// closing one, or 0 where the text ends first. Quotes open and close texts, in which brackets
// count for nothing and a backslash takes the next byte with it.
class BracketScan {
public:
    BracketScan(std::string_view text, std::size_t p) : text_(text), p_(p) {}

    std::size_t close_from(int depth) {
        depth_ = depth;
#if defined(__SSE2__)
        // Sixty-four bytes at a time where no backslash is among them and none is pending: the
        // texts they open and close are the running parity of their quotes.
        while (text_.size() - p_ >= 64) {
            std::uint64_t quotes = 0, slashes = 0, opens = 0, closes = 0;
            for (int i = 0; i < 4; ++i) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + p_ + 16 * i));
                // '[' and ']' are '{' and '}' but for one bit.
                const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
                auto bits = [&](__m128i v, char c) {
                    return static_cast<std::uint64_t>(
                               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))))
                           << (16 * i);
                };
                quotes |= bits(x, '"');
                slashes |= bits(x, '\\');
                opens |= bits(folded, '{');
                closes |= bits(folded, '}');
            }
            if (escaped_ || slashes != 0) {
                if (const std::size_t end = bytes(p_ + 64)) return end;
                continue;
            }
            std::uint64_t inside = quotes;
            inside ^= inside << 1;
            inside ^= inside << 2;
            inside ^= inside << 4;
            inside ^= inside << 8;
            inside ^= inside << 16;
            inside ^= inside << 32;
            if (in_string_) inside = ~inside;
            in_string_ = (inside >> 63) != 0;
            opens &= ~inside;
            closes &= ~inside;
            // Only a block with as many closing brackets as are open can close them all.
            const int closing = count_bits(closes);
            if (closing < depth_) {
                depth_ += count_bits(opens) - closing;
            } else {
                for (std::uint64_t all = opens | closes; all != 0; all &= all - 1) {
                    const std::uint64_t bit = all & (0 - all);
                    if (opens & bit) {
                        ++depth_;
                    } else if (--depth_ == 0) {
                        return p_ + static_cast<std::size_t>(std::countr_zero(bit)) + 1;
                    }
                }
            }
            p_ += 64;
        }
#endif
        return bytes(text_.size());
    }

private:
    // A byte at a time up to `to`.
    std::size_t bytes(std::size_t to) {
        for (; p_ < to; ++p_) {
            const char c = text_[p_];
            if (in_string_) {
                if (escaped_) escaped_ = false;
                else if (c == '\\') escaped_ = true;
                else if (c == '"') in_string_ = false;
            } else if (c == '"') {
                in_string_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if ((c == '}' || c == ']') && --depth_ == 0) {
                return ++p_;
            }
        }
        return 0;
    }

    std::string_view text_;
    std::size_t p_;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
};

}  // namespace

bool find_object_elements(std::string_view text, std::size_t open, std::vector<ElementSpan>& out,
                          std::size_t& close) {
    out.clear();
    if (open >= text.size() || text[open] != '[') return false;
    std::size_t p = skip_space(text, open + 1);
    if (p < text.size() && text[p] == ']') {
        close = p;
        return true;
    }
    for (;;) {
        if (p >= text.size() || text[p] != '{') return false;
        BracketScan scan(text, p + 1);
        const std::size_t end = scan.close_from(1);
        if (end == 0) return false;
        out.push_back({p, end});
        p = skip_space(text, end);
        if (p >= text.size()) return false;
        if (text[p] == ']') {
            close = p;
            return true;
        }
        if (text[p] != ',') return false;
        p = skip_space(text, p + 1);
    }
}

}  // namespace zorvan::records::json
