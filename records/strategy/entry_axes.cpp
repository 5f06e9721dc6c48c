/*
 * Moves a set of swept entry conditions between memory and JSON, which holds it either as a list
 * of tagged elements or as an object with one member per kind. Reading looks at the node's type,
 * gathers elements or members and inserts them into an EntryAxes; text is buffered as content
 * first and then takes the same tree readers as parsed JSON. Writing tries the object form first
 * and falls back to the list when a condition does not fit it.
 */
#include "records/strategy/entry_axes.h"

#include <array>
#include <cassert>
#include <cstdlib>
#include <utility>

#include "records/strategy/kind_tag.h"

namespace zorvan::records {

// Just the two alternatives with an `above` member are asked. A new kind carrying the flag needs
// its own line here, or it silently reads as false.
bool cond_axes_above(const CondAxes& axes) {
    if (const auto* a = std::get_if<AtrPctAxes>(&axes)) return a->above;
    if (const auto* a = std::get_if<AdxAxes>(&axes)) return a->above;
    return false;
}

Result<void, EntryFiltersFull> entry_axes_insert(EntryAxes& set, FilterAxes filter) {
    if (!set.insert(std::move(filter))) return Err{EntryFiltersFull{}};
    return {};
}

std::size_t entry_axes_len(const EntryAxes& set) { return set.size(); }

namespace {

template <class Axes>
void put_legacy(EntryAxes& set, const std::optional<Axes>& axes) {
    if (!axes) return;
    // Mask 1 is bit 0 alone, the own interval, which entry_axes_to_legacy demands in turn. A set
    // built here therefore converts back, unless its atr_pct has `above` set.
    if (!set.insert(FilterAxes{CondAxes{*axes}, 1})) {
        // Seven kinds at most reach this point, so eight slots always hold them.
        assert(false && "оси, собранные в коде, вмещаются");
        // The assert vanishes under NDEBUG; the abort still stops a build without it from carrying
        // on with a condition lost.
        std::abort();
    }
}

}  // namespace

// Insertion places conditions by kind, so the order of these calls does not decide the order of
// the set.
EntryAxes entry_axes_from_legacy(const LegacyEntryAxes& legacy) {
    EntryAxes set;
    put_legacy(set, legacy.rsi);
    put_legacy(set, legacy.macd);
    put_legacy(set, legacy.stoch);
    put_legacy(set, legacy.sma);
    put_legacy(set, legacy.roc);
    put_legacy(set, legacy.atr_pct);
    put_legacy(set, legacy.dump);
    return set;
}

std::optional<LegacyEntryAxes> entry_axes_to_legacy(const EntryAxes& set) {
    LegacyEntryAxes out;
    bool seen[kCondKindCount] = {};
    const std::size_t n = set.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FilterAxes& f = set[i];
        const auto kind = static_cast<std::size_t>(f.kind());
        // The mask must be exactly the own interval: 3, which adds the timeframe of index 0,
        // already rules out the object form, and so does a second condition of one kind.
        if (f.tfs != 1 || seen[kind]) return std::nullopt;
        seen[kind] = true;
        // A return inside the visitor would leave only the lambda, so the verdict is carried out
        // in this flag.
        bool fits = true;
        std::visit(
            [&](const auto& axes) {
                using T = std::decay_t<decltype(axes)>;
                if constexpr (std::is_same_v<T, RsiAxes>) out.rsi = axes;
                else if constexpr (std::is_same_v<T, MacdAxes>) out.macd = axes;
                else if constexpr (std::is_same_v<T, StochAxes>) out.stoch = axes;
                else if constexpr (std::is_same_v<T, SmaAxes>) out.sma = axes;
                else if constexpr (std::is_same_v<T, RocAxes>) out.roc = axes;
                else if constexpr (std::is_same_v<T, AtrPctAxes>) {
                    if (axes.above) fits = false;
                    out.atr_pct = axes;
                } else if constexpr (std::is_same_v<T, DumpAxes>) out.dump = axes;
                else fits = false;  // turtle and adx have no member in the object form
            },
            f.cond);
        if (!fits) return std::nullopt;
    }
    // An empty set arrives here too and gives an object form with no members, not nullopt.
    return out;
}

