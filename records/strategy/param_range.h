#pragma once

#include <string_view>

#include "records/json/json.h"

namespace zorvan::records {

// One numeric sweep axis: the values min, min + step, min + 2 * step, ... up to max. Nothing
// about the three is checked when it is read; the engine decides what an odd range counts as.
// JSON: {"min", "max", "step"}, all three required, or [min, max, step].
struct ParamRange {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;

    // Plain double comparison: -0.0 equals 0.0 and a NaN equals nothing.
    bool operator==(const ParamRange&) const = default;

    static constexpr std::string_view json_name = "ParamRange";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("min", &ParamRange::min), field("max", &ParamRange::max),
                      field("step", &ParamRange::step));
    }
};

// The default of the optional axes: the single point 0.
inline constexpr ParamRange kSinglePointZero{0.0, 0.0, 1.0};

}  // namespace zorvan::records
