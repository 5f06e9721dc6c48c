#pragma once
// An upper bound of a value's compact text, found before writing it, so that a large reply is
// written into room taken once instead of a buffer that doubles (each doubling copies the text so
// far into fresh memory, and fresh memory costs a page fault every 4 KiB).
//
// The bound follows the codecs' own forms: every number at its longest, every text as if each
// byte needed a six-byte escape, every key with its quotes, colon and comma. A list of records
// whose members all have a fixed longest form (numbers, flags, names of enumerations) costs one
// multiplication, whatever its length; other lists are summed element by element. Values with
// no such bound (JSON values, maps, tagged unions, codecs of their own) make the whole bound
// unknown, and the writer then grows as it goes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/json/codec.h"
#include "records/json/enum.h"
#include "records/json/number_text.h"
#include "records/json/record.h"

namespace zorvan::records::json {

inline constexpr std::size_t kUnknownBound = std::numeric_limits<std::size_t>::max();

namespace bound_detail {

constexpr std::size_t add(std::size_t a, std::size_t b) {
    return a == kUnknownBound || b == kUnknownBound || a > kUnknownBound - b ? kUnknownBound : a + b;
}
constexpr std::size_t mul(std::size_t n, std::size_t each) {
    if (each == kUnknownBound) return kUnknownBound;
    return each != 0 && n > (kUnknownBound - 1) / each ? kUnknownBound : n * each;
}

template <class T, class C>
struct Bound {
    // Nothing known of this codec's text.
    static constexpr std::size_t fixed = kUnknownBound;
    static std::size_t of(const T&) { return kUnknownBound; }
};

// The longest form of a value whose form has one, else 0 (its bound depends on the value).
template <class T, class C>
constexpr std::size_t fixed_bound() {
    constexpr std::size_t f = Bound<T, C>::fixed;
    return f == kUnknownBound ? 0 : f;
}

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Bound<I, Codec<I>> {
    static constexpr std::size_t fixed = 20;  // "-9223372036854775808", "18446744073709551615"
    static std::size_t of(I) { return fixed; }
};
template <>
struct Bound<std::uint64_t, CountCodec> {
    static constexpr std::size_t fixed = 20;
    static std::size_t of(std::uint64_t) { return fixed; }
};
template <>
struct Bound<double, Codec<double>> {
    static constexpr std::size_t fixed = kNumberTextMax;
    static std::size_t of(double) { return fixed; }
};
template <>
struct Bound<bool, Codec<bool>> {
    static constexpr std::size_t fixed = 5;
    static std::size_t of(bool) { return fixed; }
};
template <>
struct Bound<std::string, Codec<std::string>> {
    static constexpr std::size_t fixed = 0;
    static std::size_t of(const std::string& s) { return add(2, mul(s.size(), 6)); }
};

template <NamedEnum E>
struct Bound<E, Codec<E>> {
    static constexpr std::size_t fixed = [] {
        std::size_t longest = 0;
        for (auto n : EnumTable<E>::names) longest = std::max(longest, n.size());
        return 2 + 6 * longest;
    }();
    static std::size_t of(E) { return fixed; }
};

template <class T>
struct Bound<std::optional<T>, Codec<std::optional<T>>> {
    static constexpr std::size_t inner = Bound<T, Codec<T>>::fixed;
    static constexpr std::size_t fixed = inner == 0 || inner == kUnknownBound ? inner : std::max<std::size_t>(inner, 4);
    static std::size_t of(const std::optional<T>& v) { return v ? Bound<T, Codec<T>>::of(*v) : 4; }
};

template <class A, class B>
struct Bound<std::pair<A, B>, Codec<std::pair<A, B>>> {
    static constexpr std::size_t fixed = [] {
        constexpr std::size_t a = Bound<A, Codec<A>>::fixed, b = Bound<B, Codec<B>>::fixed;
        if (a == kUnknownBound || b == kUnknownBound) return kUnknownBound;
        return a == 0 || b == 0 ? std::size_t{0} : 3 + a + b;
    }();
    static std::size_t of(const std::pair<A, B>& v) {
        return add(3, add(Bound<A, Codec<A>>::of(v.first), Bound<B, Codec<B>>::of(v.second)));
    }
};

template <class T, class A>
struct Bound<std::vector<T, A>, Codec<std::vector<T, A>>> {
    static constexpr std::size_t fixed = Bound<T, Codec<T>>::fixed == kUnknownBound ? kUnknownBound : 0;
    static std::size_t of(const std::vector<T, A>& v) {
        // Brackets, and a comma before each element.
        std::size_t n = add(2, v.size());
        if constexpr (fixed_bound<T, Codec<T>>() != 0) {
            return add(n, mul(v.size(), fixed_bound<T, Codec<T>>()));
        } else {
            for (const auto& e : v) {
                n = add(n, Bound<T, Codec<T>>::of(e));
                if (n == kUnknownBound) break;
            }
            return n;
        }
    }
};

// A record's object: braces, and for each member its key, quotes, colon and comma. A flattened
// member's own braces are counted too, which only makes the bound larger.
template <Record T>
    requires(requires { Codec<T>::record_form; })
struct Bound<T, Codec<T>> {
    template <class F>
    static constexpr std::size_t member_fixed() {
        using M = typename F::member_type;
        return Bound<M, typename F::codec>::fixed;
    }
    static constexpr std::size_t fixed = [] {
        return std::apply(
            [](const auto&... f) {
                std::size_t n = 2;
                bool unknown = false, varies = false;
                (
                    [&] {
                        constexpr std::size_t m = member_fixed<std::remove_cvref_t<decltype(f)>>();
                        if (m == kUnknownBound) unknown = true;
                        else if (m == 0) varies = true;
                        else n += f.key.size() + 4 + m;
                    }(),
                    ...);
                return unknown ? kUnknownBound : varies ? std::size_t{0} : n;
            },
            RecordTable<T>::table);
    }();
    static std::size_t of(const T& v) {
        if constexpr (fixed != 0) {
            return fixed;
        } else {
            return std::apply(
                [&](const auto&... f) {
                    std::size_t n = 2;
                    ((n = add(n, add(f.key.size() + 4,
                                     Bound<typename std::remove_cvref_t<decltype(f)>::member_type,
                                           typename std::remove_cvref_t<decltype(f)>::codec>::of(v.*(f.member))))),
                     ...);
                    return n;
                },
                RecordTable<T>::table);
        }
    }
};

}  // namespace bound_detail

// At least the length of write_compact(v), or kUnknownBound.
template <class T, class C = Codec<T>>
std::size_t written_bound(const T& v) {
    return bound_detail::Bound<T, C>::of(v);
}

}  // namespace zorvan::records::json
