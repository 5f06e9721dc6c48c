#pragma once
// Records: one declarative field table per record drives reading from text, from a parsed value,
// from buffered content, and writing.
//
//   struct Candle {
//       std::int64_t t = 0;
//       double o = 0;
//       std::optional<double> v;
//       static constexpr std::string_view json_name = "Candle";
//       static constexpr auto json_fields() {
//           using namespace zorvan::records::json;
//           return fields(field("t", &Candle::t), field("o", &Candle::o),
//                         field("v", &Candle::v).skip_if_none());
//       }
//   };
//
// A field is required, optional (its member is a std::optional: null or a missing key give
// none), or has a default (.or_default(value) / .or_default()). An optional field with
// .or_default() may also be cut off at the end of the array form.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/json/codec.h"

namespace zorvan::records::json {

enum class Presence : std::uint8_t {
    Required,     // absent: "missing field"; array form must hold it
    Optional,     // std::optional member: absent or null give none; array form must hold it
    Default,      // absent or cut off from the array form: the default
    OptionalCut,  // std::optional member with a default of none: may also be cut off
    Flatten,      // a record or tagged union whose members sit in this record's object
};

namespace detail {
struct NoDefault {};
struct FlattenTag {};
struct ValueInit {};
struct NoSkip {};
struct SkipIfNone {};
struct SkipIfEmpty {};
struct SkipIfFalse {};
template <class F>
struct SkipIf {
    F pred;
};
}  // namespace detail

template <class T, class M, class C, class D, class S, std::size_t NA>
struct Field {
    using record_type = T;
    using member_type = M;
    using codec = C;
    using default_type = D;
    using skip_type = S;

    std::string_view key;
    M T::*member;
    Presence presence;
    D def;
    S skip;
    std::array<std::string_view, NA> aliases;

    // A further key read into the same field (never written).
    constexpr auto alias(std::string_view a) const {
        Field<T, M, C, D, S, NA + 1> f{key, member, presence, def, skip, {}};
        for (std::size_t i = 0; i < NA; ++i) f.aliases[i] = aliases[i];
        f.aliases[NA] = a;
        return f;
    }
    // The value a left-out (or cut-off) field takes. A callable is called for it.
    template <class V>
    constexpr auto or_default(V v) const {
        return Field<T, M, C, V, S, NA>{key, member, default_presence(), v, skip, aliases};
    }
    // A left-out field takes the member type's empty value (0, false, "", [], none).
    constexpr auto or_default() const {
        return Field<T, M, C, detail::ValueInit, S, NA>{key,  member, default_presence(),
                                                        {},   skip,   aliases};
    }
    // Writing: leave the member out when it is none / empty / false / when pred(value) holds.
    constexpr auto skip_if_none() const { return with_skip(detail::SkipIfNone{}); }
    constexpr auto skip_if_empty() const { return with_skip(detail::SkipIfEmpty{}); }
    constexpr auto skip_if_false() const { return with_skip(detail::SkipIfFalse{}); }
    template <class F>
    constexpr auto skip_if(F pred) const {
        return with_skip(detail::SkipIf<F>{pred});
    }
    // Reads and writes the member with another codec (same interface as Codec<M>).
    template <class C2>
    constexpr auto with() const {
        return Field<T, M, C2, D, S, NA>{key, member, presence, def, skip, aliases};
    }
    // An unsigned machine-word count: its failures name "usize" instead of "u64".
    constexpr auto count() const { return with<CountCodec>(); }

