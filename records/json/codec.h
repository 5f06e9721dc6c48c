#pragma once
// How each type of value is read from the three sources and written. A Codec<T> has:
//   static void read(TextReader&, T&);                                    // from JSON text
//   template <class Tree> static void read_tree(const typename Tree::Node&, T&);  // value/content
//   static void write(Writer&, const T&);
// Codecs for records (record.h) and enumerations (enum.h) follow from their tables; this file
// holds the scalars, text, lists, optionals, pairs, maps of text to JSON value and JSON values.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json/content.h"
#include "records/json/output_buffer.h"
#include "records/json/text_reader.h"
#include "records/json/tree.h"
#include "records/json/writer.h"

namespace zorvan::records::json {

template <class T>
struct Codec;

// Reading a value and writing it in one pass (records/json/pass_through.h); declared here so that
// a type's header can give its own.
struct PassScratch;
template <class T, class C = Codec<T>>
struct PassThrough;

// A map of text to JSON value, keys in ascending byte order; a repeated key keeps its last value.
using Params = std::map<std::string, nlohmann::json, std::less<>>;

namespace detail {

// Integer fields: only exact integers within range; the found number for the failure texts.
enum class IntFit { Ok, OutOfRange, NotInteger };

template <class I>
IntFit int_from_number(const Number& n, I& out) {
    if (n.kind == Number::F64) return IntFit::NotInteger;
    if (n.kind == Number::U64) {
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return IntFit::OutOfRange;
        out = static_cast<I>(n.u);
        return IntFit::Ok;
    }
    if constexpr (std::is_unsigned_v<I>) {
        return IntFit::OutOfRange;
    } else {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) return IntFit::OutOfRange;
        out = static_cast<I>(n.i);
        return IntFit::Ok;
    }
}

template <class I>
void read_int_text(TextReader& r, I& out, std::string_view word) {
    int c = r.peek();
    if (c == '-' || (c >= '0' && c <= '9')) {
        Number n = r.read_number();
        switch (int_from_number(n, out)) {
            case IntFit::Ok: return;
            case IntFit::OutOfRange: r.invalid_value(describe_number(n), word);
            case IntFit::NotInteger: {
                std::string msg = "invalid type: " + describe_number(n) + ", expected ";
                msg += word;
                r.fail_here(std::move(msg));
            }
        }
    }
    if (c < 0) r.fail_eof_value();
    r.invalid_type(word);
}

template <class Tree, class I>
void read_int_tree(const typename Tree::Node& node, I& out, std::string_view word) {
    Number n;
    switch (Tree::kind(node)) {
        case NodeKind::U64: n.kind = Number::U64; n.u = Tree::get_u64(node); break;
        case NodeKind::I64: n.kind = Number::I64; n.i = Tree::get_i64(node); break;
        default: tree_invalid_type<Tree>(node, word);
    }
    if (int_from_number(n, out) != IntFit::Ok) {
        tree_fail("invalid value: " + describe_number(n) + ", expected " + std::string(word));
    }
}

template <class I>
constexpr std::string_view int_word() {
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    else return "i64";
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Values whose reading from text sets every part of them: text, and records (whose reading
// gives each member it does not find its default). One already held can be read over in
// place, keeping the room of its texts and lists.
template <class T>
concept reads_over = std::is_same_v<T, std::string> || requires { T::json_fields(); };

// Room reserved up front for a list whose length the source claims: never more than 1 MiB worth
// of elements, whatever the count.
template <class T>
constexpr std::size_t reserve_bound() {
    return sizeof(T) >= (std::size_t(1) << 20) ? 1 : (std::size_t(1) << 20) / sizeof(T);
}

// A list read from text that reaches this many elements is a long one: its room is then taken
// once for as many elements as the text left would hold at the length of those read so far, and
// a room of megabytes in huge pages. Growing a list of tens of megabytes by doubling copies it over
// and over into fresh memory, and every fresh 4 KiB page costs a fault on first touch.
inline constexpr std::size_t kLongList = 1024;

// The estimate counts the text after the list as well; room never written costs address space
// only, but no more is taken than four times the bytes of the text left, so that a short list
// before a long text never asks for more memory than the text could fill.
template <class T, class A>
void reserve_long_list(const TextReader& r, std::vector<T, A>& out, std::size_t start) {
    const std::size_t read = r.offset() - start;
    const std::size_t left = r.size() - r.offset();
    const std::size_t per_element = read / out.size() + 1;
    const std::size_t more = left / per_element;
    if (more > (left / sizeof(T)) * 4) return;
    out.reserve(out.size() + more + 1);
    if (out.capacity() * sizeof(T) >= kLargeTextBytes) {
        advise_huge_pages(out.data(), out.size() * sizeof(T), out.capacity() * sizeof(T));
    }
}

}  // namespace detail

template <class T>
inline constexpr bool is_optional_v = detail::is_optional<T>::value;

// ---- integers ("u8" ... "i64")
template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Codec<I> {
    static void read(TextReader& r, I& out) { detail::read_int_text(r, out, detail::int_word<I>()); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, I& out) {
        detail::read_int_tree<Tree>(n, out, detail::int_word<I>());
    }
    static void write(Writer& w, I v) {
        if constexpr (std::is_unsigned_v<I>) w.u64(v);
        else w.i64(v);
    }
};

// An unsigned machine-word count: read and written like uint64, named "usize" in its failures.
// Use it on a field with .count().
struct CountCodec {
    static void read(TextReader& r, std::uint64_t& out) { detail::read_int_text(r, out, "usize"); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::uint64_t& out) {
        detail::read_int_tree<Tree>(n, out, "usize");
    }
    static void write(Writer& w, std::uint64_t v) { w.u64(v); }
};

// ---- floats ("f64"): any number; integers become the nearest double.
template <>
struct Codec<double> {
    static void read(TextReader& r, double& out) {
        int c = r.peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            Number n = r.read_number();
            out = n.kind == Number::F64   ? n.f
                  : n.kind == Number::U64 ? static_cast<double>(n.u)
                                          : static_cast<double>(n.i);
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("f64");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, double& out) {
        switch (Tree::kind(n)) {
            case NodeKind::U64: out = static_cast<double>(Tree::get_u64(n)); return;
            case NodeKind::I64: out = static_cast<double>(Tree::get_i64(n)); return;
            case NodeKind::F64: out = Tree::get_f64(n); return;
            default: tree_invalid_type<Tree>(n, "f64");
        }
    }
    static void write(Writer& w, double v) { w.f64(v); }
};

// ---- bool ("a boolean")
template <>
struct Codec<bool> {
    static void read(TextReader& r, bool& out) {
        int c = r.peek();
        if (c == 't') {
            r.bump();
            r.expect_ident("rue");
            out = true;
            return;
        }
        if (c == 'f') {
            r.bump();
            r.expect_ident("alse");
            out = false;
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a boolean");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, bool& out) {
        if (Tree::kind(n) != NodeKind::Bool) tree_invalid_type<Tree>(n, "a boolean");
        out = Tree::get_bool(n);
    }
    static void write(Writer& w, bool v) { w.boolean(v); }
};

// ---- text ("a string")
template <>
struct Codec<std::string> {
    static void read(TextReader& r, std::string& out) {
        int c = r.peek();
        if (c == '"') {
            out.assign(r.read_string());
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a string");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::string& out) {
        if (Tree::kind(n) != NodeKind::String) tree_invalid_type<Tree>(n, "a string");
        out.assign(Tree::get_string(n));
    }
    static void write(Writer& w, const std::string& v) { w.string(v); }
};

// ---- optional X: null gives none, anything else is read as X.
template <class T>
struct Codec<std::optional<T>> {
    static void read(TextReader& r, std::optional<T>& out) {
        if (r.peek() == 'n') {
            r.bump();
            r.expect_ident("ull");
            out.reset();
            return;
        }
        if constexpr (detail::reads_over<T>) {
            if (out) return Codec<T>::read(r, *out);
        }
        Codec<T>::read(r, out.emplace());
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::optional<T>& out) {
        if (Tree::kind(n) == NodeKind::Null) {
            out.reset();
            return;
        }
        Codec<T>::template read_tree<Tree>(n, out.emplace());
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) Codec<T>::write(w, *v);
        else w.null();
    }
};

// ---- list of X ("a sequence")
template <class T, class A>
struct Codec<std::vector<T, A>> {
    static void read(TextReader& r, std::vector<T, A>& out) {
        out.clear();
        int c = r.peek();
        if (c == '[') {
            r.begin_array();
            bool first = true;
            const std::size_t start = r.offset();
            while (r.next_element(first)) {
                if (out.size() == detail::kLongList) detail::reserve_long_list(r, out, start);
                Codec<T>::read(r, out.emplace_back());
            }
            r.close_array();
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a sequence");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::vector<T, A>& out) {
        if (Tree::kind(n) != NodeKind::Array) tree_invalid_type<Tree>(n, "a sequence");
        out.clear();
        std::size_t len = Tree::size(n);
        out.reserve(len < detail::reserve_bound<T>() ? len : detail::reserve_bound<T>());
        Tree::for_each_element(
            n, [&](const auto& e) { Codec<T>::template read_tree<Tree>(e, out.emplace_back()); });
    }
    static void write(Writer& w, const std::vector<T, A>& v) {
        w.begin_array();
        for (const auto& e : v) {
            w.element();
            Codec<T>::write(w, e);
        }
        w.end_array();
    }
};

// ---- pair: a two-element JSON array ("a tuple of size 2")
template <class A, class B>
struct Codec<std::pair<A, B>> {
    static constexpr std::string_view expecting = "a tuple of size 2";
    static void read(TextReader& r, std::pair<A, B>& out) {
        int c = r.peek();
        if (c != '[') {
            if (c < 0) r.fail_eof_value();
            r.invalid_type(expecting);
        }
        r.begin_array();
        bool first = true;
        if (!r.next_element(first)) fail_short(r, 0);
        Codec<A>::read(r, out.first);
        if (!r.next_element(first)) fail_short(r, 1);
        Codec<B>::read(r, out.second);
        r.end_fixed_array();
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, std::pair<A, B>& out) {
        if (Tree::kind(n) != NodeKind::Array) tree_invalid_type<Tree>(n, expecting);
        std::size_t len = Tree::size(n);
        if (len < 2) {
            tree_fail("invalid length " + std::to_string(len) + ", expected " +
                      std::string(expecting));
        }
        Codec<A>::template read_tree<Tree>(Tree::element(n, 0), out.first);
        Codec<B>::template read_tree<Tree>(Tree::element(n, 1), out.second);
        if (len > 2) tree_fail(Tree::trailing_elements(len, 2));
    }
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.begin_array();
        w.element();
        Codec<A>::write(w, v.first);
        w.element();
        Codec<B>::write(w, v.second);
        w.end_array();
    }

private:
    [[noreturn]] static void fail_short(TextReader& r, int i) {
        r.close_array();
        r.fail_here("invalid length " + std::to_string(i) + ", expected " + std::string(expecting));
    }
};

// ---- JSON value: anything, held as it was read.
template <>
struct Codec<nlohmann::json> {
    static void read(TextReader& r, nlohmann::json& out) { out = read_json_value(r); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, nlohmann::json& out) {
        out = Tree::to_json(n);
    }
    static void write(Writer& w, const nlohmann::json& v) { w.value(v); }
};

// ---- map of text to JSON value ("a map")
template <>
struct Codec<Params> {
    static void read(TextReader& r, Params& out) {
        // The entries of a map already held are taken for the keys read, so that reading over
        // one allocates no entries for as many keys as it had.
        Params held;
        held.swap(out);
        int c = r.peek();
        if (c == '{') {
            r.begin_object();
            bool first = true;
            std::string_view key;
            while (r.next_key(first, key)) {
                if (held.empty()) {
                    std::string k(key);
                    r.colon();
                    out.insert_or_assign(std::move(k), read_json_value(r));
                    continue;
                }
                // The entry of the same key where there is one: a text read over a text keeps
                // its room too.
                auto same = held.find(key);
                auto entry = held.extract(same != held.end() ? same : held.begin());
                if (same == held.end()) entry.key().assign(key);
                r.colon();
                read_json_value_over(r, entry.mapped());
                // A repeated key keeps its last value.
                if (auto it = out.find(entry.key()); it != out.end()) {
                    it->second = std::move(entry.mapped());
                } else {
                    out.insert(std::move(entry));
                }
            }
            r.close_object();
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a map");
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, Params& out) {
        if (Tree::kind(n) != NodeKind::Object) tree_invalid_type<Tree>(n, "a map");
        out.clear();
        Tree::for_each_entry(n, [&](std::string_view k, const auto& v) {
            out.insert_or_assign(std::string(k), Tree::to_json(v));
        });
    }
    static void write(Writer& w, const Params& v) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(k);
            w.value(e);
        }
        w.end_object();
    }
};

}  // namespace zorvan::records::json
