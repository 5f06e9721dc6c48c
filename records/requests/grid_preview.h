#pragma once
// The order-grid preview: the instrument rules it computes with and the grid it answers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/json.h"

namespace zorvan::records::requests {

// An instrument's trading rules at its current price, five fields (not the three-field lot
// rules of the sweep requests). Read only.
struct LotRules {
    double price = 0;
    double qty_step = 0;
    double price_tick = 0;
    double min_order_qty = 0;
    std::optional<double> min_notional;

    static constexpr std::string_view json_name = "LotRules";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("price", &LotRules::price), field("qty_step", &LotRules::qty_step),
                      field("price_tick", &LotRules::price_tick), field("min_order_qty", &LotRules::min_order_qty),
                      field("min_notional", &LotRules::min_notional));
    }
    bool operator==(const LotRules&) const = default;
};

// One grid add.
struct GridLevel {
    double drawdown_pct = 0;
    double cost = 0;
    std::optional<double> price;
    std::optional<double> qty;
    bool placeable = true;

    static constexpr std::string_view json_name = "GridLevel";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("drawdown_pct", &GridLevel::drawdown_pct), field("cost", &GridLevel::cost),
                      field("price", &GridLevel::price), field("qty", &GridLevel::qty),
                      field("placeable", &GridLevel::placeable));
    }
};

struct GridPreview {
    double base_cost = 0;
    std::optional<double> base_qty;
    bool base_placeable = true;
    std::vector<GridLevel> levels;
    double total = 0;
    double reserve = 0;
    double effective = 0;

    static constexpr std::string_view json_name = "GridPreview";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("base_cost", &GridPreview::base_cost), field("base_qty", &GridPreview::base_qty),
                      field("base_placeable", &GridPreview::base_placeable), field("levels", &GridPreview::levels),
                      field("total", &GridPreview::total), field("reserve", &GridPreview::reserve),
                      field("effective", &GridPreview::effective));
    }
};

// Compact JSON, members in declared order; every number that is not finite as null.
std::string write_grid_preview(const GridPreview& preview);

}  // namespace zorvan::records::requests
