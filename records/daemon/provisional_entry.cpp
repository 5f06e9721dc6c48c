/*
 * Keeps an entry filter value as a generic content tree instead of interpreting it. Reading checks
 * only that the outermost value is a list or an object, writing walks the tree back out, and
 * equality compares two trees node by node. Writing and comparing both recurse, one call deeper
 * for each level of nesting.
 */
#include "records/daemon/provisional_entry.h"

namespace zorvan::records::provisional {

namespace {
bool same(const json::Content& a, const json::Content& b) {
    // Both sides must hold the same alternative, or the std::get calls on b below would throw. It
    // also makes an unsigned 1 differ from a floating-point 1.0.
    if (a.v.index() != b.v.index()) return false;
    if (auto* x = std::get_if<json::ContentArray>(&a.v)) {
        const auto& y = std::get<json::ContentArray>(b.v);
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i])) return false;
        return true;
    }
    if (auto* x = std::get_if<json::ContentEntries>(&a.v)) {
        const auto& y = std::get<json::ContentEntries>(b.v);
        if (x->size() != y.size()) return false;
        // Entries are paired by position, so key order counts: {"a":1,"b":2} and {"b":2,"a":1} are
        // unequal.
        for (std::size_t i = 0; i < x->size(); ++i)
            if ((*x)[i].first != y[i].first || !same((*x)[i].second, y[i].second)) return false;
        return true;
    }
    switch (a.kind()) {
        case json::Content::Null: return true;
        case json::Content::Bool: return std::get<bool>(a.v) == std::get<bool>(b.v);
        case json::Content::U64: return std::get<std::uint64_t>(a.v) == std::get<std::uint64_t>(b.v);
        case json::Content::I64: return std::get<std::int64_t>(a.v) == std::get<std::int64_t>(b.v);
        // Ordinary double comparison: 0.0 equals -0.0, and a NaN would make a tree unequal even to
        // itself.
        case json::Content::F64: return std::get<double>(a.v) == std::get<double>(b.v);
        // Lists and objects have returned above, so only strings reach this case.
        default: return std::get<std::string>(a.v) == std::get<std::string>(b.v);
    }
}
}  // namespace

void write_content(json::Writer& w, const json::Content& c) {
    switch (c.kind()) {
        case json::Content::Null: w.null(); break;
        case json::Content::Bool: w.boolean(std::get<bool>(c.v)); break;
        case json::Content::U64: w.u64(std::get<std::uint64_t>(c.v)); break;
        case json::Content::I64: w.i64(std::get<std::int64_t>(c.v)); break;
        case json::Content::F64: w.f64(std::get<double>(c.v)); break;
        case json::Content::String: w.string(std::get<std::string>(c.v)); break;
        case json::Content::Array:
            w.begin_array();
            for (const auto& e : std::get<json::ContentArray>(c.v)) {
                w.element();
                write_content(w, e);
            }
            w.end_array();
            break;
        case json::Content::Object:
            w.begin_object();
            // Entries go out in stored order without sorting, which keeps the document's own key
            // order.
            for (const auto& [k, e] : std::get<json::ContentEntries>(c.v)) {
                w.key(k);
                write_content(w, e);
            }
            w.end_object();
            break;
    }
}

bool EntryFilters::operator==(const EntryFilters& o) const { return same(raw, o.raw); }

}  // namespace zorvan::records::provisional

namespace zorvan::records::json {

void Codec<provisional::EntryFilters>::read(TextReader& r, provisional::EntryFilters& out) {
    // Only looks at the next character, so read_content still finds the opening bracket. Scalars,
    // null included, fall through to the errors below.
    int c = r.peek();
    if (c == '[' || c == '{') {
        out.raw = read_content(r);
        return;
    }
    // A negative value means the text has ended, which is reported as such and not as a wrong
    // type.
    if (c < 0) r.fail_eof_value();
    r.invalid_type(provisional::kEntryFiltersExpecting);
}

void Codec<provisional::EntryFilters>::write(Writer& w, const provisional::EntryFilters& v) {
    provisional::write_content(w, v.raw);
}

}  // namespace zorvan::records::json
