#include "records/json/writer.h"

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "records/json/number_text.h"

namespace zorvan::records::json {

void Writer::u64(std::uint64_t v) {
    if (v < 10) {
        out_ += static_cast<char>('0' + v);
        return;
    }
    std::size_t at = out_.size();
    out_.resize(at + kNumberTextMax);
    out_.resize(at + format_u64(v, out_.data() + at));
}

void Writer::i64(std::int64_t v) {
    std::size_t at = out_.size();
    out_.resize(at + kNumberTextMax);
    out_.resize(at + format_i64(v, out_.data() + at));
}

void Writer::f64(double v) {
    if (!std::isfinite(v)) {
        out_ += "null";
        return;
    }
    // Formatted in place at the end of the buffer: no copy through a scratch array.
    std::size_t at = out_.size();
    out_.resize(at + kNumberTextMax);
    out_.resize(at + format_f64(v, out_.data() + at));
}

namespace {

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
    out_ += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    const char* run = p;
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
        out_.append(run, p);
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out_.append(esc, 6);
            }
        }
        run = ++p;
    }
    out_.append(run, end);
    out_ += '"';
}

void Writer::newline_indent(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void Writer::key(std::string_view k) {
    if (!first_) out_ += ',';
    if (indented_) {
        if (first_) {
            nonempty_.resize(static_cast<std::size_t>(depth_) + 1, 0);
            nonempty_[static_cast<std::size_t>(depth_)] = 1;
        }
        newline_indent(depth_);
    }
    first_ = false;
    string(k);
    out_ += ':';
    if (indented_) out_ += ' ';
}

void Writer::element() {
    if (!first_) out_ += ',';
    if (indented_) {
        if (first_) {
            nonempty_.resize(static_cast<std::size_t>(depth_) + 1, 0);
            nonempty_[static_cast<std::size_t>(depth_)] = 1;
        }
        newline_indent(depth_);
    }
    first_ = false;
}

void Writer::close(char c) {
    if (indented_) {
        auto d = static_cast<std::size_t>(depth_);
        bool had = d < nonempty_.size() && nonempty_[d];
        if (d < nonempty_.size()) nonempty_[d] = 0;
        if (had) newline_indent(depth_ - 1);
    }
    out_ += c;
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