namespace {

using kind_tag::catching;
using kind_tag::kLegacyKeys;
using kind_tag::legacy_slot;
using kind_tag::with_legacy_member;
using json::Content;
using json::ContentEntries;
using json::ContentTree;
using json::NodeKind;
using json::ReadError;
using json::ReadFailure;
using json::TextReader;

constexpr std::string_view kEntryExpecting = "оси входа: объект слотов или список фильтров";
constexpr std::string_view kElementExpecting = "struct FilterAxes";

template <class Tree>
EntryAxes read_list(const typename Tree::Node& n) {
    EntryAxes set;
    Tree::for_each_element(n, [&](const auto& e) {
        FilterAxes f;
        json::Codec<FilterAxes>::template read_tree<Tree>(e, f);
        // Elements land by kind, not by place in the array: a dump followed by an rsi is stored as
        // rsi, dump. An element that finds all slots taken fails the whole read.
        if (!set.insert(std::move(f))) json::tree_fail(EntryFiltersFull{}.text());
    });
    return set;
}

template <class Tree>
EntryAxes read_legacy_object(const typename Tree::Node& n) {
    LegacyEntryAxes legacy;
    std::array<bool, kLegacyKeys.size()> seen{};
    Tree::for_each_entry(n, [&](std::string_view key, const auto& v) {
        const int slot = legacy_slot(key);
        // Keys without a slot are passed over without an error.
        if (slot < 0) return;
        if (seen[static_cast<std::size_t>(slot)]) {
            json::tree_fail("duplicate field `" + std::string(key) + "`");
        }
        // Marked before the value is looked at, so a null followed by a real value under the same
        // key is still a duplicate.
        seen[static_cast<std::size_t>(slot)] = true;
        // The member is an optional of a different record type for each slot, so the lambda is
        // generic and takes the codec's type from it.
        with_legacy_member(legacy, slot, [&](auto& member) {
            if (Tree::kind(v) == NodeKind::Null) {
                member.reset();
                return;
            }
            using Body = typename std::decay_t<decltype(member)>::value_type;
            json::Codec<Body>::template read_tree<Tree>(v, member.emplace());
        });
    });
    return entry_axes_from_legacy(legacy);
}

// Text is read into content first; its positionless failures get the reader's position.
template <class T>
void read_text_via_content(TextReader& r, T& out) {
    const Content c = json::read_content(r);
    try {
        json::Codec<T>::template read_tree<ContentTree>(c, out);
    } catch (ReadFailure& failure) {
        // The content was read to its end before decoding began, so the position given is where
        // the value stopped, not where the offending member stands.
        if (!failure.error().has_position) r.fail_here(std::move(failure.error().message));
        throw;
    }
}

}  // namespace

Result<std::optional<EntryAxes>, ReadError> entry_axes_from_value(const nlohmann::json& value) {
    return json::read_value<std::optional<EntryAxes>>(value);
}

// Goes straight to the list reader without the type check of Codec<EntryAxes>::read_tree, so the
// caller must pass an array; the object reader below likewise expects an object.
Result<EntryAxes, ReadError> entry_axes_from_list(const nlohmann::json& array) {
    return catching([&] { return read_list<json::ValueTree>(array); });
}

Result<EntryAxes, ReadError> entry_axes_from_legacy_object(const nlohmann::json& object) {
    return catching([&] { return read_legacy_object<json::ValueTree>(object); });
}

Result<FilterAxes, ReadError> filter_axes_from_content(const nlohmann::json& object) {
    return json::read_value<FilterAxes>(object);
}

Result<CondAxes, ReadError> cond_axes_from_reader(const ContentEntries& members) {
    return catching([&] { return kind_tag::cond_from_members<CondAxes>(members); });
}

Result<ParamRange, ReadError> deserialize_param_range(const nlohmann::json& value) {
    return json::read_value<ParamRange>(value);
}

