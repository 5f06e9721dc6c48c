#pragma once
// Reading a value from text and writing it in one pass, for a caller that hands a value on
// without looking into it: PassThrough<T>::run reads what Codec<T>::read reads, fails where and as
// it fails, and writes what Codec<T>::write writes of the value read, without building the value.
//
// Records are written member by member as their members are read, in declared order: a member
// that comes before its turn is written aside and put in when its turn comes. Where the text goes
// on from such a member to the next one, the members passed over are taken as never coming
// (unless one is required), and are written as reading and writing the record would write them.
// A record whose text is anything but one object with each member once, in an order this can
// follow (a repeated key, a member after one taken as absent, a required member missing, the
// array form), is read again from its start the general way, into a record that is then written.
// Texts without escapes and plain decimals are copied; anything else is read and written.
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/json/codec.h"
#include "records/json/enum.h"
#include "records/json/record.h"

namespace zorvan::records::json {

// What the nested levels of one pass share: the members written aside, each level's after the
// ones of the levels around it.
struct PassScratch {
    std::string aside;
};

namespace detail {

// A value read into a record of its type and written back. Values with room of their own are read
// into one kept for the thread (reading sets every part of a value), so that their texts and
// lists keep their room from one value to the next.
template <class T, class C>
void read_then_write(TextReader& r, Writer& w) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        T v{};
        C::read(r, v);
        C::write(w, v);
    } else {
        thread_local T v{};
        C::read(r, v);
        C::write(w, v);
    }
}

// A value that opens with `open` (an object's brace, a list's bracket) taken in one pass by
// `one_pass` (false: it could not follow it), or else, and any other value, read again from its
// start into a value of its type and written back. What the attempt wrote, here and aside, is
// taken back first.
template <class T, class C, class OnePass>
void one_pass_or_read_again(TextReader& r, Writer& w, PassScratch& s, char open, OnePass one_pass) {
    if (r.peek() == open) {
        const TextReader::Mark from = r.mark();
        const Writer::Mark at = w.mark();
        const std::size_t aside = s.aside.size();
        const bool done = one_pass();
        if (s.aside.size() != aside) s.aside.resize(aside);
        if (done) return;
        r.reset(from);
        w.reset(at);
    }
    read_then_write<T, C>(r, w);
}

}  // namespace detail

template <class T, class C>
struct PassThrough {
    static void run(TextReader& r, Writer& w, PassScratch&) { detail::read_then_write<T, C>(r, w); }
};

template <>
struct PassThrough<double, Codec<double>> {
    static void run(TextReader& r, Writer& w, PassScratch&) {
        const int c = r.peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::string_view kept;
            bool point_zero;
            if (r.take_plain_decimal(kept, point_zero)) return w.number_text(kept, point_zero);
        }
        detail::read_then_write<double, Codec<double>>(r, w);
    }
};

template <>
struct PassThrough<std::string, Codec<std::string>> {
    static void run(TextReader& r, Writer& w, PassScratch&) {
        if (r.peek() == '"') {
            const std::string_view s = r.read_string();
            // Without escapes the text holds no quote, backslash or control byte: the writer
            // would copy it as it stands.
            if (r.in_text(s)) return w.plain_string(s);
            return w.string(s);
        }
        detail::read_then_write<std::string, Codec<std::string>>(r, w);
    }
};

// Integers spelled with few enough digits to be in range are copied.
template <class I, class C>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
             (std::is_same_v<C, Codec<I>> || (std::is_same_v<I, std::uint64_t> && std::is_same_v<C, CountCodec>)))
struct PassThrough<I, C> {
    static constexpr std::size_t digits = std::numeric_limits<I>::digits10;
    static void run(TextReader& r, Writer& w, PassScratch&) {
        const int c = r.peek();
        if (c >= '0' && c <= '9') {
            std::string_view text;
            if (r.take_plain_integer(digits, text)) return w.number_text(text, false);
        }
        detail::read_then_write<I, C>(r, w);
    }
};

template <>
struct PassThrough<bool, Codec<bool>> {
    static void run(TextReader& r, Writer& w, PassScratch&) {
        bool v = false;
        Codec<bool>::read(r, v);
        w.boolean(v);
    }
};

// A name read as a string is written as the declared name it matches.
template <NamedEnum E>
struct PassThrough<E, Codec<E>> {
    static constexpr bool plain_names = [] {
        for (std::string_view n : EnumTable<E>::names)
            for (char c : n)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        return true;
    }();
    static void run(TextReader& r, Writer& w, PassScratch&) {
        if (r.peek() == '"') {
            const std::string_view s = r.read_string();
            E v{};
            if (!EnumTable<E>::match(s, v)) r.fail_here(EnumTable<E>::unknown_text(s));
            if constexpr (plain_names) return w.plain_string(EnumTable<E>::name(v));
            else return w.string(EnumTable<E>::name(v));
        }
        detail::read_then_write<E, Codec<E>>(r, w);
    }
};

