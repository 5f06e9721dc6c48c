/*
 * Defines the json_fields tables that the records only declare; since each returns auto, a file
 * must include this before it uses one.
 */
#pragma once
// Field tables of the exchange rules, for the files whose records hold them.
#include "records/exchange_rules.h"
#include "records/json/json.h"

namespace zorvan::records {

constexpr auto MmrTier::json_fields() {
    using namespace json;
    return fields(field("up_to", &MmrTier::up_to), field("rate", &MmrTier::rate),
                  field("deduction", &MmrTier::deduction).or_default());
}

constexpr auto MmrTable::json_fields() {
    using namespace json;
    return fields(field("tiers", &MmrTable::tiers), field("close_fee", &MmrTable::close_fee).or_default());
}

constexpr auto LotRules::json_fields() {
    using namespace json;
    // A missing min_notional reads as none, and writing none omits the key instead of giving null.
    return fields(field("qty_step", &LotRules::qty_step), field("min_qty", &LotRules::min_qty),
                  field("min_notional", &LotRules::min_notional).or_default().skip_if_none());
}

}  // namespace zorvan::records
