/*
 * Does the writer's less frequent work: making room, escaping texts, laying out indented
 * containers and walking a parsed JSON value. Pieces reach the buffer through room(), which calls
 * grow() when the zero-filled space runs out; a large raw piece instead goes back to the exact
 * string and is appended there. Separators depend on `first_` and `depth_`, shared by both
 * layouts, so a caller must start each member with a key, each element with element(), and pair
 * every begin with its end. Nothing here checks that order.
 */
#include "records/json/writer.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "records/json/number_text.h"
#include "records/json/output_buffer.h"

namespace zorvan::records::json {

// The 32 repeats Writer::kNumberRoom, which is private; the formatters write straight into that
// room without a length check here, so the two values must change together.
static_assert(kNumberTextMax <= 32, "a number fits the room taken for it");

std::size_t Writer::write_u64(char* p, std::uint64_t v) { return format_u64(v, p); }

std::size_t Writer::write_i64(char* p, std::int64_t v) { return format_i64(v, p); }

std::size_t Writer::write_f64(char* p, double v) {
    if (!std::isfinite(v)) {
        std::memcpy(p, "null", 4);
        return 4;
    }
    return format_f64(v, p);
}

void Writer::grow(std::size_t n) {
    // Zero-filled a chunk at a time just ahead of the text: the pages are touched only shortly
    // before they are written anyway.
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    // With no room open the text is the whole string, so its length has to be picked up before
    // anything is measured from `len_`.
    if (room_ == 0) len_ = out_.size();
    const std::size_t need = len_ + n;
    if (need > out_.capacity()) {
        // Only the text is carried over into the larger room, not the zero-filled room past it.
        out_.resize(len_);
        // Doubles, unless the piece needs more. With capacity 100, 90 bytes of text and a piece of
        // 32, need is 122 and 200 is reserved; a piece of 500 needs 590, so 590 is reserved.
        std::size_t cap = out_.capacity() * 2;
        reserve_output(out_, cap > need ? cap : need < 64 ? 64 : need);
    }
    std::size_t want = len_ + (n > kChunk ? n : kChunk);
    // Clamped so that the resize cannot reallocate. The result still covers the piece, because the
    // capacity was brought up to `need` above.
    if (want > out_.capacity()) want = out_.capacity();
    out_.resize(want);
    room_ = want;
}

void Writer::raw_large(std::string_view json) {
    sync();
    out_.append(json);
}

namespace {

// Tests eight bytes at once. The XOR turns a matching byte into zero, and subtracting one from
// zero sets its high bit; likewise 0x1F - 0x20 gives 0xFF, whereas 0x20 gives 0. The `& ~x` masks
// drop bytes from 0x80 up, so UTF-8 passes unescaped. Borrows can mark a neighbour only beside a
// real hit, so the yes or no is exact.
inline bool needs_no_escape8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    std::uint64_t quote = x ^ (ones * '"');
    std::uint64_t bslash = x ^ (ones * '\\');
    std::uint64_t t = (((quote - ones) & ~quote) | ((bslash - ones) & ~bslash) |
                       ((x - ones * 0x20) & ~x));
    return (t & highs) == 0;
}

}  // namespace

void Writer::string(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    const char* p = s.data();
    const char* end = p + s.size();
    // Most texts need no escape at all: one scan, then one copy with both quotes.
    while (end - p >= 8 && needs_no_escape8(p)) p += 8;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++p;
    }
    if (p == end) return plain_string(s);
    put1('"');
    // `run` marks the start of text not yet copied. It goes back to the beginning because the scan
    // above wrote nothing; each escape flushes the run and restarts it after the escaped byte.
    const char* run = s.data();
    while (p < end) {
        if (end - p >= 8 && needs_no_escape8(p)) {
            p += 8;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != '"' && c != '\\' && c >= 0x20) {
            ++p;
            continue;
        }
        put(run, static_cast<std::size_t>(p - run));
        switch (c) {
            case '"': put("\\\"", 2); break;
            case '\\': put("\\\\", 2); break;
            case '\b': put("\\b", 2); break;
            case '\t': put("\\t", 2); break;
            case '\n': put("\\n", 2); break;
            case '\f': put("\\f", 2); break;
            case '\r': put("\\r", 2); break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                put(esc, 6);
            }
        }
        run = ++p;
    }
    put(run, static_cast<std::size_t>(end - run));
    put1('"');
}

void Writer::newline_indent(int depth) {
    const std::size_t n = static_cast<std::size_t>(depth) * 2;
    char* p = room(n + 1);
    *p = '\n';
    std::memset(p + 1, ' ', n);
    len_ += n + 1;
}

void Writer::mark_nonempty() {
    if (!first_) return;
    // Sizing to the current depth drops flags of deeper containers only, which are closed by now;
    // those of the enclosing ones are kept.
    nonempty_.resize(static_cast<std::size_t>(depth_) + 1, 0);
    nonempty_[static_cast<std::size_t>(depth_)] = 1;
}

void Writer::key(std::string_view k) {
    if (!first_) put1(',');
    if (indented_) {
        // Must come before `first_` is cleared, since mark_nonempty() does nothing for later
        // members.
        mark_nonempty();
        newline_indent(depth_);
    }
    first_ = false;
    string(k);
    put1(':');
    if (indented_) put1(' ');
}

void Writer::indented_element() {
    if (!first_) put1(',');
    mark_nonempty();
    newline_indent(depth_);
    first_ = false;
}

void Writer::indented_close(char c) {
    auto d = static_cast<std::size_t>(depth_);
    bool had = d < nonempty_.size() && nonempty_[d];
    // Cleared for the next container at this depth, which would otherwise inherit the flag and, if
    // empty, close on a line of its own instead of as `{}` or `[]`.
    if (d < nonempty_.size()) nonempty_[d] = 0;
    if (had) newline_indent(depth_ - 1);
    put1(c);
    --depth_;
    first_ = false;
}

void Writer::value(const nlohmann::json& v) {
    using t = nlohmann::json::value_t;
    switch (v.type()) {
        case t::boolean: boolean(v.get<bool>()); break;
        case t::number_unsigned: u64(v.get<std::uint64_t>()); break;
        case t::number_integer: i64(v.get<std::int64_t>()); break;
        case t::number_float: f64(v.get<double>()); break;
        case t::string: string(v.get_ref<const std::string&>()); break;
        case t::array:
            begin_array();
            for (const auto& e : v) {
                element();
                value(e);
            }
            end_array();
            break;
        case t::object:
            begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                key(it.key());
                value(it.value());
            }
            end_object();
            break;
        default: null(); break;
    }
}

}  // namespace zorvan::records::json
