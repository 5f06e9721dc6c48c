#pragma once
// Unit enumerations travel as their name, a JSON string (or an object with the name as its one
// key and null as its value). Declare the names next to the enum, in declared order:
//
//   enum class ExitMode : std::uint8_t { Fixed, Trailing };
//   constexpr std::array<std::string_view, 2> enum_names(ExitMode) { return {"fixed", "trailing"}; }
//
// An enumeration whose unknown names map to one catch-all member also declares
//   constexpr InstrumentKind enum_fallback(InstrumentKind) { return InstrumentKind::Other; }
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/json/codec.h"

namespace zorvan::records::json {

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { enum_names(e) };
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string names_list(const std::string_view* names, std::size_t n);

template <NamedEnum E>
struct EnumTable {
    static constexpr auto names = enum_names(E{});
    static constexpr std::size_t N = names.size();
    static constexpr bool has_fallback = requires(E e) { enum_fallback(e); };

    static std::string_view name(E e) { return names[static_cast<std::size_t>(e)]; }

    // Exact, case-sensitive match of the decoded name.
    static bool match(std::string_view s, E& out) {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i].size() == s.size() && same_bytes(names[i].data(), s.data(), s.size())) {
                out = static_cast<E>(i);
                return true;
            }
        }
        if constexpr (has_fallback) {
            out = enum_fallback(E{});
            return true;
        }
        return false;
    }
    static std::string unknown_text(std::string_view s) {
        std::string m = "unknown variant `";
        m += s;
        m += "`, expected ";
        m += names_list(names.data(), N);
        return m;
    }

    // From text: a string, or {"name": null}. Anything else fails with "expected value".
    static void read(TextReader& r, E& out) {
        int c = r.peek();
        if (c == '"') {
            std::string_view s = r.read_string();
            if (!match(s, out)) r.fail_here(unknown_text(s));
            return;
        }
        if (c == '{') {
            r.enter();
            r.bump();
            read_object_key(r, out);
            // The value must be null.
            int v = r.peek();
            if (v == 'n') {
                r.bump();
                r.expect_ident("ull");
            } else if (v < 0) {
                r.fail_eof_value();
            } else {
                r.invalid_type("unit");
            }
            r.leave();
            int e = r.peek();
            if (e == '}') {
                r.bump();
                return;
            }
            if (e < 0) r.fail_at(r.size(), "EOF while parsing an object");
            r.fail_peek("expected value");
        }
        if (c < 0) r.fail_eof_value();
        r.fail_peek("expected value");
    }
    // After the opening brace: the key, matched, and its colon.
    static void read_object_key(TextReader& r, E& out) {
        int k = r.peek();
        if (k < 0) r.fail_at(r.size(), "EOF while parsing an object");
        if (k == '}') r.fail_peek("expected value");
        if (k != '"') r.fail_peek("key must be a string");
        std::string_view s = r.read_string();
        if (!match(s, out)) r.fail_here(unknown_text(s));
        int c = r.peek();
        if (c < 0) r.fail_at(r.size(), "EOF while parsing an object");
        if (c != ':') r.fail_peek("expected `:`");
        r.bump();
    }

    // From a parsed value: a string, or an object of one key whose value is null. From buffered
    // content the value may also be an empty object.
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, E& out) {
        switch (Tree::kind(n)) {
            case NodeKind::String: {
                std::string_view s = Tree::get_string(n);
                if (!match(s, out)) tree_fail(unknown_text(s));
                return;
            }
            case NodeKind::Object: {
                if (Tree::size(n) != 1) tree_fail("invalid value: map, expected map with a single key");
                Tree::for_each_entry(n, [&](std::string_view k, const auto& v) {
                    if (!match(k, out)) tree_fail(unknown_text(k));
                    bool unit = Tree::kind(v) == NodeKind::Null ||
                                (Tree::buffered && Tree::kind(v) == NodeKind::Object &&
                                 Tree::size(v) == 0);
                    if (!unit) tree_invalid_type<Tree>(v, "unit");
                });
                return;
            }
            default: tree_invalid_type<Tree>(n, "string or map");
        }
    }
};

template <NamedEnum E>
struct Codec<E> {
    static void read(TextReader& r, E& out) { EnumTable<E>::read(r, out); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, E& out) {
        EnumTable<E>::template read_tree<Tree>(n, out);
    }
    static void write(Writer& w, E v) { w.string(EnumTable<E>::name(v)); }
};

// The JSON name of a member.
template <NamedEnum E>
std::string_view enum_name(E e) {
    return EnumTable<E>::name(e);
}

}  // namespace zorvan::records::json
