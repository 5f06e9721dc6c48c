/*
 * Reads and writes a set of entry filters as JSON, either a list of tagged filter objects or an
 * object with one member per kind. Filter text is tried first by read_kind_first, which needs
 * "kind" in front; otherwise the reader is rewound and the members are buffered until the kind is
 * known. Parsed trees follow the same rules through read_tree. For list text, pass_list produces
 * the output without building a set, so it must agree with reading followed by
 * serialize_entry_filters; both choose between the two forms with fits_legacy.
 */
#include "records/strategy/entry_filters.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "records/json/pass_through.h"
#include "records/strategy/kind_tag.h"

namespace zorvan::records {

using json::Content;
using json::ContentEntries;
using json::ContentTree;
using json::NodeKind;
using json::ReadError;
using json::ReadFailure;
using json::TextReader;

namespace {

using kind_tag::catching;
using kind_tag::kLegacyKeys;
using kind_tag::legacy_slot;
using kind_tag::with_legacy_member;

constexpr std::string_view kSetExpecting = "набор фильтров входа: объект слотов или список фильтров";
constexpr std::string_view kFilterExpecting = "struct EntryFilter";

// One source for the capacity message, so the text and tree readers report a full set in the same
// words.
std::string full_text() { return EntryFiltersFull{}.text(); }

// Positionless failures of a part read from collected content get the reader's position.
template <class F>
auto at_reader(TextReader& r, F&& f) {
    try {
        return f();
    } catch (ReadFailure& failure) {
        if (!failure.error().has_position) r.fail_here(std::move(failure.error().message));
        throw;
    }
}

void insert_or_fail(EntryFilters& set, EntryFilter filter, auto&& fail) {
    // entry_table_insert answers true when the set was full, the reverse of the set's own insert.
    // The failure is raised through `fail` because the text reader adds a position and the tree
    // readers have none.
    if (entry_table_insert(set, std::move(filter))) fail(full_text());
}

// Object form, one value of a selected key: null leaves the kind out.
template <class Body>
void read_legacy_value_text(TextReader& r, std::optional<Body>& out) {
    // A body is a JSON object and cannot begin with n, so one character tells null apart; the
    // remaining letters are still checked.
    if (r.peek() == 'n') {
        r.bump();
        r.expect_ident("ull");
        out.reset();
        return;
    }
    json::Codec<Body>::read(r, out.emplace());
}

template <class Tree, class Body>
void read_legacy_value_tree(const typename Tree::Node& n, std::optional<Body>& out) {
    // Null and an absent key end the same way, with the optional empty and the kind left out of
    // the set.
    if (Tree::kind(n) == NodeKind::Null) {
        out.reset();
        return;
    }
    json::Codec<Body>::template read_tree<Tree>(n, out.emplace());
}

template <class Tree>
EntryFilters read_set_tree(const typename Tree::Node& n) {
    EntryFilters set;
    switch (Tree::kind(n)) {
        case NodeKind::Array:
            Tree::for_each_element(n, [&](const auto& e) {
                // A fresh filter for each element keeps the timeframe or body of one from leaking
                // into the next.
                EntryFilter f;
                json::Codec<EntryFilter>::template read_tree<Tree>(e, f);
                insert_or_fail(set, std::move(f), [](std::string m) { json::tree_fail(std::move(m)); });
            });
            return set;
        case NodeKind::Object: {
            LegacyEntry legacy;
            std::array<bool, kLegacyKeys.size()> seen{};
            Tree::for_each_entry(n, [&](std::string_view key, const auto& v) {
                const int slot = legacy_slot(key);
                if (slot < 0) return;
                if (seen[static_cast<std::size_t>(slot)]) {
                    json::tree_fail("duplicate field `" + std::string(key) + "`");
                }
                // Set before the value is read, so a key given first as null and then with a body
                // counts as a duplicate.
                seen[static_cast<std::size_t>(slot)] = true;
                with_legacy_member(legacy, slot,
                                   [&](auto& member) { read_legacy_value_tree<Tree>(v, member); });
            });
            // The members are collected first and inserted afterwards, so the order of keys in the
            // input has no effect on the set.
            return entry_filters_from_legacy(legacy);
        }
        default:
            json::tree_invalid_type<Tree>(n, kSetExpecting);
    }
}

template <class Body>
void put_legacy(EntryFilters& set, const std::optional<Body>& body) {
    if (!body) return;
    // No timeframe is what fits_legacy asks for, so this keeps the filter eligible for the object
    // form.
    if (entry_table_insert(set, EntryFilter{FilterCond{*body}, std::nullopt})) {
        // Seven kinds at most reach this point, so eight slots always hold them.
        assert(false && "набор, собранный в коде, вмещается");
        // Stops the program even where NDEBUG removes the assert, instead of dropping a filter
        // unnoticed.
        std::abort();
    }
}

// The body of a filter of kind I, its members read straight from the text after a leading
// "kind"; "tf" may stand among them.
template <std::size_t I>
void read_body_after_kind(TextReader& r, EntryFilter& out) {
    using Body = std::variant_alternative_t<I, FilterCond>;
    using Table = json::RecordTable<Body>;
    // One reader per record field, built at compile time and indexed by the number Table::match
    // returns.
    static constexpr auto readers = Table::text_readers(std::make_index_sequence<Table::N>{});
    // The emplace discards whatever kind `out` held before. `body` refers into the variant, so
    // cond must not be assigned again while the loop runs.
    Body& body = out.cond.template emplace<I>();
    std::bitset<Table::N> filled;
    std::size_t hint = 0;
    // "kind" has already been read as the first member, so the next key is not the first of the
    // object.
    bool first = false;
    bool tf_seen = false;
    std::string_view key;
    while (r.next_key(first, key)) {
        if (key == "tf") {
            if (tf_seen) r.fail_here("duplicate field `tf`");
            tf_seen = true;
            r.colon();
            json::Codec<OptionalTimeframe>::read(r, out.tf);
            continue;
        }
        const int idx = Table::match(key, hint);
        // "kind" is not a field of the record, so a second one is caught here; other unknown keys
        // have their values skipped.
        if (idx < 0) {
            if (key == "kind") r.fail_here("duplicate field `kind`");
            r.colon();
            r.skip_value();
            continue;
        }
        if (filled[static_cast<std::size_t>(idx)]) Table::fail_duplicate(r, idx);
        filled.set(static_cast<std::size_t>(idx));
        r.colon();
        readers[static_cast<std::size_t>(idx)](r, body);
    }
    r.close_object();
    // Runs only when some field was missing. Whether that field can be filled in is settled by the
    // record's table; a failure gets the reader's position through the callback.
    if (!filled.all()) {
        Content none;
        Table::fill_absent(body, filled, [&](std::string m) { r.fail_here(std::move(m)); }, &none,
                           std::make_index_sequence<Table::N>{});
    }
}

template <std::size_t... I>
constexpr auto body_readers(std::index_sequence<I...>) {
    return std::array<void (*)(TextReader&, EntryFilter&), sizeof...(I)>{&read_body_after_kind<I>...};
}

// A filter object's opening brace and its first member where that is "kind" with a known tag:
// the kind, the reader after its tag; nothing where the object opens otherwise.
std::optional<CondKind> read_kind_opening(TextReader& r) {
    // By the time nothing is returned, the brace and perhaps a key are already consumed. The
    // callers must rewind the reader or give up on this pass.
    r.begin_object();
    bool first = true;
    std::string_view key;
    if (!r.next_key(first, key) || key != "kind") return std::nullopt;
    r.colon();
    // A tag that is not a string is left for the general road to report.
    if (r.peek() != '"') return std::nullopt;
    return cond_kind_from_name(r.read_string());
}

// The quick road for the usual filter object, its "kind" first and a tag: the body is read
// straight from the text, nothing buffered. Anything else, and any failure, is left to the
// general road (which reads the same text again and gives failures their usual form), so it
// is taken only where it gives what the general road gives.
bool read_kind_first(TextReader& r, EntryFilter& out) {
    static constexpr auto readers = body_readers(std::make_index_sequence<kCondKindCount>{});
    return r.attempt_bounded([&] {
        const auto kind = read_kind_opening(r);
        if (!kind) return false;
        // The body reader touches tf only when the key is present, so a value left in a reused
        // filter has to be cleared here.
        out.tf.reset();
        readers[static_cast<std::size_t>(*kind)](r, out);
        return true;
    });
}

// Whether the per-kind object form can hold a filter of `kind`, with a timeframe or not and
// (for atr_pct) reading above its level or not, after the kinds `seen` (which it joins).
bool fits_legacy(CondKind kind, bool tf, bool above, std::array<bool, kCondKindCount>& seen) {
    const auto k = static_cast<std::size_t>(kind);
    // Only an accepted kind is marked. For two rsi filters the first passes and sets its flag, and
    // the second is refused by it. `seen` must start all false and be shared by one whole set.
    if (tf || above || seen[k] || kind == CondKind::turtle || kind == CondKind::adx) return false;
    seen[k] = true;
    return true;
}

// One filter of a list carried through: its text in the list form and where the members of its
// body stand in it, both counted from the list's first element.
struct PassedFilter {
    CondKind kind = CondKind::rsi;
    bool tf = false;
    bool above = false;
    // The first pair spans the whole filter object, the second only the record's members inside
    // it. They are offsets and not views because the text is copied elsewhere before they are
    // used.
    std::uint32_t at = 0, len = 0;
    std::uint32_t body_at = 0, body_len = 0;
};

// The body of a filter of kind I after its "kind", written after it, then its "tf" and the
// closing brace; false where the filter is to be read the general way.
template <std::size_t I>
bool pass_body(TextReader& r, json::Writer& w, json::PassScratch& s, std::size_t base, PassedFilter& f) {
    using Body = std::variant_alternative_t<I, FilterCond>;
    // Held back until the body is written, because the list form puts "tf" last wherever it stood
    // in the input.
    OptionalTimeframe tf;
    bool tf_seen = false;
    const json::Writer::Mark body = w.mark();
    // The callback answers 1 when it has consumed the member itself, 0 to leave it to the record,
    // and -1 to give up, here for a repeated "tf" or "kind".
    const bool done = json::PassThrough<Body>::members_after(r, w, s, false, [&](std::string_view key) {
        if (key == "tf") {
            if (tf_seen) return -1;
            tf_seen = true;
            r.colon();
            json::Codec<OptionalTimeframe>::read(r, tf);
            return 1;
        }
        return key == "kind" ? -1 : 0;
    });
    if (!done) return false;
    std::string_view members = w.text_since(body);
    std::size_t members_at = body.length;
    // The members follow "kind", so their text starts with a comma that the object form must not
    // have. If the first filter reads {"kind":"sma","period":5}, the opening takes 13 characters
    // and the members are ,"period":5 with the comma. Dropping it gives body_at 14 and body_len
    // 10.
    if (!members.empty()) members.remove_prefix(1), ++members_at;
    f.body_at = static_cast<std::uint32_t>(members_at - base);
    f.body_len = static_cast<std::uint32_t>(members.size());
    // The flag is recovered from the text just written, so this depends on "above" being the last
    // member the record writes and on output without spaces. A change to either must be matched
    // here.
    if constexpr (std::is_same_v<Body, AtrPctFilter>) f.above = members.ends_with(",\"above\":true");
    f.tf = tf.has_value();
    if (tf) {
        w.plain_key("tf");
        w.plain_string(timeframe_name(*tf));
    }
    w.end_object();
    return true;
}

// A list of filters at the reader, written as writing the set it gives writes it; false where
// it is to be read the general way (and so for anything it does not follow, a failure included).
bool pass_list(TextReader& r, json::Writer& w, json::PassScratch& s) {
    // The lambda is called on the spot only to unpack the indices; the result is a table of
    // pass_body instances indexed by kind.
    static constexpr auto bodies = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(TextReader&, json::Writer&, json::PassScratch&, std::size_t, PassedFilter&),
                          sizeof...(I)>{&pass_body<I>...};
    }(std::make_index_sequence<kCondKindCount>{});
    // Two marks are needed: `start` lies before the bracket, to take the whole list back, and
    // `list` after it, as the zero point of the offsets. A false return from this function
    // restores neither reader nor writer.
    const json::Writer::Mark start = w.mark();
    r.begin_array();
    w.begin_array();
    const json::Writer::Mark list = w.mark();
    std::array<PassedFilter, EntryFiltersFull::capacity> f;
    std::array<bool, kCondKindCount> kinds{};
    std::size_t n = 0;
    bool sorted = true;
    bool legacy = true;
    bool first = true;
    while (r.next_element(first)) {
        // A ninth filter fails on the general road.
        if (n == f.size() || r.peek() != '{') return false;
        w.element();
        // Taken after element(), so a separator stays outside the filter's span and a reordered
        // list can set its own.
        const json::Writer::Mark at = w.mark();
        const auto kind = read_kind_opening(r);
        if (!kind) return false;
        // The tags and "tf" need no escaping: written as they stand.
        w.begin_object();
        w.plain_key("kind");
        w.plain_string(cond_kind_name(*kind));
        PassedFilter& e = f[n++];
        e.kind = *kind;
        if (!bodies[static_cast<std::size_t>(*kind)](r, w, s, list.length, e)) return false;
        e.at = static_cast<std::uint32_t>(at.length - list.length);
        e.len = static_cast<std::uint32_t>(w.mark().length - at.length);
        // Comparing neighbours is enough, and equal kinds count as sorted: rsi, rsi, sma passes,
        // while sma, rsi does not.
        if (n > 1 && f[n - 2].kind > e.kind) sorted = false;
        // Once false it stays false, and the short circuit then stops updating `kinds`, which no
        // longer matters.
        legacy = legacy && fits_legacy(e.kind, e.tf, e.above, kinds);
    }
    r.close_array();
    // The text already in the writer is the final list, so only the bracket is missing. An empty
    // list does not stop here: `legacy` is still true, and [] becomes {}, as
    // serialize_entry_filters writes an empty set.
    if (sorted && !legacy) {
        w.end_array();
        return true;
    }
    // Filters of one kind keep the order they came in.
    std::array<std::size_t, EntryFiltersFull::capacity> order;
    // Indices are sorted, not the records or their text. Kinds sma, rsi, sma give the order 1, 0,
    // 2. The sort has to be stable to match the set, which puts a new filter after those of its
    // own kind.
    std::iota(order.begin(), order.begin() + n, std::size_t{0});
    std::stable_sort(order.begin(), order.begin() + n, [&](std::size_t a, std::size_t b) { return f[a].kind < f[b].kind; });
    // The scratch text may already hold something, so this pass appends behind it and cuts back to
    // `from` at the end.
    const std::size_t from = s.aside.size();
    s.aside.append(w.text_since(list));
    // Must come after the copy above, since it discards the list from the writer, bracket
    // included.
    w.reset(start);
    // Made after the append, which may move the string's storage; nothing may be added to `aside`
    // while this view is in use.
    const std::string_view text = std::string_view(s.aside).substr(from);
    if (legacy) {
        w.begin_object();
        for (std::size_t i = 0; i < n; ++i) {
            const PassedFilter& e = f[order[i]];
            // In the object form the kind becomes the key, so only the body's members are copied
            // and the "kind" member is dropped. No kind repeats here, because fits_legacy refused
            // duplicates.
            w.plain_key(cond_kind_name(e.kind));
            w.begin_object();
            w.member_text(text.substr(e.body_at, e.body_len));
            w.end_object();
        }
        w.end_object();
    } else {
        w.begin_array();
        for (std::size_t i = 0; i < n; ++i) {
            const PassedFilter& e = f[order[i]];
            w.element();
            // Copied whole, with kind, body and any "tf" as pass_body left them.
            w.raw(text.substr(e.at, e.len));
        }
        w.end_array();
    }
    s.aside.resize(from);
    return true;
}

}  // namespace

