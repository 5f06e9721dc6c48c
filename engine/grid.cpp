#include "engine/grid.h"

#include <cmath>

namespace zorvan::engine {

GridDepths::iterator GridDepths::begin() const {
    if (count_ == 0) return iterator(this, 0, 0.0);
    return iterator(this, 0, next(0, 0.0));
}

double GridDepths::next(std::uint64_t index, double previous) const {
    switch (mode_) {
        case Mode::equal_steps:
            // The first depth is the first step itself, not 0 + step: the sign of a zero
            // survives that way.
            return index == 0 ? step_ : previous + step_;
        case Mode::geometric: {
            // step i = coef^i * first, each power taken afresh (not by repeated multiplying)
            // so that every caller gets the same rounding.
            const double step = std::pow(coef_, static_cast<double>(index)) * step_;
            return index == 0 ? step : previous + step;
        }
        case Mode::power:
            return std::pow(static_cast<double>(index + 1) / n_, coef_) * c_;
        case Mode::empty:
            break;
    }
    return 0.0;
}

GridDepths grid_level_depths(std::uint32_t orders, double coverage_pct, GridShape shape,
                             double coef) {
    GridDepths out;
    const std::uint32_t n = orders == 0 ? 0 : orders - 1;
    if (n == 0 || !(coverage_pct > 0.0)) return out;
    const double c = coverage_pct / 100.0;
    if (shape == GridShape::power) {
        if (!std::isfinite(coef) || !(coef > 0.0)) return out;
        return power_depths(c, n, coef);
    }
    out.count_ = n;
    out.c_ = c;
    out.coef_ = coef;
    const double nd = static_cast<double>(n);
    if (std::fabs(coef - 1.0) < 1e-12) {
        out.mode_ = GridDepths::Mode::equal_steps;
        out.step_ = c / nd;
    } else {
        // The coefficient is deliberately not checked here: 0, negative and non-finite values
        // go through the formula unchanged.
        const double q = std::pow(coef, nd);
        out.mode_ = GridDepths::Mode::geometric;
        out.step_ = (c * (coef - 1.0)) / (q - 1.0);
    }
    return out;
}

GridDepths power_depths(double c, std::uint32_t n, double coef) {
    GridDepths out;
    if (n == 0) return out;
    out.mode_ = GridDepths::Mode::power;
    out.count_ = n;
    out.c_ = c;
    out.coef_ = coef;
    out.n_ = static_cast<double>(n);
    return out;
}

double grid_base_order_cost(double budget, std::uint32_t orders, double multiplier_pct) {
    const double n = orders == 0 ? 1.0 : static_cast<double>(orders);
    const double r = multiplier_pct / 100.0 + 1.0;
    const double m = r - 1.0;  // taken from r on purpose: the rounding of r is part of the result
    double sum = 0.0;
    if (std::fabs(m) < 1e-12) {
        sum = n;
    } else {
        sum = (std::pow(r, n) - 1.0) / m;  // a NaN m lands here too
    }
    // A NaN sum counts as 1, and so does any sum below 1 (multipliers at or below -100 %).
    const double divisor = sum >= 1.0 ? sum : 1.0;
    return budget / divisor;
}

}  // namespace zorvan::engine
