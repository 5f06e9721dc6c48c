#pragma once
// The main strategy's parameters of one configuration: what a coin runs with and what each row
// of a sweep tried. Declared once here; a coin's configuration and a sweep row hold them as
// their base and place the groups of fields in their own member order.
#include <cstdint>
#include <optional>
#include <tuple>

#include "records/enums.h"
#include "records/json/json.h"
#include "records/strategy/entry_filters.h"

namespace zorvan::records {

struct ZorvanParams {
    std::uint32_t rsi_period = 0;  // 0 when the entry has no RSI filter
    double rsi_entry = 0;
    std::optional<EntryFilters> entry;
    double tp_pct = 0;
    std::uint32_t adx_period = 0;
    double adx_threshold = 0;
    ExitMode exit_mode = ExitMode::Fixed;
    double trail_activation_pct = 0;
    double trail_distance_pct = 0;
    ExitBase exit_base = ExitBase::Average;
    std::uint32_t orders = 0;
    double coverage_pct = 0;
    double multiplier_pct = 0;
    double log_coef = 0;
    GridShape grid_shape = GridShape::Offset;
    double power_coef = 0;

    bool operator==(const ZorvanParams&) const = default;

    // The groups of fields: entry, the stand-alone ADX gate, exit and grid. `entry` may be cut
    // off the array form and is left out when absent; the exit and grid choices have defaults.
    static constexpr auto entry_fields() {
        using namespace json;
        using P = ZorvanParams;
        return fields(field("rsi_period", &P::rsi_period), field("rsi_entry", &P::rsi_entry),
                      field("entry", &P::entry).or_default().skip_if_none(), field("tp_pct", &P::tp_pct));
    }
    static constexpr auto adx_fields() {
        using namespace json;
        using P = ZorvanParams;
        return fields(field("adx_period", &P::adx_period), field("adx_threshold", &P::adx_threshold));
    }
    static constexpr auto exit_fields() {
        using namespace json;
        using P = ZorvanParams;
        return fields(field("exit_mode", &P::exit_mode).or_default(ExitMode::Fixed),
                      field("trail_activation_pct", &P::trail_activation_pct).or_default(),
                      field("trail_distance_pct", &P::trail_distance_pct).or_default(),
                      field("exit_base", &P::exit_base).or_default(ExitBase::Average));
    }
    static constexpr auto grid_fields() {
        using namespace json;
        using P = ZorvanParams;
        return fields(field("orders", &P::orders), field("coverage_pct", &P::coverage_pct),
                      field("multiplier_pct", &P::multiplier_pct), field("log_coef", &P::log_coef),
                      field("grid_shape", &P::grid_shape).or_default(GridShape::Offset),
                      field("power_coef", &P::power_coef).or_default());
    }
};

}  // namespace zorvan::records
