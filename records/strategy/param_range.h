#pragma once

namespace zorvan::records {

// One numeric sweep axis: the values min, min + step, min + 2 * step, ... up to max. Nothing
// about the three is checked when it is read; the engine decides what an odd range counts as.
struct ParamRange {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;

    // Plain double comparison: -0.0 equals 0.0 and a NaN equals nothing.
    bool operator==(const ParamRange&) const = default;
};

}  // namespace zorvan::records