// Emits a key, so the caller must already have an object open in the writer.
void serialize_entry_axes(const std::optional<EntryAxes>& entry, json::Writer& w) {
    w.key("entry");
    json::Codec<std::optional<EntryAxes>>::write(w, entry);
}

}  // namespace zorvan::records

namespace zorvan::records::json {

void Codec<FilterAxes>::read(TextReader& r, FilterAxes& out) { read_text_via_content(r, out); }

template <class Tree>
void Codec<FilterAxes>::read_tree(const typename Tree::Node& n, FilterAxes& out) {
    if (Tree::kind(n) != NodeKind::Object) tree_invalid_type<Tree>(n, kElementExpecting);
    bool tfs_seen = false;
    // Which record the members belong to depends on "kind", which may come last, so they are
    // collected and decoded together after the loop.
    ContentEntries members;
    // An absent "tfs" means the own interval, matching write, which leaves that mask out. Setting
    // it here also clears what a reused `out` held.
    out.tfs = kOwnIntervalMask;
    Tree::for_each_entry(n, [&](std::string_view key, const auto& v) {
        if (key == "tfs") {
            if (tfs_seen) tree_fail("duplicate field `tfs`");
            tfs_seen = true;
            TfsCodec::read_tree<Tree>(v, out.tfs);
            return;
        }
        // A buffered tree's nodes are content already; other nodes are converted so that
        // cond_from_members sees one type.
        if constexpr (Tree::buffered) {
            members.emplace_back(std::string(key), v);
        } else {
            members.emplace_back(std::string(key), content_from_value(v));
        }
    });
    out.cond = kind_tag::cond_from_members<CondAxes>(std::move(members));
}

// The template's body is visible only in this source file, so other files link against these two
// instantiations. A further tree type needs its own line.
template void Codec<FilterAxes>::read_tree<ValueTree>(const nlohmann::json&, FilterAxes&);
template void Codec<FilterAxes>::read_tree<ContentTree>(const Content&, FilterAxes&);

void Codec<FilterAxes>::write(Writer& w, const FilterAxes& v) {
    w.begin_object();
    w.key("kind");
    w.string(cond_kind_name(v.kind()));
    std::visit(
        [&](const auto& body) {
            RecordTable<std::decay_t<decltype(body)>>::write_members(w, body);
        },
        v.cond);
    if (v.tfs != kOwnIntervalMask) {
        w.key("tfs");
        TfsCodec::write(w, v.tfs);
    }
    w.end_object();
}

void Codec<EntryAxes>::read(TextReader& r, EntryAxes& out) { read_text_via_content(r, out); }

template <class Tree>
void Codec<EntryAxes>::read_tree(const typename Tree::Node& n, EntryAxes& out) {
    switch (Tree::kind(n)) {
        case NodeKind::Array: out = read_list<Tree>(n); return;
        case NodeKind::Object: out = read_legacy_object<Tree>(n); return;
        // Null ends here as a type error; absence is handled by the codec of the optional.
        default: tree_invalid_type<Tree>(n, kEntryExpecting);
    }
}

template void Codec<EntryAxes>::read_tree<ValueTree>(const nlohmann::json&, EntryAxes&);
template void Codec<EntryAxes>::read_tree<ContentTree>(const Content&, EntryAxes&);

void Codec<EntryAxes>::write(Writer& w, const EntryAxes& v) {
    // An empty set takes this branch and is written as {}, which reads back as an empty set.
    if (auto legacy = entry_axes_to_legacy(v)) {
        w.begin_object();
        auto member = [&](std::string_view key, const auto& body) {
            if (!body) return;
            w.key(key);
            Codec<std::decay_t<decltype(*body)>>::write(w, *body);
        };
        member("rsi", legacy->rsi);
        member("macd", legacy->macd);
        member("stoch", legacy->stoch);
        member("sma", legacy->sma);
        member("roc", legacy->roc);
        member("atr_pct", legacy->atr_pct);
        member("dump", legacy->dump);
        w.end_object();
        return;
    }
    w.begin_array();
    for (std::size_t i = 0; i < v.size(); ++i) {
        w.element();
        Codec<FilterAxes>::write(w, v[i]);
    }
    w.end_array();
}

}  // namespace zorvan::records::json