// A map of up to 16 entries whose keys come each once and without escapes, and whose values are
// texts, integers of up to 18 digits, plain decimals (as for a double), true, false or null, is
// written as it is read, its entries then put in the map's order (ascending bytes of the keys):
// the map writes each such value as it stands. Any other map is read again from its start into a
// map that is then written.
template <>
struct PassThrough<Params, Codec<Params>> {
    static void run(TextReader& r, Writer& w, PassScratch& s) {
        detail::one_pass_or_read_again<Params, Codec<Params>>(r, w, s, '{', [&] { return entries(r, w, s); });
    }

private:
    static constexpr std::size_t kMaxEntries = 16;
    struct Entry {
        std::string_view key;
        // The entry's `"key":value` in the text written since the opening brace.
        std::size_t at, len;
    };

    // Fails only where reading the map fails, and as it fails: every byte is read as the map's
    // reading reads it, up to the first thing this does not follow (false then).
    static bool entries(TextReader& r, Writer& w, PassScratch& s) {
        r.begin_object();
        w.begin_object();
        const Writer::Mark body = w.mark();
        std::array<Entry, kMaxEntries> e;
        std::size_t n = 0;
        bool ordered = true;
        bool first = true;
        std::string_view key;
        while (r.next_key(first, key)) {
            if (!r.in_text(key) || n == kMaxEntries) return false;
            if (n != 0 && !(e[n - 1].key < key)) ordered = false;
            r.colon();
            const Writer::Mark before = w.mark();
            w.plain_key(key);
            if (!value(r, w)) return false;
            const std::size_t sep = before.first ? 0 : 1;
            e[n++] = {key, before.length + sep - body.length, w.text_since(before).size() - sep};
        }
        r.close_object();
        if (!ordered) {
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = i; j > 0 && e[j].key < e[j - 1].key; --j) std::swap(e[j], e[j - 1]);
            // A repeated key keeps its last value: left to the map.
            for (std::size_t i = 1; i < n; ++i)
                if (e[i].key == e[i - 1].key) return false;
            const std::size_t from = s.aside.size();
            s.aside.append(w.text_since(body));
            w.reset(body);
            for (std::size_t i = 0; i < n; ++i)
                w.member_text(std::string_view(s.aside).substr(from + e[i].at, e[i].len));
        }
        w.end_object();
        return true;
    }

    static bool value(TextReader& r, Writer& w) {
        const int c = r.peek();
        switch (c) {
            case '"': {
                const std::string_view s = r.read_string();
                if (r.in_text(s)) w.plain_string(s);
                else w.string(s);
                return true;
            }
            case 't': r.bump(); r.expect_ident("rue"); w.boolean(true); return true;
            case 'f': r.bump(); r.expect_ident("alse"); w.boolean(false); return true;
            case 'n': r.bump(); r.expect_ident("ull"); w.null(); return true;
            default: break;
        }
        if (c >= '0' && c <= '9') {
            std::string_view digits;
            if (r.take_plain_integer(18, digits)) {
                w.number_text(digits, false);
                return true;
            }
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Only a literal with a fraction is a double; a whole one is an integer.
            const char* const from = r.mark().cur;
            std::string_view kept;
            bool point_zero;
            if (!r.take_plain_decimal(kept, point_zero)) return false;
            if (std::string_view(from, static_cast<std::size_t>(r.mark().cur - from)).find('.') ==
                std::string_view::npos) {
                return false;
            }
            w.number_text(kept, point_zero);
            return true;
        }
        return false;
    }
};

template <class T>
struct PassThrough<std::optional<T>, Codec<std::optional<T>>> {
    static void run(TextReader& r, Writer& w, PassScratch& s) {
        if (r.peek() == 'n') {
            r.bump();
            r.expect_ident("ull");
            return w.null();
        }
        PassThrough<T>::run(r, w, s);
    }
};

template <class T, class A>
struct PassThrough<std::vector<T, A>, Codec<std::vector<T, A>>> {
    static void run(TextReader& r, Writer& w, PassScratch& s) {
        const int c = r.peek();
        if (c == '[') {
            r.begin_array();
            w.begin_array();
            bool first = true;
            while (r.next_element(first)) {
                w.element();
                PassThrough<T>::run(r, w, s);
            }
            r.close_array();
            w.end_array();
            return;
        }
        if (c < 0) r.fail_eof_value();
        r.invalid_type("a sequence");
    }
};