// ---- set operations

bool entry_table_insert(EntryFilters& set, EntryFilter filter) {
    // Turns the set's answer round: true means the filter was not taken because the set is full.
    return !set.insert(std::move(filter));
}

std::size_t entry_filters_len(const EntryFilters& set) { return set.size(); }

bool entry_filters_is_legacy(const EntryFilters& set) {
    std::array<bool, kCondKindCount> seen{};
    for (std::size_t i = 0; i < set.size(); ++i) {
        const EntryFilter& f = set[i];
        // For the other kinds get_if gives null, which is passed on as not above.
        const auto* atr = std::get_if<AtrPctFilter>(&f.cond);
        if (!fits_legacy(f.kind(), f.tf.has_value(), atr && atr->above, seen)) return false;
    }
    // An empty set gets here as well and counts as fitting the object form.
    return true;
}

std::optional<LegacyEntry> entry_filters_to_legacy(const EntryFilters& set) {
    if (!entry_filters_is_legacy(set)) return std::nullopt;
    LegacyEntry out;
    for (std::size_t i = 0; i < set.size(); ++i) {
        // The chain needs no branch for turtle and adx, since the check above has already refused
        // them. It has refused repeated kinds too, so no member is assigned twice.
        std::visit(
            [&](const auto& body) {
                using T = std::decay_t<decltype(body)>;
                if constexpr (std::is_same_v<T, RsiFilter>) out.rsi = body;
                else if constexpr (std::is_same_v<T, MacdFilter>) out.macd = body;
                else if constexpr (std::is_same_v<T, StochFilter>) out.stoch = body;
                else if constexpr (std::is_same_v<T, SmaFilter>) out.sma = body;
                else if constexpr (std::is_same_v<T, RocFilter>) out.roc = body;
                else if constexpr (std::is_same_v<T, AtrPctFilter>) out.atr_pct = body;
                else if constexpr (std::is_same_v<T, DumpFilter>) out.dump = body;
            },
            set[i].cond);
    }
    return out;
}

