/*
 * Separates an entry condition's "kind" from its other members, so the caller can pick the body
 * type first and then read the rest as that body. One pass over the members decodes the tag and
 * moves everything else to the output; failures leave through the json failure helpers.
 */
#include "records/strategy/kind_tag.h"

#include <string>

#include "records/json/enum.h"
#include "records/json/tree.h"

namespace zorvan::records {

namespace {

CondKind kind_from_tag(const json::Content& value) {
    using json::ContentTree;
    using json::NodeKind;
    switch (ContentTree::kind(value)) {
        case NodeKind::String: {
            const std::string_view name = ContentTree::get_string(value);
            if (auto kind = cond_kind_from_name(name)) return *kind;
            std::string m = "unknown variant `";
            m += name;
            m += "`, expected ";
            m += json::names_list(kCondKindNames.data(), kCondKindNames.size());
            json::tree_fail(std::move(m));
        }
        case NodeKind::U64: {
            const std::uint64_t n = ContentTree::get_u64(value);
            // The bound is checked before the cast because the kind later indexes a reader table:
            // 8 gives adx, 9 fails.
            if (n < kCondKindCount) return static_cast<CondKind>(n);
            json::tree_fail("invalid value: integer `" + std::to_string(n) +
                            "`, expected variant index 0 <= i < 9");
        }
        default:
            json::tree_invalid_type<ContentTree>(value, "variant identifier");
    }
}

}  // namespace

CondKind split_kind_tag(json::ContentEntries members, json::ContentEntries& rest) {
    rest.clear();
    rest.reserve(members.size());
    bool seen = false;
    // Placeholder only; without a "kind" member the check after the loop fails before it can be
    // returned.
    CondKind kind = CondKind::rsi;
    for (auto& [key, value] : members) {
        if (key == "kind") {
            // A repeated "kind" fails even when both values agree.
            if (seen) json::tree_fail("duplicate field `kind`");
            seen = true;
            kind = kind_from_tag(value);
            continue;
        }
        // Moving is fine because `members` is this function's own copy; after a failure `rest` may
        // hold only the members met so far.
        rest.emplace_back(std::move(key), std::move(value));
    }
    if (!seen) json::tree_fail("missing field `kind`");
    return kind;
}

}  // namespace zorvan::records