namespace detail {

template <class M>
constexpr bool is_vector = false;
template <class V, class A>
constexpr bool is_vector<std::vector<V, A>> = true;

// The text a value is written as when a field of that skip rule leaves it out, where that text
// is the value's alone (empty when the rule is left to the value read).
template <class S, class M>
constexpr std::string_view skipped_text() {
    if constexpr (std::is_same_v<S, SkipIfNone> && is_optional_v<M>) {
        using V = typename M::value_type;
        // None is written as null, and no value of these is.
        if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string> ||
                      requires { V::json_fields(); } || std::is_enum_v<V> ||
                      requires { requires PassThrough<V>::never_null; }) {
            return "null";
        } else {
            return {};
        }
    } else if constexpr (std::is_same_v<S, SkipIfEmpty> && is_vector<M>) {
        return "[]";
    } else if constexpr (std::is_same_v<S, SkipIfEmpty> && std::is_same_v<M, std::string>) {
        return "\"\"";
    } else if constexpr (std::is_same_v<S, SkipIfEmpty> && std::is_same_v<M, Params>) {
        return "{}";
    } else if constexpr (std::is_same_v<S, SkipIfFalse> && std::is_same_v<M, bool>) {
        return "false";
    } else {
        return {};
    }
}

}  // namespace detail

template <Record T>
    requires(!RecordTable<T>::has_flatten)
struct PassThrough<T, Codec<T>> {
    using Table = RecordTable<T>;
    static constexpr std::size_t N = Table::N;

    static void run(TextReader& r, Writer& w, PassScratch& s) {
        detail::one_pass_or_read_again<T, Codec<T>>(r, w, s, '{', [&] { return members(r, w, s); });
    }

private:
    // `,"key":`
    template <std::size_t K>
    static constexpr std::array<char, K + 4> key_text(std::string_view k) {
        std::array<char, K + 4> a{};
        a[0] = ',';
        a[1] = '"';
        for (std::size_t i = 0; i < K; ++i) a[i + 2] = k[i];
        a[K + 2] = '"';
        a[K + 3] = ':';
        return a;
    }

    // One member, its key and value, at the reader's value (after the colon); nothing when its
    // field leaves the value out.
    template <std::size_t I>
    static void member(TextReader& r, Writer& w, PassScratch& s) {
        constexpr const auto& f = std::get<I>(Table::table);
        using F = std::remove_cvref_t<decltype(f)>;
        using M = typename F::member_type;
        using C = typename F::codec;
        using S = typename F::skip_type;
        static constexpr auto key = key_text<f.key.size()>(f.key);
        if constexpr (std::is_same_v<S, detail::NoSkip>) {
            w.key_text(key.data(), key.size());
            PassThrough<M, C>::run(r, w, s);
        } else if constexpr (std::is_same_v<C, Codec<M>> && !detail::skipped_text<S, M>().empty()) {
            const Writer::Mark at = w.mark();
            w.key_text(key.data(), key.size());
            const Writer::Mark value = w.mark();
            PassThrough<M, C>::run(r, w, s);
            if (w.text_since(value) == detail::skipped_text<S, M>()) w.reset(at);
        } else {
            thread_local M v{};
            C::read(r, v);
            if (detail::skip_member(f, v)) return;
            w.plain_key(f.key);
            C::write(w, v);
        }
    }

    // The `"key":value` text of a member that never came, as writing the record read without it
    // writes it (empty when it is left out then; never asked of a required member). The same for
    // every record, so it is written once.
    template <std::size_t I>
    static std::string_view absent_text() {
        static const std::string text = [] {
            constexpr const auto& f = std::get<I>(Table::table);
            using F = std::remove_cvref_t<decltype(f)>;
            Writer w;
            if constexpr (f.presence != Presence::Required) {
                typename F::member_type v{};
                if constexpr (f.presence != Presence::Optional) detail::set_default(f, v);
                if (!detail::skip_member(f, v)) {
                    w.plain_key(f.key);
                    F::codec::write(w, v);
                }
            }
            return w.take();
        }();
        return text;
    }

    // One object's members as they are read, written in declared order: `expect` is the first
    // member not yet decided, every one before it written or taken as absent (its default
    // written, or nothing where writing leaves it out). A member met before its turn is written
    // aside and put in at its turn; where the text goes on from it to the member after it, the
    // ones it passed over are taken as absent (none of them required), and one of those met after
    // all sends the record the general way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    struct Walk {
        Walk(TextReader& reader, Writer& writer, PassScratch& scratch) : r(reader), w(writer), s(scratch) {}
        TextReader& r;
        Writer& w;
        PassScratch& s;
        bool first = true;
        bool closed = false;
        std::size_t expect = 0;
        // The member written aside last (N for none).
        std::size_t aside_last = N;
        // A key read but not taken (its colon neither), where the walk expected `expect`.
        std::string_view key;
        // Every member met; those from `expect` on are the ones written aside.
        std::bitset<N> seen;
        // Each member written aside: its text (without separator) in the scratch text. Set
        // before the member is marked as seen, and read only then.
        std::array<std::uint32_t, N> aside_at;
        std::array<std::uint32_t, N> aside_len;

