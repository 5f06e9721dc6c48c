#pragma once
// The "kind" member of an entry condition object, shared by entry filters and entry axes.

#include "records/json/content.h"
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

}  // namespace zorvan::records
