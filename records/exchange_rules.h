#pragma once
// The exchange's rules a run is computed with: the maintenance-margin table and the order-size
// rules. The same records travel in the analysis job requests and come back in report summaries.
#include <optional>
#include <string_view>
#include <vector>

#include "records/json/codec_decl.h"

namespace zorvan::records {

// One tier of the maintenance-margin table.
struct MmrTier {
    std::optional<double> up_to;  // no upper bound when absent
    double rate = 0;
    double deduction = 0;

    static constexpr std::string_view json_name = "MmrTier";
    static constexpr auto json_fields();
    bool operator==(const MmrTier&) const = default;
};

struct MmrTable {
    std::vector<MmrTier> tiers;  // must be an array: null is refused
    double close_fee = 0;

    static constexpr std::string_view json_name = "MmrTable";
    static constexpr auto json_fields();
    bool operator==(const MmrTable&) const = default;
};

// The exchange's order-size rules in the sweep requests and report summaries (three fields; the
// grid preview's five-field rules are requests::LotRules).
struct LotRules {
    double qty_step = 0;
    double min_qty = 0;
    std::optional<double> min_notional;  // written only when present

    static constexpr std::string_view json_name = "LotRules";
    static constexpr auto json_fields();
    bool operator==(const LotRules&) const = default;
};

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::MmrTier)
ZORVAN_CODEC_DECLARE(zorvan::records::MmrTable)
ZORVAN_CODEC_DECLARE(zorvan::records::LotRules)
