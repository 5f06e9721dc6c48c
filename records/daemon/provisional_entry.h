#pragma once
// Stand-in for the entry filter set of a coin configuration until the engine's set and its JSON
// forms are in the tree: the value is checked to be a list or a slot object, kept as it was read
// and written back unchanged. It does not fill slots, count filters or choose the written form.
#include <string_view>

#include "records/json/json.h"

namespace zorvan::records::provisional {

// Writes a kept value back in document order.
void write_content(json::Writer& w, const json::Content& c);

struct EntryFilters {
    json::Content raw;
    bool operator==(const EntryFilters& o) const;
};

inline constexpr std::string_view kEntryFiltersExpecting =
    "набор фильтров входа: объект слотов или список фильтров";

}  // namespace zorvan::records::provisional

namespace zorvan::records::json {
template <>
struct Codec<provisional::EntryFilters> {
    static void read(TextReader& r, provisional::EntryFilters& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, provisional::EntryFilters& out) {
        auto k = Tree::kind(n);
        if (k != NodeKind::Array && k != NodeKind::Object)
            tree_invalid_type<Tree>(n, provisional::kEntryFiltersExpecting);
        if constexpr (Tree::buffered) out.raw = n;
        else out.raw = content_from_value(n);
    }
    static void write(Writer& w, const provisional::EntryFilters& v);
};
}  // namespace zorvan::records::json