    constexpr bool has_default() const {
        return presence == Presence::Default || presence == Presence::OptionalCut;
    }

private:
    static constexpr Presence default_presence() {
        return is_optional_v<M> ? Presence::OptionalCut : Presence::Default;
    }
    template <class S2>
    constexpr auto with_skip(S2 s) const {
        return Field<T, M, C, D, S2, NA>{key, member, presence, def, s, aliases};
    }
};

template <class T, class M>
constexpr auto field(std::string_view key, M T::*member) {
    return Field<T, M, Codec<M>, detail::NoDefault, detail::NoSkip, 0>{
        key, member, is_optional_v<M> ? Presence::Optional : Presence::Required, {}, {}, {}};
}

// A flattened field: its members stand beside the record's own keys (at most one per record;
// such a record has no array form).
template <class T, class M>
constexpr auto flatten(M T::*member) {
    return Field<T, M, Codec<M>, detail::FlattenTag, detail::NoSkip, 0>{
        {}, member, Presence::Flatten, {}, {}, {}};
}

template <class... F>
constexpr auto fields(F... f) {
    return std::tuple<F...>{f...};
}

// A record: a static json_fields() table and a static json_name. A variant of a tagged union
// that carries fields of its own also sets json_struct_variant = true and names itself
// "Union::Variant" in json_name.
template <class T>
concept Record = requires {
    T::json_fields();
    { T::json_name } -> std::convertible_to<std::string_view>;
};

namespace detail {

template <class T>
constexpr bool struct_variant() {
    if constexpr (requires { T::json_struct_variant; }) return T::json_struct_variant;
    else return false;
}

template <class F, class M>
void set_default(const F& f, M& m) {
    using D = typename F::default_type;
    if constexpr (std::is_same_v<D, ValueInit>) m = M{};
    else if constexpr (std::is_invocable_v<const D&>) m = f.def();
    else m = f.def;
}

template <class F, class M>
bool skip_member(const F& f, const M& m) {
    using S = typename F::skip_type;
    if constexpr (std::is_same_v<S, NoSkip>) return false;
    else if constexpr (std::is_same_v<S, SkipIfNone>) return !m.has_value();
    else if constexpr (std::is_same_v<S, SkipIfEmpty>) return m.empty();
    else if constexpr (std::is_same_v<S, SkipIfFalse>) return !m;
    else return f.skip.pred(m);
}

struct KeyEntry {
    std::string_view key;
    std::uint16_t field = 0;
};

}  // namespace detail

template <Record T>
struct RecordTable {
    static constexpr auto table = T::json_fields();
    static constexpr std::size_t N = std::tuple_size_v<decltype(table)>;

    static constexpr std::size_t key_count = std::apply(
        [](const auto&... f) {
            return (std::size_t(0) + ... +
                    (f.presence == Presence::Flatten ? 0 : 1 + f.aliases.size()));
        },
        table);
    static constexpr bool has_flatten = std::apply(
        [](const auto&... f) { return (false || ... || (f.presence == Presence::Flatten)); }, table);

