#include "engine/grid_filter.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/sweep.h"

namespace zorvan::engine {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool gap_passes(double gap, double min_gap_pct) {
    const double gap_pct = std::isfinite(gap) ? gap * 100.0 : kInf;
    return gap_pct >= min_gap_pct;
}

enum class Verdict { kept, dropped, out_of_budget };

// Walks the depths exactly. `neg_inf_possible` says whether a later difference could still be
// -infinity (which makes the smallest gap non-finite and so keeps the grid); without that, the
// first failing difference decides. Once a depth is not finite every later difference is NaN
// (inf - inf, NaN - x), so the walk stops there.
Verdict walk_exact(const GridDepths& depths, double min_gap_pct, bool neg_inf_possible,
                   std::uint64_t& budget) {
    double prev = 0.0;
    double gap = kInf;
    for (auto it = depths.begin(); it != depths.end(); ++it) {
        if (budget == 0) return Verdict::out_of_budget;
        --budget;
        const double d = *it;
        const double diff = d - prev;
        prev = d;
        if (!std::isnan(diff)) {
            if (diff == -kInf) return Verdict::kept;
            if (diff < gap) gap = diff;
            if (!neg_inf_possible && !gap_passes(gap, min_gap_pct)) return Verdict::dropped;
        }
        if (!std::isfinite(d)) break;
    }
    return gap_passes(gap, min_gap_pct) ? Verdict::kept : Verdict::dropped;
}

// Thresholds with a relative margin far above every rounding involved: a gap above `hi` passes
// for certain, one below `lo` fails for certain.
struct Threshold {
    bool usable = false;
    double hi = 0.0;
    double lo = 0.0;
};

Threshold threshold_for(double min_gap_pct) {
    Threshold t;
    // Outside this band minGapPct / 100 loses precision (subnormal) or is meaningless.
    t.usable = std::isfinite(min_gap_pct) && min_gap_pct >= 1e-280 && min_gap_pct <= 1e300;
    t.hi = min_gap_pct / 100.0 * (1.0 + 1e-9);
    t.lo = min_gap_pct / 100.0 * (1.0 - 1e-9);
    return t;
}

// Coverages whose rounding errors stay proportional to their size.
bool coverage_in_bounds(double c) { return c >= 1e-290 && c <= 1e300; }

// What is fixed for one (orders, coefficient) pair across all coverages.
struct PairSetup {
    std::uint32_t orders = 0;
    std::uint64_t steps = 0;  // number of depths
    double coef = 0.0;
    bool equal_steps = false;
    double coef_minus_one = 0.0;  // offset: coef - 1
    double q_minus_one = 0.0;     // offset: coef^n - 1
    double q = 0.0;
    double last_power = 0.0;      // offset: coef^(n-1), the factor of the last step
    double power_min_gap = 0.0;   // power: smallest exact gap of a unit coverage
    double power_error = 0.0;     // power: error bound of a gap per unit coverage
    bool power_valid = false;
};

PairSetup pair_setup(std::uint32_t orders, double coef, GridShape shape) {
    PairSetup p;
    p.orders = orders;
    p.steps = orders == 0 ? 0 : orders - 1;
    p.coef = coef;
    if (p.steps == 0) return p;
    const double n = static_cast<double>(p.steps);
    if (shape == GridShape::offset) {
        p.equal_steps = std::fabs(coef - 1.0) < 1e-12;
        p.q = std::pow(coef, n);
        p.coef_minus_one = coef - 1.0;
        p.q_minus_one = p.q - 1.0;
        p.last_power = std::pow(coef, n - 1.0);
        return p;
    }
    p.power_valid = std::isfinite(coef) && coef > 0.0;
    if (!p.power_valid) return p;
    // Exact gaps c * ((i/n)^coef - ((i-1)/n)^coef) grow with i for coef >= 1 and shrink for
    // coef < 1, so the smallest is the first or the last one.
    p.power_min_gap = coef >= 1.0 ? std::pow(n, -coef)
                                  : -std::expm1(coef * std::log1p(-1.0 / n));
    // Each depth's power is off by at most (1 + coef) ulps of 1, the products and the
    // difference by a few more; doubled for margin.
    p.power_error = (coef + 4.0) * std::ldexp(1.0, -49);
    return p;
}

Verdict decide(const PairSetup& p, double coverage_pct, GridShape shape, double min_gap_pct,
               const Threshold& t, std::uint64_t& budget) {
    if (p.steps == 0 || !(coverage_pct > 0.0)) return Verdict::kept;  // no depths: gap +inf
    const double c = coverage_pct / 100.0;
    const bool quick = t.usable && coverage_in_bounds(c);
    bool neg_inf_possible = false;
    if (shape == GridShape::power) {
        if (!p.power_valid) return Verdict::kept;
        if (quick) {
            const double smallest = c * p.power_min_gap;
            const double err = c * p.power_error;
            if (smallest * (1.0 - 1e-12) - err >= t.hi) return Verdict::kept;
            if (smallest * (1.0 + 1e-12) + err <= t.lo) return Verdict::dropped;
        }
    } else if (p.equal_steps) {
        // Positive equal steps: depths rise, every gap is the step within one ulp of 4c.
        if (quick) {
            const double step = c / static_cast<double>(p.steps);
            const double err = c * std::ldexp(1.0, -50);
            if (step - err >= t.hi) return Verdict::kept;
            if (!gap_passes(step, min_gap_pct)) return Verdict::dropped;  // the first gap is exact
        }
    } else {
        const double first = (c * p.coef_minus_one) / p.q_minus_one;
        const bool rising_steps = p.coef > 1.0 && std::isfinite(p.coef) && std::isfinite(p.q);
        const bool falling_steps = p.coef > 0.0 && p.coef < 1.0;
        if (quick && (rising_steps || falling_steps) && std::isfinite(first) && first > 0.0) {
            // Positive monotone steps summing to c: every gap is its step within one ulp of
            // the deepest depth (below 4c); the smallest step is the first or the last.
            const double smallest = rising_steps ? first : p.last_power * first;
            const double err = c * std::ldexp(1.0, -50);
            if (smallest - err >= t.hi) return Verdict::kept;
            if (smallest + err <= t.lo) return Verdict::dropped;
        }
        // A -infinity difference needs a step or a running sum beyond the double range.
        const double bound = std::fabs(first) * std::max(1.0, std::fabs(p.last_power)) *
                             static_cast<double>(p.steps);
        neg_inf_possible = !(std::isnan(first) || first == 0.0 || bound < 1e307);
    }
    const GridDepths depths = grid_level_depths(p.orders, coverage_pct, shape, p.coef);
    return walk_exact(depths, min_gap_pct, neg_inf_possible, budget);
}

std::vector<double> materialise(const RangeValues& v) {
    std::vector<double> out(v.size());
    for (std::uint64_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
}

}  // namespace

bool grid_passes_min_gap(const GridDepths& depths, double min_gap_pct) {
    double prev = 0.0;
    double gap = kInf;
    for (double d : depths) {
        const double diff = d - prev;
        prev = d;
        if (!std::isnan(diff) && diff < gap) gap = diff;
    }
    return gap_passes(gap, min_gap_pct);
}

std::uint32_t grid_orders_from_value(double value) {
    const double n = std::round(value);
    if (!(n > 0.0)) return 0;
    if (n >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(n);
}

std::optional<std::uint64_t> count_kept_grids(const records::ParamRange& orders,
                                              const records::ParamRange& coverage_pct,
                                              const records::ParamRange& coef, GridShape shape,
                                              double min_gap_pct, std::uint64_t walk_budget) {
    const RangeValues orders_values = param_range_values(orders);
    const RangeValues coef_values = param_range_values(coef);
    const RangeValues coverage_values = param_range_values(coverage_pct);
    if (orders_values.empty() || coef_values.empty() || coverage_values.empty()) return 0;

    // Many axis values may stand for one and the same grid: orders values that round to one
    // whole number, offset coefficients inside the equal-step band (their depths do not depend
    // on the coefficient), values that the rounding of the range made equal. Each distinct grid
    // is decided once and counted as often as its values occur, so a long grid shared by
    // hundreds of values costs one walk of the budget, not hundreds.
    struct Run {
        double value;
        std::uint64_t count;
    };
    auto runs_of = [](const RangeValues& values, auto&& key, auto&& same) {
        std::vector<Run> runs;
        for (std::uint64_t i = 0; i < values.size(); ++i) {
            const double v = key(values[i]);
            if (!runs.empty() && same(runs.back().value, v)) ++runs.back().count;
            else runs.push_back({v, 1});
        }
        return runs;
    };
    auto identity = [](double v) { return v; };
    auto equal = [](double a, double b) { return a == b; };
    auto in_equal_step_band = [](double q) { return std::fabs(q - 1.0) < 1e-12; };
    const std::vector<Run> order_runs = runs_of(
        orders_values, [](double v) { return static_cast<double>(grid_orders_from_value(v)); },
        equal);
    const std::vector<Run> coef_runs = runs_of(coef_values, identity, [&](double a, double b) {
        return a == b || (shape == GridShape::offset && in_equal_step_band(a) && in_equal_step_band(b));
    });
    const std::vector<Run> coverage_runs = runs_of(coverage_values, identity, equal);

    const Threshold t = threshold_for(min_gap_pct);
    std::uint64_t budget = walk_budget;
    std::uint64_t kept = 0;
    // Order of the loops does not change a count; coverage innermost shares the pair setup.
    for (const Run& o : order_runs) {
        const auto n = static_cast<std::uint32_t>(o.value);
        for (const Run& q : coef_runs) {
            const PairSetup p = pair_setup(n, q.value, shape);
            for (const Run& c : coverage_runs) {
                switch (decide(p, c.value, shape, min_gap_pct, t, budget)) {
                    case Verdict::kept: kept += o.count * q.count * c.count; break;
                    case Verdict::dropped: break;
                    case Verdict::out_of_budget: return std::nullopt;
                }
            }
        }
    }
    return kept;
}

std::uint64_t count_kept_grids_naive(const records::ParamRange& orders,
                                     const records::ParamRange& coverage_pct,
                                     const records::ParamRange& coef, GridShape shape,
                                     double min_gap_pct) {
    const std::vector<double> os = materialise(param_range_values(orders));
    const std::vector<double> cs = materialise(param_range_values(coverage_pct));
    const std::vector<double> qs = materialise(param_range_values(coef));
    std::uint64_t kept = 0;
    for (double o : os) {
        for (double c : cs) {
            for (double q : qs) {
                const GridDepths d = grid_level_depths(grid_orders_from_value(o), c, shape, q);
                if (grid_passes_min_gap(d, min_gap_pct)) ++kept;
            }
        }
    }
    return kept;
}

}  // namespace zorvan::engine