// The reverse of entry_filters_to_legacy. Insertion sorts by kind, so the calls may stand in any
// order, but a member without a call would be lost from the set.
EntryFilters entry_filters_from_legacy(const LegacyEntry& legacy) {
    EntryFilters set;
    put_legacy(set, legacy.rsi);
    put_legacy(set, legacy.macd);
    put_legacy(set, legacy.stoch);
    put_legacy(set, legacy.sma);
    put_legacy(set, legacy.roc);
    put_legacy(set, legacy.atr_pct);
    put_legacy(set, legacy.dump);
    return set;
}

// ---- readers

Result<EntryFilters, ReadError> entry_filters_from_value(const nlohmann::json& value) {
    return json::read_value<EntryFilters>(value);
}
Result<std::optional<EntryFilters>, ReadError> opt_entry_filters_from_value(
    const nlohmann::json& value) {
    return json::read_value<std::optional<EntryFilters>>(value);
}
Result<EntryFilters, ReadError> entry_filters_from_reader(std::string_view text) {
    return json::read_text<EntryFilters>(text);
}
Result<std::optional<EntryFilters>, ReadError> opt_entry_filters_from_reader(std::string_view text) {
    return json::read_text<std::optional<EntryFilters>>(text);
}
Result<EntryFilters, ReadError> entry_filters_from_content(const Content& content) {
    return json::read_content<EntryFilters>(content);
}
Result<std::optional<EntryFilters>, ReadError> opt_entry_filters_from_content(
    const Content& content) {
    return json::read_content<std::optional<EntryFilters>>(content);
}
Result<EntryFilter, ReadError> read_entry_filter_json(std::string_view text) {
    return json::read_text<EntryFilter>(text);
}
Result<EntryFilter, ReadError> read_entry_filter(const Content& content) {
    return json::read_content<EntryFilter>(content);
}
// Expects the members as the filter readers collect them, with "kind" among them and "tf" already
// taken out.
Result<FilterCond, ReadError> filter_cond_from_content(const ContentEntries& members) {
    return catching([&] { return kind_tag::cond_from_members<FilterCond>(members); });
}

