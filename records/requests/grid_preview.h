#pragma once
// The order-grid preview: the instrument rules it computes with and the grid it answers.

#include <optional>
#include <string>
#include <vector>

namespace zorvan::records::requests {

// An instrument's trading rules at its current price, five fields (not the three-field lot
// rules of the sweep requests).
struct LotRules {
    double price = 0;
    double qty_step = 0;
    double price_tick = 0;
    double min_order_qty = 0;
    std::optional<double> min_notional;
};

// One grid add.
struct GridLevel {
    double drawdown_pct = 0;
    double cost = 0;
    std::optional<double> price;
    std::optional<double> qty;
    bool placeable = true;
};

struct GridPreview {
    double base_cost = 0;
    std::optional<double> base_qty;
    bool base_placeable = true;
    std::vector<GridLevel> levels;
    double total = 0;
    double reserve = 0;
    double effective = 0;
};

// Compact JSON, members in declared order; every number that is not finite as null.
std::string write_grid_preview(const GridPreview& preview);

}  // namespace zorvan::records::requests
