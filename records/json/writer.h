#pragma once
// JSON text writer: one growing buffer, one pass. Compact layout (no white space) for every
// record; the indented layout serves the settings file only.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorvan::records::json {

class Writer {
public:
    enum class Layout { Compact, Indented };
    explicit Writer(Layout layout = Layout::Compact) : indented_(layout == Layout::Indented) {}

    void null() { out_ += "null"; }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    // NaN and the infinities are written as null.
    void f64(double v);
    void string(std::string_view s);
    // Any parsed JSON value; objects with their keys in ascending byte order.
    void value(const nlohmann::json& v);
    // Text that is already valid JSON.
    void raw(std::string_view json) { out_ += json; }

    void begin_object() { open('{'); }
    // Starts a member: the separator, the key and the colon. The value follows.
    void key(std::string_view k);
    // A key that needs no escaping (the declared keys of records).
    void plain_key(std::string_view k) {
        if (indented_) return key(k);
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += k;
        out_ += "\":";
    }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    // Starts an element: the separator. The value follows.
    void element();
    void end_array() { close(']'); }

    std::string& buffer() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void open(char c) {
        out_ += c;
        ++depth_;
        first_ = true;
    }
    void close(char c);
    void newline_indent(int depth);

    std::string out_;
    bool indented_;
    bool first_ = true;
    int depth_ = 0;
    // Whether each open container already has a member (for the indented layout), one byte per
    // depth; compact output only needs first_.
    std::string nonempty_;
};

}  // namespace zorvan::records::json
