#pragma once
// The sweep axes of the second strategy.

#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/enums.h"
#include "records/json/json.h"
#include "records/strategy/param_range.h"

namespace zorvan::records {

struct KestravelAxes {
    ParamRange sma_period;
    ParamRange band_pct;
    ParamRange stop_pct;
    std::vector<Sides> sides;
    std::vector<CandleType> candle_types;
    std::vector<LineType> line_types;
    std::vector<std::vector<TakeProfitStep>> target_sets;  // each a whole set of targets to try
    // The sweep's default is the second variant, unlike the coin parameters.
    FirstEntry first_entry = FirstEntry::AnySignal;

    static constexpr std::string_view json_name = "KestravelAxes";
    static constexpr auto json_fields() {
        using namespace json;
        using A = KestravelAxes;
        return fields(field("sma_period", &A::sma_period), field("band_pct", &A::band_pct),
                      field("stop_pct", &A::stop_pct), field("sides", &A::sides).or_default(),
                      field("candle_types", &A::candle_types).or_default(),
                      field("line_types", &A::line_types).or_default(),
                      field("target_sets", &A::target_sets).or_default(),
                      field("first_entry", &A::first_entry).or_default(FirstEntry::AnySignal));
    }
    bool operator==(const KestravelAxes&) const = default;
};

inline Result<KestravelAxes, json::ReadError> kestravel_axes_from_value(
    const nlohmann::json& value) {
    return json::read_value<KestravelAxes>(value);
}

// The member "axes" of the second strategy's sweep request body.
inline void json_field_kestravel_axes(json::Writer& w, const KestravelAxes& axes) {
    w.key("axes");
    json::write(w, axes);
}

}  // namespace zorvan::records