    static constexpr std::array<detail::KeyEntry, key_count> keys = [] {
        std::array<detail::KeyEntry, key_count> a{};
        std::size_t k = 0;
        std::uint16_t i = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        if (f.presence != Presence::Flatten) {
                            a[k++] = {f.key, i};
                            for (auto al : f.aliases) a[k++] = {al, i};
                        }
                        ++i;
                    }(),
                    ...);
            },
            table);
        return a;
    }();

    static constexpr bool plain_keys = [] {
        for (const auto& k : keys)
            for (char c : k.key)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        return true;
    }();
    static_assert(plain_keys, "declared keys are written as they stand: no quote, backslash or control byte");

    // Key entries by a hash of the key's length and three of its bytes, in a table at most
    // half full (open addressing, the next slot on a collision): a key out of declared order is
    // found in a probe or two instead of a scan of every key. An entry met earlier in the
    // declared order is placed first, so a key given twice finds its first entry.
    static constexpr std::size_t slot_bits = [] {
        std::size_t b = 2;
        while ((std::size_t{1} << b) < 2 * key_count + 1) ++b;
        return b;
    }();
    static constexpr std::size_t slot_mask = (std::size_t{1} << slot_bits) - 1;
    static constexpr std::uint16_t no_entry = 0xffff;
    static constexpr std::size_t slot_of(std::string_view k) {
        const std::size_t n = k.size();
        std::uint64_t x = n;
        if (n != 0) {
            x |= std::uint64_t{static_cast<unsigned char>(k[0])} << 16 |
                 std::uint64_t{static_cast<unsigned char>(k[n / 2])} << 24 |
                 std::uint64_t{static_cast<unsigned char>(k[n - 1])} << 32;
        }
        return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
    }
    static constexpr std::array<std::uint16_t, slot_mask + 1> slots = [] {
        std::array<std::uint16_t, slot_mask + 1> a{};
        for (auto& e : a) e = no_entry;
        for (std::size_t i = 0; i < key_count; ++i) {
            std::size_t s = slot_of(keys[i].key);
            while (a[s] != no_entry) s = (s + 1) & slot_mask;
            a[s] = static_cast<std::uint16_t>(i);
        }
        return a;
    }();

    // The field a key names, or -1. `hint` is the key entry to try first (the one after the
    // previous match: keys mostly come in declared order).
    static int match(std::string_view key, std::size_t& hint) {
        if (hint < key_count && keys[hint].key.size() == key.size() &&
            same_bytes(keys[hint].key.data(), key.data(), key.size())) {
            return keys[hint++].field;
        }
        for (std::size_t s = slot_of(key);; s = (s + 1) & slot_mask) {
            const std::uint16_t i = slots[s];
            if (i == no_entry) return -1;
            if (keys[i].key.size() == key.size() &&
                same_bytes(keys[i].key.data(), key.data(), key.size())) {
                hint = i + 1u;
                return keys[i].field;
            }
        }
    }

    static std::string expecting() {
        return std::string(detail::struct_variant<T>() ? "struct variant " : "struct ") +
               std::string(T::json_name);
    }
    static std::string count_text() {
        return expecting() + " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
    }
    template <std::size_t I>
    static std::string missing_text() {
        return "missing field `" + std::string(std::get<I>(table).key) + "`";
    }
    template <std::size_t I>
    static std::string duplicate_text() {
        return "duplicate field `" + std::string(std::get<I>(table).key) + "`";
    }

    // ---- from text
    template <std::size_t I>
    static void read_field_text(TextReader& r, T& out) {
        constexpr const auto& f = std::get<I>(table);
        using C = typename std::remove_cvref_t<decltype(f)>::codec;
        C::read(r, out.*(f.member));
    }
    template <std::size_t... I>
    static constexpr auto text_readers(std::index_sequence<I...>) {
        return std::array<void (*)(TextReader&, T&), N>{&read_field_text<I>...};
    }

    template <std::size_t I>
    static void absent(T& out, const std::bitset<N>& filled, auto&& fail, const Content* rest) {
        if (filled[I]) return;
        constexpr const auto& f = std::get<I>(table);
        if constexpr (f.presence == Presence::Flatten) {
            using C = typename std::remove_cvref_t<decltype(f)>::codec;
            C::template read_tree<ContentTree>(*rest, out.*(f.member));
        } else if constexpr (f.presence == Presence::Required) {
            fail(missing_text<I>());
        } else if constexpr (f.presence == Presence::Optional) {
            (out.*(f.member)).reset();
        } else {
            detail::set_default(f, out.*(f.member));
        }
    }
    template <std::size_t... I>
    static void fill_absent(T& out, const std::bitset<N>& filled, auto&& fail, const Content* rest,
                            std::index_sequence<I...>) {
        (absent<I>(out, filled, fail, rest), ...);
    }

    static void read_object_text(TextReader& r, T& out) {
        r.begin_object();
        read_members_text(r, out, true, {});
    }

    // The members of an object whose opening brace (and perhaps some members) the caller has
    // read, up to and including the closing brace. A member named `reserved` (a union's tag
    // met a second time) fails as a duplicate.
    static void read_members_text(TextReader& r, T& out, bool first, std::string_view reserved) {
        static constexpr auto readers = text_readers(std::make_index_sequence<N>{});
        std::bitset<N> filled;
        std::string_view key;
        std::size_t hint = 0;
        // The members a flattened field takes; a record without one has nothing to gather.
        [[maybe_unused]] std::conditional_t<has_flatten, ContentEntries, char> rest{};
        for (;;) {
            // The next declared key is tried first: keys mostly come in declared order.
            bool met = false;
            if (!(hint < key_count ? r.next_key(first, key, keys[hint].key, met) : r.next_key(first, key))) {
                break;
            }
            int idx = met ? keys[hint++].field : match(key, hint);
            if (idx < 0) {
                if (!reserved.empty() && key == reserved) {
                    r.fail_here("duplicate field `" + std::string(reserved) + "`");
                }
                if constexpr (has_flatten) {
                    std::string k(key);
                    r.colon();
                    rest.emplace_back(std::move(k), read_content(r));
                } else {
                    r.colon();
                    r.skip_value();
                }
                continue;
            }
            if (filled[static_cast<std::size_t>(idx)]) fail_duplicate(r, idx);
            filled.set(static_cast<std::size_t>(idx));
            r.colon();
            readers[static_cast<std::size_t>(idx)](r, out);
        }
        r.close_object();
        if (!filled.all()) {
            auto fail = [&](std::string m) { r.fail_here(std::move(m)); };
            if constexpr (has_flatten) {
                Content flat;
                flat.v = std::move(rest);
                fill_absent(out, filled, fail, &flat, std::make_index_sequence<N>{});
            } else {
                fill_absent(out, filled, fail, nullptr, std::make_index_sequence<N>{});
            }
        }
    }

    [[noreturn]] static void fail_duplicate(TextReader& r, int idx) {
        static constexpr auto texts = [] {
            std::array<std::string_view, N> a{};
            std::size_t i = 0;
            std::apply([&](const auto&... f) { ((a[i++] = f.key), ...); }, table);
            return a;
        }();
        r.fail_here("duplicate field `" + std::string(texts[static_cast<std::size_t>(idx)]) + "`");
    }

    template <std::size_t I>
    static void array_field_text(TextReader& r, T& out, bool& first) {
        constexpr const auto& f = std::get<I>(table);
        if (r.next_element(first)) {
            read_field_text<I>(r, out);
            return;
        }
        if constexpr (f.has_default()) {
            detail::set_default(f, out.*(f.member));
        } else {
            r.close_array();
            r.fail_here("invalid length " + std::to_string(I) + ", expected " + count_text());
        }
    }
    template <std::size_t... I>
    static void read_array_text(TextReader& r, T& out, std::index_sequence<I...>) {
        r.begin_array();
        bool first = true;
        (array_field_text<I>(r, out, first), ...);
        r.end_fixed_array();
    }

    static void read(TextReader& r, T& out) {
        int c = r.peek();
        if (c == '{') return read_object_text(r, out);
        if constexpr (!has_flatten) {
            if (c == '[') return read_array_text(r, out, std::make_index_sequence<N>{});
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type(expecting());
    }

    // ---- from a parsed value or buffered content
    template <class Tree, std::size_t I>
    static void read_field_tree(const typename Tree::Node& n, T& out) {
        constexpr const auto& f = std::get<I>(table);
        using C = typename std::remove_cvref_t<decltype(f)>::codec;
        C::template read_tree<Tree>(n, out.*(f.member));
    }
    template <class Tree, std::size_t... I>
    static constexpr auto tree_readers(std::index_sequence<I...>) {
        return std::array<void (*)(const typename Tree::Node&, T&), N>{
            &read_field_tree<Tree, I>...};
    }
    template <class Tree>
    static constexpr auto tree_readers_v = tree_readers<Tree>(std::make_index_sequence<N>{});
    template <class Tree>
    static void read_entries(const typename Tree::Node& n, T& out) {
        std::bitset<N> filled;
        std::size_t hint = 0;
        ContentEntries rest;
        Tree::for_each_entry(n, [&](std::string_view key, const auto& v) {
            int idx = match(key, hint);
            if (idx < 0) {
                if constexpr (has_flatten) {
                    if constexpr (Tree::buffered) rest.emplace_back(std::string(key), v);
                    else rest.emplace_back(std::string(key), content_from_value(v));
                }
                return;
            }
            auto i = static_cast<std::size_t>(idx);
            if (filled[i]) {
                static constexpr auto texts = [] {
                    std::array<std::string_view, N> a{};
                    std::size_t j = 0;
                    std::apply([&](const auto&... f) { ((a[j++] = f.key), ...); }, table);
                    return a;
                }();
                tree_fail("duplicate field `" + std::string(texts[i]) + "`");
            }
            filled.set(i);
            tree_readers_v<Tree>[i](v, out);
        });
        if (!filled.all()) {
            Content flat;
            if constexpr (has_flatten) flat.v = std::move(rest);
            fill_absent(out, filled, [](std::string m) { tree_fail(std::move(m)); }, &flat,
                        std::make_index_sequence<N>{});
        }
    }
    template <class Tree, std::size_t I>
    static void array_field_tree(const typename Tree::Node& n, std::size_t len, T& out) {
        constexpr const auto& f = std::get<I>(table);
        if (I < len) {
            read_field_tree<Tree, I>(Tree::element(n, I), out);
            return;
        }
        if constexpr (f.has_default()) {
            detail::set_default(f, out.*(f.member));
        } else {
            tree_fail("invalid length " + std::to_string(I) + ", expected " + count_text());
        }
    }
    template <class Tree, std::size_t... I>
    static void read_elements(const typename Tree::Node& n, T& out, std::index_sequence<I...>) {
        std::size_t len = Tree::size(n);
        (array_field_tree<Tree, I>(n, len, out), ...);
        if (len > N) tree_fail(Tree::trailing_elements(len, N));
    }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, T& out) {
        switch (Tree::kind(n)) {
            case NodeKind::Object: return read_entries<Tree>(n, out);
            case NodeKind::Array:
                if constexpr (!has_flatten) {
                    return read_elements<Tree>(n, out, std::make_index_sequence<N>{});
                }
                [[fallthrough]];
            default: tree_invalid_type<Tree>(n, expecting());
        }
    }

    // ---- writing: members in declared order, without the braces.
    static void write_members(Writer& w, const T& v) { write_members_from<0>(w, v); }
    // The members from the From-th on (a caller that has written the ones before itself).
    template <std::size_t From>
    static void write_members_from(Writer& w, const T& v) {
        static_assert(From <= N);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (write_member<From + I>(w, v), ...);
        }(std::make_index_sequence<N - From>{});
    }
    template <std::size_t I>
    static void write_member(Writer& w, const T& v) {
        constexpr const auto& f = std::get<I>(table);
        using C = typename std::remove_cvref_t<decltype(f)>::codec;
        const auto& m = v.*(f.member);
        using D = typename std::remove_cvref_t<decltype(f)>::default_type;
        if constexpr (std::is_same_v<D, detail::FlattenTag>) {
            C::write_members(w, m);
        } else {
            if (detail::skip_member(f, m)) return;
            w.plain_key(f.key);
            C::write(w, m);
        }
    }
};

template <Record T>
struct Codec<T> {
    // Written as the field table says (see written_bound.h).
    static constexpr bool record_form = true;
    static void read(TextReader& r, T& out) { RecordTable<T>::read(r, out); }
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, T& out) {
        RecordTable<T>::template read_tree<Tree>(n, out);
    }
    static void write(Writer& w, const T& v) {
        w.begin_object();
        RecordTable<T>::write_members(w, v);
        w.end_object();
    }
    static void write_members(Writer& w, const T& v) { RecordTable<T>::write_members(w, v); }
};

}  // namespace zorvan::records::json
