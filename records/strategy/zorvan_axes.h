#pragma once
// The sweep axes of the main strategy: the ranges a parameter sweep tries and the few settings
// fixed for the whole sweep.

#include <optional>
#include <string_view>

#include "records/enums.h"
#include "records/json/json.h"
#include "records/strategy/entry_axes.h"
#include "records/strategy/param_range.h"

namespace zorvan::records {

struct ZorvanAxes {
    ParamRange rsi_period;  // also the entry condition when `entry` is absent
    ParamRange rsi_entry;
    ParamRange tp_pct;      // swept with the fixed exit
    ParamRange orders;
    ParamRange coverage_pct;
    ParamRange multiplier_pct;
    ParamRange log_coef;    // swept with the offset grid shape
    GridShape grid_shape = GridShape::Offset;
    ParamRange power_coef = kSinglePointZero;  // swept with the power grid shape
    ExitMode exit_mode = ExitMode::Fixed;
    ParamRange trail_activation_pct = kSinglePointZero;
    ParamRange trail_distance_pct = kSinglePointZero;
    bool trail_linked = false;  // the trailing exit sweeps its activation alone
    ExitBase exit_base = ExitBase::Average;
    std::optional<EntryAxes> entry;

    bool operator==(const ZorvanAxes&) const = default;

    static constexpr std::string_view json_name = "ZorvanAxes";
    static constexpr auto json_fields() {
        using namespace json;
        using A = ZorvanAxes;
        return fields(field("rsi_period", &A::rsi_period), field("rsi_entry", &A::rsi_entry),
                      field("tp_pct", &A::tp_pct), field("orders", &A::orders),
                      field("coverage_pct", &A::coverage_pct),
                      field("multiplier_pct", &A::multiplier_pct),
                      field("log_coef", &A::log_coef),
                      field("grid_shape", &A::grid_shape).or_default(GridShape::Offset),
                      field("power_coef", &A::power_coef).or_default(kSinglePointZero),
                      field("exit_mode", &A::exit_mode).or_default(ExitMode::Fixed),
                      field("trail_activation_pct", &A::trail_activation_pct)
                          .or_default(kSinglePointZero),
                      field("trail_distance_pct", &A::trail_distance_pct)
                          .or_default(kSinglePointZero),
                      field("trail_linked", &A::trail_linked).or_default(false),
                      field("exit_base", &A::exit_base).or_default(ExitBase::Average),
                      // Absent and null are both none; none is left out when written.
                      field("entry", &A::entry).or_default().skip_if_none());
    }
};

// From a parsed JSON value (the `axes` argument and the sweep request's member).
inline Result<ZorvanAxes, json::ReadError> zorvan_axes_from_value(const nlohmann::json& value) {
    return json::read_value<ZorvanAxes>(value);
}

// The member "axes" of a sweep request body.
inline void json_field_zorvan_axes(json::Writer& w, const ZorvanAxes& axes) {
    w.key("axes");
    json::write(w, axes);
}

// The reply of the local sweep count.
struct ComboCount {
    std::uint64_t total = 0;
    std::uint64_t kept = 0;     // combinations whose grid passes the minimum-gap rule
    std::uint64_t dropped = 0;  // total - kept
    bool operator==(const ComboCount&) const = default;

    static constexpr std::string_view json_name = "ComboCount";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("total", &ComboCount::total), field("kept", &ComboCount::kept),
                      field("dropped", &ComboCount::dropped));
    }
};

}  // namespace zorvan::records