// ---- writers

void serialize_entry_filter(const EntryFilter& filter, json::Writer& w) {
    w.begin_object();
    w.key("kind");
    w.string(cond_kind_name(filter.kind()));
    std::visit(
        [&](const auto& body) {
            json::RecordTable<std::decay_t<decltype(body)>>::write_members(w, body);
        },
        filter.cond);
    if (filter.tf) {
        w.key("tf");
        w.string(timeframe_name(*filter.tf));
    }
    w.end_object();
}

void serialize_entry_filters(const EntryFilters& set, json::Writer& w) {
    // The object form is preferred whenever the set fits it, so a list that was read may be
    // written back as an object. pass_list makes the same choice.
    if (auto legacy = entry_filters_to_legacy(set)) {
        w.begin_object();
        auto member = [&](std::string_view key, const auto& body) {
            // Absent kinds are left out, not written as null; the readers take both to mean the
            // same.
            if (!body) return;
            w.key(key);
            json::Codec<std::decay_t<decltype(*body)>>::write(w, *body);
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
    for (std::size_t i = 0; i < set.size(); ++i) {
        w.element();
        serialize_entry_filter(set[i], w);
    }
    w.end_array();
}

}  // namespace zorvan::records

namespace zorvan::records::json {

void Codec<EntryFilter>::read(TextReader& r, EntryFilter& out) {
    const int c = r.peek();
    if (c != '{') {
        // A negative peek is the end of the input, reported as such and not as a wrong type.
        if (c < 0) r.fail_eof_value();
        r.invalid_type(kFilterExpecting);
    }
    // Marked before the brace, because the general road below starts again from there.
    const TextReader::Mark start = r.mark();
    if (records::read_kind_first(r, out)) return;
    r.reset(start);
    r.begin_object();
    bool first = true;
    bool tf_seen = false;
    std::string_view key;
    ContentEntries members;
    // The abandoned quick attempt may have stored a timeframe before it gave up, so tf is cleared
    // again.
    out.tf.reset();
    while (r.next_key(first, key)) {
        if (key == "tf") {
            if (tf_seen) r.fail_here("duplicate field `tf`");
            tf_seen = true;
            r.colon();
            Codec<OptionalTimeframe>::read(r, out.tf);
            continue;
        }
        // The key is only a view, so it is copied before the reader moves on to the value.
        std::string k(key);
        r.colon();
        members.emplace_back(std::move(k), read_content(r));
    }
    r.close_object();
    // Decoded after the closing brace, once "kind" is sure to be among the members if given at
    // all. A failure without a position therefore points behind the object.
    out.cond = at_reader(r, [&] { return kind_tag::cond_from_members<FilterCond>(std::move(members)); });
}

template <class Tree>
void Codec<EntryFilter>::read_tree(const typename Tree::Node& n, EntryFilter& out) {
    if (Tree::kind(n) != NodeKind::Object) tree_invalid_type<Tree>(n, kFilterExpecting);
    bool tf_seen = false;
    ContentEntries members;
    out.tf.reset();
    Tree::for_each_entry(n, [&](std::string_view key, const auto& v) {
        if (key == "tf") {
            if (tf_seen) tree_fail("duplicate field `tf`");
            tf_seen = true;
            Codec<OptionalTimeframe>::template read_tree<Tree>(v, out.tf);
            return;
        }
        // Content nodes are kept as they are; nodes of parsed JSON are converted, so the members
        // share one type whatever the source.
        if constexpr (Tree::buffered) {
            members.emplace_back(std::string(key), v);
        } else {
            members.emplace_back(std::string(key), content_from_value(v));
        }
    });
    out.cond = kind_tag::cond_from_members<FilterCond>(std::move(members));
}

// The definition lives in this source file only, so these instantiations are what other files link
// to; a new tree type needs another.
template void Codec<EntryFilter>::read_tree<ValueTree>(const nlohmann::json&, EntryFilter&);
template void Codec<EntryFilter>::read_tree<ContentTree>(const Content&, EntryFilter&);

void Codec<EntryFilters>::read(TextReader& r, EntryFilters& out) {
    // List elements are inserted straight into `out`, so filters left from earlier use would
    // otherwise stay and take up slots.
    out = EntryFilters{};
    const int c = r.peek();
    if (c == '[') {
        r.begin_array();
        bool first = true;
        while (r.next_element(first)) {
            EntryFilter f;
            Codec<EntryFilter>::read(r, f);
            insert_or_fail(out, std::move(f), [&](std::string m) { r.fail_here(std::move(m)); });
        }
        r.close_array();
        return;
    }
    if (c == '{') {
        LegacyEntry legacy;
        std::array<bool, kLegacyKeys.size()> seen{};
        r.begin_object();
        bool first = true;
        std::string_view key;
        while (r.next_key(first, key)) {
            const int slot = legacy_slot(key);
            if (slot < 0) {
                r.colon();
                // Unlike the tree reader, which just returns, the text reader has to consume the
                // value of an unknown key to reach the next one.
                r.skip_value();
                continue;
            }
            if (seen[static_cast<std::size_t>(slot)]) {
                r.fail_here("duplicate field `" + std::string(key) + "`");
            }
            seen[static_cast<std::size_t>(slot)] = true;
            r.colon();
            // Picks the optional for this slot, whose type in turn selects the codec that reads
            // the value.
            with_legacy_member(legacy, slot, [&](auto& member) { read_legacy_value_text(r, member); });
        }
        r.close_object();
        out = entry_filters_from_legacy(legacy);
        return;
    }
    if (c < 0) r.fail_eof_value();
    r.invalid_type(kSetExpecting);
}

template <class Tree>
void Codec<EntryFilters>::read_tree(const typename Tree::Node& n, EntryFilters& out) {
    out = read_set_tree<Tree>(n);
}

template void Codec<EntryFilters>::read_tree<ValueTree>(const nlohmann::json&, EntryFilters&);
template void Codec<EntryFilters>::read_tree<ContentTree>(const Content&, EntryFilters&);

void PassThrough<EntryFilters, Codec<EntryFilters>>::run(TextReader& r, Writer& w, PassScratch& s) {
    // The single pass is meant for text that opens with a bracket. Where pass_list answers false,
    // the value is read again into a set and written from that.
    detail::one_pass_or_read_again<EntryFilters, Codec<EntryFilters>>(
        r, w, s, '[', [&] { return r.attempt_bounded([&] { return records::pass_list(r, w, s); }); });
}

}  // namespace zorvan::records::json
