#include "platform/page_extension/json_pieces.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvan::page_extension {

namespace {

// Long containers nested deeper than this are parsed whole by the engine, which has limits of its
// own for deep nesting; the recursion here stays shallow.
constexpr int kMaxDepth = 64;

// Joins runs into the containers being made. Members are defined, not assigned: assigning
// "__proto__" would change the object's prototype where JSON.parse makes an own member.
constexpr const char* kHelpers = R"((function () {
  const define = Object.defineProperty;
  const keys = Object.keys;
  const member = (t, k, v) => define(t, k, { value: v, writable: true, enumerable: true, configurable: true });
  return {
    append(t, s) { for (let i = 0; i < s.length; i++) t[t.length] = s[i]; },
    push(t, v) { t[t.length] = v; },
    merge(t, s) { for (const k of keys(s)) member(t, k, s[k]); },
    put: member,
  };
})())";

struct Unref {
    void operator()(JSCValue* v) const { g_object_unref(v); }
};
using Value = std::unique_ptr<JSCValue, Unref>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skip_space(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    return p;
}

// Past the closing quote of the string opened at p; null when it is not closed.
const char* string_end(const char* p, const char* end) {
    for (++p; p < end; ++p) {
        if (*p == '"') return p + 1;
        if (*p == '\\') ++p;  // an escaped character never closes the string
    }
    return nullptr;
}

// One step of following a container byte by byte: false once its closing bracket is passed.
inline bool container_byte(const char*& q, bool& in_string, std::size_t& depth) {
    const char c = *q++;
    if (in_string) {
        if (c == '\\') {
            ++q;  // an escaped character never closes the string
        } else if (c == '"') {
            in_string = false;
        }
        return true;
    }
    if (c == '"') {
        in_string = true;
    } else if (c == '[' || c == '{') {
        ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
        return false;
    }
    return true;
}

// Past the closing bracket of the array or object opened at p; null when it is not closed. Past
// `limit` bytes, `long_container` is set and the end is not looked for.
//
// Sixteen bytes at a time where the processor has the instructions: in a stretch without a
// backslash, the bytes inside strings are those after an odd number of quotes, and only the
// brackets outside them are counted one by one. A stretch with a backslash is followed byte by byte.
const char* container_end(const char* p, const char* end, std::size_t limit, bool& long_container) {
    bool in_string = false;
    std::size_t depth = 0;
    const char* q = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open_square = _mm_set1_epi8('[');
    const __m128i open_curly = _mm_set1_epi8('{');
    const __m128i close_square = _mm_set1_epi8(']');
    const __m128i close_curly = _mm_set1_epi8('}');
    while (end - q >= 16) {
        if (static_cast<std::size_t>(q - p) > limit) {
            long_container = true;
            return q;
        }
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, backslash)) != 0) {
            // Byte by byte past this stretch; an escape at its end reaches one byte into the next.
            const char* stop = q + 16;
            while (q < stop) {
                if (!container_byte(q, in_string, depth)) return q;
            }
            continue;
        }
        const auto quotes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)));
        std::uint32_t inside = quotes;
        inside ^= inside << 1;
        inside ^= inside << 2;
        inside ^= inside << 4;
        inside ^= inside << 8;
        if (in_string) inside = ~inside;
        if ((std::popcount(quotes) & 1) != 0) in_string = !in_string;
        const auto opens = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, open_square), _mm_cmpeq_epi8(b, open_curly))));
        const auto closes = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, close_square), _mm_cmpeq_epi8(b, close_curly))));
        std::uint32_t brackets = (opens | closes) & ~inside & 0xFFFFu;
        while (brackets != 0) {
            const int i = std::countr_zero(brackets);
            brackets &= brackets - 1;
            if ((opens >> i) & 1u) {
                ++depth;
            } else if (--depth == 0) {
                return q + i + 1;
            }
        }
        q += 16;
    }
