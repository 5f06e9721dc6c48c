#pragma once
// JSON text writer: one growing buffer, one pass. Compact layout (no white space) for every
// record; the indented layout serves the settings file only.
//
// The buffer is written through its own length: `out_` is kept a little longer than the text
// ("room", already zero-filled) so that every piece is a bounds check and a copy, inline, with no
// call into std::string per byte. The room is extended a chunk at a time, so a generous
// reservation never has its untouched pages filled.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorvan::records::json {

// Copies n bytes. Keys and most texts are short: up to 16 bytes they are copied as two words
// that may overlap, inline, instead of by a call.
[[gnu::always_inline]] inline void copy_text(char* dst, const char* src, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
}

class Writer {
public:
    enum class Layout { Compact, Indented };
    explicit Writer(Layout layout = Layout::Compact) : indented_(layout == Layout::Indented) {}

    void null() { put("null", 4); }
    void boolean(bool b) {
        if (b) put("true", 4);
        else put("false", 5);
    }
    void u64(std::uint64_t v) {
        if (v < 10) return put1(static_cast<char>('0' + v));
        char* p = room(kNumberRoom);
        len_ += write_u64(p, v);
    }
    void i64(std::int64_t v) {
        char* p = room(kNumberRoom);
        len_ += write_i64(p, v);
    }
    // NaN and the infinities are written as null.
    void f64(double v) {
        char* p = room(kNumberRoom);
        len_ += write_f64(p, v);
    }
    void string(std::string_view s);
    // Any parsed JSON value; objects with their keys in ascending byte order.
    void value(const nlohmann::json& v);
    // Text that is already valid JSON.
    void raw(std::string_view json) {
        if (json.size() >= kLargePiece) return raw_large(json);
        put(json.data(), json.size());
    }

    void begin_object() { open('{'); }
    // Starts a member: the separator, the key and the colon. The value follows.
    void key(std::string_view k);
    // A key that needs no escaping (the declared keys of records).
    void plain_key(std::string_view k) {
        if (indented_) return key(k);
        char* p = room(k.size() + 4);
        if (!first_) *p++ = ',';
        first_ = false;
        *p++ = '"';
        copy_text(p, k.data(), k.size());
        p += k.size();
        *p++ = '"';
        *p++ = ':';
        len_ = static_cast<std::size_t>(p - out_.data());
    }
    // A member's key given with its separator and colon, `,"key":` (compact layout); the
    // separator is left out for the first member.
    [[gnu::always_inline]] void key_text(const char* text, std::size_t n) {
        if (first_) ++text, --n;
        first_ = false;
        copy_text(room(n), text, n);
        len_ += n;
    }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    // Starts an element: the separator. The value follows.
    void element() {
        if (indented_) return indented_element();
        if (!first_) put1(',');
        first_ = false;
    }
    void end_array() { close(']'); }

    // Goes on inside an object whose opening brace and first members are `text` (compact
    // layout): the next key is preceded by a comma, and end_object() closes it. The text is
    // taken over as it stands, not copied.
    void resume_object(std::string text) {
        out_ = std::move(text);
        len_ = 0;
        room_ = 0;
        depth_ = 1;
        first_ = false;
    }

    // A place in the compact text to come back to: a caller that writes a piece and then finds
    // it must not stand there (or must stand elsewhere) cuts the text back to the place.
    struct Mark {
        std::size_t length;
        bool first;
        int depth;
    };
    Mark mark() const { return {length(), first_, depth_}; }
    void reset(Mark m) {
        if (room_ != 0) len_ = m.length;
        else out_.resize(m.length);
        first_ = m.first;
        depth_ = m.depth;
    }
    // What was written since the place (valid until the next piece is written).
    std::string_view text_since(Mark m) const {
        return std::string_view(out_.data() + m.length, length() - m.length);
    }
    // A member written earlier ("key":value, compact), put in with its separator; nothing for an
    // empty text.
    [[gnu::always_inline]] void member_text(std::string_view text) {
        if (text.empty()) return;
        char* p = room(text.size() + 1);
        if (!first_) *p++ = ',';
        first_ = false;
        copy_text(p, text.data(), text.size());
        len_ = static_cast<std::size_t>(p + text.size() - out_.data());
    }
    // A text that needs no escaping, with its quotes.
    [[gnu::always_inline]] void plain_string(std::string_view s) {
        char* o = room(s.size() + 2);
        *o++ = '"';
        copy_text(o, s.data(), s.size());
        o[s.size()] = '"';
        len_ += s.size() + 2;
    }
    // A number already spelled as f64() spells it, but for the ".0" of a whole number when
    // `point_zero` is set.
    [[gnu::always_inline]] void number_text(std::string_view text, bool point_zero) {
        char* p = room(text.size() + 2);
        copy_text(p, text.data(), text.size());
        p[text.size()] = '.';
        p[text.size() + 1] = '0';
        len_ += text.size() + (point_zero ? 2 : 0);
    }

    // The text so far. Anything the caller does with it (reserving, appending) is kept: the
    // writer goes on from the string as it finds it.
    std::string& buffer() {
        sync();
        return out_;
    }
    std::string take() {
        sync();
        std::string s = std::move(out_);
        out_.clear();
        return s;
    }

private:
    std::size_t length() const { return room_ != 0 ? len_ : out_.size(); }

    static constexpr std::size_t kNumberRoom = 32;
    // From this size a piece is appended to the text as it stands, not copied into zero-filled
    // room.
    static constexpr std::size_t kLargePiece = std::size_t{64} << 10;
    void raw_large(std::string_view json);
    static std::size_t write_u64(char* p, std::uint64_t v);
    static std::size_t write_i64(char* p, std::int64_t v);
    static std::size_t write_f64(char* p, double v);

    // A pointer to at least n writable bytes at the end of the text; the caller advances len_.
    [[gnu::always_inline]] char* room(std::size_t n) {
        if (room_ - len_ < n) grow(n);
        return out_.data() + len_;
    }
    void put1(char c) { *room(1) = c, ++len_; }
    void put(const char* s, std::size_t n) {
        std::memcpy(room(n), s, n);
        len_ += n;
    }
    void grow(std::size_t n);
    // Back to a string that holds exactly the text (room_ == 0 says so).
    void sync() {
        if (room_ != 0) out_.resize(len_);
        room_ = 0;
        len_ = 0;
    }

    void open(char c) {
        put1(c);
        ++depth_;
        first_ = true;
    }
    void close(char c) {
        if (indented_) return indented_close(c);
        put1(c);
        --depth_;
        first_ = false;
    }
    void indented_element();
    void indented_close(char c);
    void newline_indent(int depth);
    void mark_nonempty();

    // While room_ != 0, out_.size() == room_ and the text is its first len_ bytes; while
    // room_ == 0 (and len_ == 0, so that the next piece grows) the text is out_ itself.
    std::string out_;
    std::size_t len_ = 0;
    std::size_t room_ = 0;
    bool indented_;
    bool first_ = true;
    int depth_ = 0;
    // Whether each open container already has a member (for the indented layout), one byte per
    // depth; compact output only needs first_.
    std::string nonempty_;
};

}  // namespace zorvan::records::json
