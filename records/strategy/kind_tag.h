#pragma once
// The "kind" member of an entry condition object, shared by entry filters and entry axes.

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "records/json/codec.h"
#include "records/json/content.h"
#include "records/json/result.h"
#include "records/strategy/entry_kind.h"

namespace zorvan::records {

// Splits the members of one condition object into its kind and the other members, in order.
// "kind" holds a tag ("rsi" .. "adx", exact) or the kind number 0 .. 8. Fails (positionless)
// with the missing, duplicate, unknown-variant, variant-index or variant-identifier text.
CondKind split_kind_tag(json::ContentEntries members, json::ContentEntries& rest);

// The same for a content object node.
inline CondKind split_kind_tag(const json::Content& object, json::ContentEntries& rest) {
    return split_kind_tag(std::get<json::ContentEntries>(object.v), rest);
}

// Reading helpers shared by the entry filters and the entry axes: both are a condition
// variant tagged by "kind" and an older object form keyed by seven kind names.
namespace kind_tag {

// The seven keys of the older object form, in writing order.
inline constexpr std::array<std::string_view, 7> kLegacyKeys = {"rsi", "macd", "stoch", "sma",
                                                                "roc", "atr_pct", "dump"};

inline int legacy_slot(std::string_view key) {
    for (std::size_t i = 0; i < kLegacyKeys.size(); ++i) {
        if (kLegacyKeys[i] == key) return static_cast<int>(i);
    }
    return -1;
}

// Calls f(member) with the member of slot i of an object-form record (same member names in both).
template <class Legacy, class F>
void with_legacy_member(Legacy& l, int i, F&& f) {
    switch (i) {
        case 0: f(l.rsi); break;
        case 1: f(l.macd); break;
        case 2: f(l.stoch); break;
        case 3: f(l.sma); break;
        case 4: f(l.roc); break;
        case 5: f(l.atr_pct); break;
        default: f(l.dump); break;
    }
}

template <class Cond, std::size_t I>
Cond read_body(const json::Content& members) {
    std::variant_alternative_t<I, Cond> body{};
    json::Codec<decltype(body)>::template read_tree<json::ContentTree>(members, body);
    return Cond{std::in_place_index<I>, std::move(body)};
}

template <class Cond, std::size_t... I>
Cond read_body_of(CondKind kind, const json::Content& members, std::index_sequence<I...>) {
    using Reader = Cond (*)(const json::Content&);
    static constexpr std::array<Reader, sizeof...(I)> readers = {&read_body<Cond, I>...};
    return readers[static_cast<std::size_t>(kind)](members);
}

// The record's members stand beside "kind"; they are read as buffered content, so a range
// array that is too long says "3 elements in sequence".
template <class Cond>
Cond cond_from_members(json::ContentEntries members) {
    json::Content rest;
    rest.v = json::ContentEntries{};
    const CondKind kind = split_kind_tag(std::move(members), std::get<json::ContentEntries>(rest.v));
    return read_body_of<Cond>(kind, rest, std::make_index_sequence<std::variant_size_v<Cond>>{});
}

// Turns a reading failure thrown inside f into an error value.
template <class F>
Result<std::invoke_result_t<F>, json::ReadError> catching(F&& f) {
    try {
        return f();
    } catch (json::ReadFailure& failure) {
        return Err{std::move(failure.error())};
    }
}

}  // namespace kind_tag

}  // namespace zorvan::records