#endif
    while (q < end) {
        if (static_cast<std::size_t>(q - p) > limit) {
            long_container = true;
            return q;
        }
        if (!container_byte(q, in_string, depth)) return q;
    }
    return nullptr;
}

// Where the value at p ends, found without checking its grammar. An array or object is followed
// for `limit` bytes at most: past that, `long_container` is set and the end is not looked for.
// Null where the value is plainly not there or not closed.
const char* value_end(const char* p, const char* end, std::size_t limit, bool& long_container) {
    long_container = false;
    if (p >= end) return nullptr;
    if (*p == '"') return string_end(p, end);
    if (*p == '[' || *p == '{') return container_end(p, end, limit, long_container);
    // A number, true, false or null: up to the next separator.
    const char* q = p;
    while (q < end && !is_space(*q) && *q != ',' && *q != ']' && *q != '}' && *q != ':' && *q != '[' && *q != '{' &&
           *q != '"') {
        ++q;
    }
    return q == p ? nullptr : q;
}

class Pieces {
public:
    Pieces(JSCContext* context, const char* end, std::size_t piece) : context_(context), end_(end), piece_(piece) {
        // An exception pending already would be taken for one of the joins' own.
        if (jsc_context_get_exception(context_) != nullptr) return;
        helpers_.reset(jsc_context_evaluate(context_, kHelpers, -1));
        if (jsc_context_get_exception(context_) != nullptr || !helpers_ || !jsc_value_is_object(helpers_.get())) {
            jsc_context_clear_exception(context_);
            helpers_.reset();
        }
    }

    bool ready() const { return helpers_ != nullptr; }

    // The value whose first byte is at p; p is moved past it. Null with an exception pending.
    JSCValue* value(const char*& p, int depth) {
        if (depth < kMaxDepth && p < end_) {
            if (*p == '[') return array(p, depth);
            if (*p == '{') return object(p, depth);
        }
        bool long_container = false;
        const char* e = value_end(p, end_, SIZE_MAX, long_container);
        if (e == nullptr) return malformed();
        JSCValue* v = run("", p, e, "");
        p = e;
        return v;
    }

    JSCValue* malformed() {
        jsc_context_throw_with_name(context_, "SyntaxError", "JSON Parse error: Unexpected text");
        return nullptr;
    }

private:
    // The engine's value of open + [begin, end) + close.
    JSCValue* run(std::string_view open, const char* begin, const char* end, std::string_view close) {
        scratch_.clear();
        scratch_.append(open).append(begin, static_cast<std::size_t>(end - begin)).append(close);
        return jsc_value_new_from_json(context_, scratch_.c_str());
    }

    bool call(const char* helper, JSCValue* a, JSCValue* b, JSCValue* c = nullptr) {
        Value out(c == nullptr ? jsc_value_object_invoke_method(helpers_.get(), helper, JSC_TYPE_VALUE, a,
                                                                JSC_TYPE_VALUE, b, G_TYPE_NONE)
                               : jsc_value_object_invoke_method(helpers_.get(), helper, JSC_TYPE_VALUE, a,
                                                                JSC_TYPE_VALUE, b, JSC_TYPE_VALUE, c, G_TYPE_NONE));
        return jsc_context_get_exception(context_) == nullptr;
    }

    // The members of one array or object: runs of short members go to the engine together, each
    // long one on its own.
    class Runs {
    public:
        Runs(Pieces& owner, JSCValue* target, std::string_view open, std::string_view close)
            : owner_(owner), target_(target), open_(open), close_(close) {}
        // Adds the short member [begin, end); false with an exception pending.
        bool add(const char* begin, const char* end) {
            if (begin_ != nullptr && static_cast<std::size_t>(end - begin_) > owner_.piece_ && !flush()) return false;
            if (begin_ == nullptr) begin_ = begin;
            end_ = end;
            return true;
        }
        bool flush() {
            if (begin_ == nullptr) return true;
            Value part(owner_.run(open_, begin_, end_, close_));
            begin_ = nullptr;
            return part && owner_.call(open_ == "[" ? "append" : "merge", target_, part.get());
        }