        void put_aside(std::size_t i) { w.member_text(std::string_view(s.aside).substr(aside_at[i], aside_len[i])); }
    };

    template <std::size_t I>
    static void take(Walk& k) {
        k.seen.set(I);
        member<I>(k.r, k.w, k.s);
    }

    // Members in declared order from I on, each key compared with the one expected, for as long
    // as the text follows that order; members written aside are put in at their turn. Returns at
    // the closing brace (`closed`) or with a key that is not the expected one, `expect` set.
    template <std::size_t I>
    static void walk(Walk& k) {
        if constexpr (I < N) {
            if (k.seen[I]) {
                k.put_aside(I);
                return walk<I + 1>(k);
            }
            constexpr std::string_view expected = std::get<I>(Table::table).key;
            bool met = false;
            k.expect = I;
            if (!k.r.next_key_colon(k.first, k.key, expected, met)) {
                k.closed = true;
                return;
            }
            if (met) {
                take<I>(k);
                return walk<I + 1>(k);
            }
        } else {
            k.expect = I;
            if (!k.r.next_key(k.first, k.key)) k.closed = true;
        }
    }

    // The object's members, up to and including its closing brace; false where the record is to
    // be read the general way.
    static bool members(TextReader& r, Writer& w, PassScratch& s) {
        r.begin_object();
        w.begin_object();
        if (!members_after(r, w, s, true, [](std::string_view) { return 0; })) return false;
        w.end_object();
        return true;
    }

public:
    // The members of an object whose opening brace (and, `first` false, members of its own) the
    // reader has taken, up to and including its closing brace; written after what the writer's
    // open object holds, which is left open. A key the record does not know is first offered to
    // `extra`: 0, not its own either (skipped); 1, taken with its colon and value; -1, the record
    // is to be read the general way. False where it is to be read the general way.
    template <class Extra>
    static bool members_after(TextReader& r, Writer& w, PassScratch& s, bool first, Extra&& extra) {
        static constexpr auto walk_from = [] <std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Walk&), N + 1>{&walk<I>...};
        }(std::make_index_sequence<N + 1>{});
        static constexpr auto take_at = [] <std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Walk&), N>{&take<I>...};
        }(std::make_index_sequence<N>{});
        static constexpr auto absent_texts = [] <std::size_t... I>(std::index_sequence<I...>) {
            return std::array<std::string_view (*)(), N>{&absent_text<I>...};
        }(std::make_index_sequence<N>{});
        static const std::bitset<N> required = [] <std::size_t... I>(std::index_sequence<I...>) {
            std::bitset<N> b;
            ((b[I] = std::get<I>(Table::table).presence == Presence::Required), ...);
            return b;
        }(std::make_index_sequence<N>{});

        Walk k(r, w, s);
        k.first = first;
        walk<0>(k);
        std::size_t hint = 0;
        while (!k.closed) {
            // A key the walk did not expect: a later member's, one met before or taken as
            // absent, or one the record does not know.
            const int idx = Table::match(k.key, hint);
            if (idx < 0) {
                const int taken = extra(k.key);
                if (taken < 0) return false;
                if (taken == 0) {
                    r.colon();
                    r.skip_value();
                }
                walk_from[k.expect](k);
                continue;
            }
            const auto i = static_cast<std::size_t>(idx);
            if (i < k.expect || k.seen[i]) return false;
            r.colon();
            // The members passed over are taken as never coming once the text goes on from a
            // member it put before its turn (and no required one is among them); until then
            // they may still come, and the member waits aside.
            bool waits = i != k.aside_last + 1;
            for (std::size_t m = k.expect; m < i && !waits; ++m) waits = required[m] && !k.seen[m];
            if (waits) {
                const Writer::Mark at = w.mark();
                take_at[i](k);
                std::string_view text = w.text_since(at);
                if (!at.first && !text.empty()) text.remove_prefix(1);
                k.aside_at[i] = static_cast<std::uint32_t>(s.aside.size());
                k.aside_len[i] = static_cast<std::uint32_t>(text.size());
                s.aside.append(text);
                w.reset(at);
                k.aside_last = i;
                walk_from[k.expect](k);
                continue;
            }
            for (std::size_t m = k.expect; m < i; ++m) {
                if (k.seen[m]) k.put_aside(m);
                else w.member_text(absent_texts[m]());
            }
            take_at[i](k);
            walk_from[i + 1](k);
        }
        r.close_object();
        for (std::size_t m = k.expect; m < N; ++m) {
            if (k.seen[m]) k.put_aside(m);
            else if (required[m]) return false;
            else w.member_text(absent_texts[m]());
        }
        return true;
    }

private:
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

}  // namespace zorvan::records::json