    private:
        Pieces& owner_;
        JSCValue* target_;
        std::string_view open_, close_;
        const char* begin_ = nullptr;
        const char* end_ = nullptr;
    };

    // After a member: the comma before the next (true, q at it) or the closing bracket (false,
    // p past it); `done` tells which, and false is returned where neither is there.
    bool next(const char*& q, const char*& p, char closing, bool& done) {
        q = skip_space(q, end_);
        if (q < end_ && *q == ',') {
            q = skip_space(q + 1, end_);
            done = false;
            return true;
        }
        if (q < end_ && *q == closing) {
            p = q + 1;
            done = true;
            return true;
        }
        return false;
    }

    JSCValue* array(const char*& p, int depth) {
        Value target(jsc_value_new_array(context_, G_TYPE_NONE));
        const char* q = skip_space(p + 1, end_);
        if (q < end_ && *q == ']') {
            p = q + 1;
            return target.release();
        }
        Runs runs(*this, target.get(), "[", "]");
        for (bool done = false; !done;) {
            bool long_container = false;
            const char* e = value_end(q, end_, piece_, long_container);
            if (e == nullptr) return malformed();
            if (long_container || static_cast<std::size_t>(e - q) > piece_) {
                if (!runs.flush()) return nullptr;
                Value item(value(q, depth + 1));
                if (!item || !call("push", target.get(), item.get())) return nullptr;
            } else {
                if (!runs.add(q, e)) return nullptr;
                q = e;
            }
            if (!next(q, p, ']', done)) return malformed();
        }
        if (!runs.flush()) return nullptr;
        return target.release();
    }

    JSCValue* object(const char*& p, int depth) {
        Value target(jsc_value_new_object(context_, nullptr, nullptr));
        const char* q = skip_space(p + 1, end_);
        if (q < end_ && *q == '}') {
            p = q + 1;
            return target.release();
        }
        Runs runs(*this, target.get(), "{", "}");
        for (bool done = false; !done;) {
            if (q >= end_ || *q != '"') return malformed();
            const char* key_end = string_end(q, end_);
            if (key_end == nullptr) return malformed();
            const char* colon = skip_space(key_end, end_);
            if (colon >= end_ || *colon != ':') return malformed();
            const char* v = skip_space(colon + 1, end_);
            bool long_container = false;
            const char* e = value_end(v, end_, piece_, long_container);
            if (e == nullptr) return malformed();
            if (long_container || static_cast<std::size_t>(e - q) > piece_) {
                if (!runs.flush()) return nullptr;
                Value key(run("", q, key_end, ""));
                if (!key) return nullptr;
                Value item(value(v, depth + 1));
                if (!item || !call("put", target.get(), key.get(), item.get())) return nullptr;
                q = v;
            } else {
                if (!runs.add(q, e)) return nullptr;
                q = e;
            }
            if (!next(q, p, '}', done)) return malformed();
        }
        if (!runs.flush()) return nullptr;
        return target.release();
    }

    JSCContext* context_;
    const char* end_;
    std::size_t piece_;
    Value helpers_;
    std::string scratch_;
};

}  // namespace

JSCValue* parse_json_in_pieces(JSCContext* context, const char* text, std::size_t length, std::size_t piece) {
    const char* end = text + length;
    const char* p = skip_space(text, end);
    if (piece == 0 || length <= piece || p == end) return jsc_value_new_from_json(context, text);
    Pieces pieces(context, end, piece);
    if (!pieces.ready()) return jsc_value_new_from_json(context, text);
    Value v(pieces.value(p, 0));
    if (!v) return nullptr;
    if (skip_space(p, end) != end) return pieces.malformed();
    return v.release();
}

}  // namespace zorvan::page_extension
