// The sweep count at its enumeration limit and the heaviest entry walk the slot and range
// limits allow, each beside a naive enumeration of a small case.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/entry_walk.h"
#include "engine/grid_filter.h"
#include "engine/sweep.h"

namespace {

using namespace zorvan;
using records::EntryAxes;
using records::FilterAxes;
using records::ParamRange;

// Fills the axes that every sweep case here shares and leaves the grid axes to the caller. Ranges
// read as first, last, step with both ends included, so the fixed axes hold 1, 21, 6 and 5 values,
// and each grid stands for 630 combinations of the sweep.
records::ZorvanAxes grid_axes(ParamRange orders, ParamRange coverage, ParamRange coef) {
    records::ZorvanAxes a;
    a.rsi_period = {14, 14, 1};
    a.rsi_entry = {20, 40, 1};
    a.tp_pct = {0.5, 3, 0.5};
    a.multiplier_pct = {0, 100, 25};
    a.orders = orders;
    a.coverage_pct = coverage;
    a.log_coef = coef;
    return a;
}

// 20 orders values x 1000 coverages x 100 coefficients = 2,000,000 grids.
const records::ZorvanAxes kLimitAxes = grid_axes({2, 21, 1}, {1, 100.9, 0.1}, {1, 1.99, 0.01});
// 4 x 10 x 5 = 200 grids.
const records::ZorvanAxes kSmallAxes = grid_axes({2, 5, 1}, {5, 50, 5}, {1, 2, 0.25});
constexpr double kMinGap = 0.5;

void BM_SweepCount_GridLimit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(engine::count_sweep_combinations(kLimitAxes, kMinGap));
    // Counted once more outside the timed loop, so reporting the kept total adds nothing to the
    // measured time.
    const auto c = engine::count_sweep_combinations(kLimitAxes, kMinGap);
    state.counters["kept"] = static_cast<double>(c.kept);
}
BENCHMARK(BM_SweepCount_GridLimit)->Unit(benchmark::kMillisecond);

// Keeps the size of the limit case under the other grid shape: log_coef shrinks to one value while
// power_coef takes 100 (0.5 to 1.49 by 0.01), so 20 x 1000 x 100 is still 2,000,000 grids.
records::ZorvanAxes power_limit_axes() {
    records::ZorvanAxes a = grid_axes({2, 21, 1}, {1, 100.9, 0.1}, {1, 1, 1});
    a.grid_shape = records::GridShape::Power;
    a.power_coef = {0.5, 1.49, 0.01};
    return a;
}

void BM_SweepCount_GridLimit_Power(benchmark::State& state) {
    const records::ZorvanAxes a = power_limit_axes();
    for (auto _ : state) benchmark::DoNotOptimize(engine::count_sweep_combinations(a, kMinGap));
}
BENCHMARK(BM_SweepCount_GridLimit_Power)->Unit(benchmark::kMillisecond);

// Walks only the three grid axes of the limit case, without the 630 combinations of the other
// axes, so its count is of grids and not of sweep combinations.
void BM_GridFilter_GridLimit_NaiveWalk(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::count_kept_grids_naive(
            kLimitAxes.orders, kLimitAxes.coverage_pct, kLimitAxes.log_coef,
            engine::GridShape::offset, kMinGap));
    }
}
// A fixed count of three keeps the library from choosing its own number of passes for this walk.
BENCHMARK(BM_GridFilter_GridLimit_NaiveWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SweepCount_Small(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(engine::count_sweep_combinations(kSmallAxes, kMinGap));
}
BENCHMARK(BM_SweepCount_Small)->Unit(benchmark::kMicrosecond);

// Every combination of the whole sweep, one by one, each grid walked in full.
void BM_SweepCount_Small_NaiveEnumeration(benchmark::State& state) {
    const auto& a = kSmallAxes;
    // Copies a range into a plain vector. The loops below call it in their headers, so an inner
    // axis is expanded again on each pass of the loops around it, and that work is part of the
    // measured time.
    auto values = [](const ParamRange& r) {
        const auto v = engine::param_range_values(r);
        std::vector<double> out;
        for (std::uint64_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
        return out;
    };
    for (auto _ : state) {
        std::uint64_t total = 0, kept = 0;
        // The four outer axes never reach the grid check; they only repeat it. With 200 grids and
        // 630 outer combinations, total ends at 126,000 per iteration.
        for (double p [[maybe_unused]] : values(a.rsi_period))
            for (double e [[maybe_unused]] : values(a.rsi_entry))
                for (double tp [[maybe_unused]] : values(a.tp_pct))
                    for (double m [[maybe_unused]] : values(a.multiplier_pct))
                        for (double o : values(a.orders))
                            for (double c : values(a.coverage_pct))
                                for (double q : values(a.log_coef)) {
                                    ++total;
                                    const auto d = engine::grid_level_depths(
                                        engine::grid_orders_from_value(o), c,
                                        engine::GridShape::offset, q);
                                    if (engine::grid_passes_min_gap(d, kMinGap)) ++kept;
                                }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_SweepCount_Small_NaiveEnumeration)->Unit(benchmark::kMicrosecond);

// tfs is a bit mask with one bit per timeframe; 0x03FF sets the lowest ten.
FilterAxes macd(ParamRange fast, ParamRange slow, ParamRange signal, ParamRange hist,
                std::uint16_t tfs) {
    return {records::MacdAxes{fast, slow, signal, hist}, tfs};
}

// Eight distinct macd conditions of one class, all ten timeframes, every range at the
// 10,000-point limit of the walk: 8 groups, 255 subsets, four value lists each.
EntryAxes worst_walk_set() {
    EntryAxes set;
    for (int i = 0; i < 8; ++i) {
        const double s = i;
        // Shifting the ends by i makes the conditions differ while their values still overlap
        // widely: fast runs 1 to 10000 for i = 0 and 8 to 10007 for i = 7. Both ends must move
        // together to stay at 10,000 points, as in the last range, which goes from 0.01 to 100 and
        // then from 0.08 to 100.07.
        set.insert(macd({1 + s, 10000 + s, 1}, {1, 10000, 1}, {1 + 2 * s, 10000 + 2 * s, 1},
                        {0.01 * (1 + s), 100 + 0.01 * s, 0.01}, 0x03FF));
    }
    return set;
}

void BM_EntryWalk_Worst(benchmark::State& state) {
    const EntryAxes set = worst_walk_set();
    for (auto _ : state) benchmark::DoNotOptimize(engine::count_entry_combinations(set));
}
BENCHMARK(BM_EntryWalk_Worst)->Unit(benchmark::kMillisecond);

// Four rsi conditions, two of them identical, on two and three timeframes.
EntryAxes small_walk_set() {
    EntryAxes set;
    // Mask 0x0011 is timeframes 0 and 4, 0x0051 adds timeframe 6, and 0x0001 is timeframe 0 alone.
    // The periods overlap at 15 and 16, so different conditions can land on the same setup and be
    // merged.
    set.insert({records::RsiAxes{{14, 16, 1}, {30, 32, 1}}, 0x0011});
    set.insert({records::RsiAxes{{14, 16, 1}, {30, 32, 1}}, 0x0011});
    set.insert({records::RsiAxes{{15, 17, 1}, {31, 33, 1}}, 0x0051});
    set.insert({records::RsiAxes{{14, 14, 1}, {29, 31, 1}}, 0x0001});
    return set;
}

void BM_EntryWalk_Small(benchmark::State& state) {
    const EntryAxes set = small_walk_set();
    for (auto _ : state) benchmark::DoNotOptimize(engine::count_entry_combinations(set));
}
BENCHMARK(BM_EntryWalk_Small)->Unit(benchmark::kMicrosecond);

// Every placement of every condition; outcomes (setup -> groups sharing it, merged level)
// collected in a set.
void BM_EntryWalk_Small_NaiveEnumeration(benchmark::State& state) {
    const EntryAxes set = small_walk_set();
    struct Placement {
        int tf;
        double period, level;
    };
    std::vector<std::vector<Placement>> per_cond;
    std::vector<int> group;
    for (std::size_t i = 0; i < set.size(); ++i) {
        // Throws if a condition is not an rsi one, so the set walked here must stay rsi only.
        const auto& r = std::get<records::RsiAxes>(set[i].cond);
        // A condition starts as its own group and takes the group of the first equal one before
        // it. For the small set this gives 0, 0, 2, 3, so swapping the two identical conditions
        // yields the same outcome.
        group.push_back(static_cast<int>(i));
        for (std::size_t j = 0; j < i; ++j) {
            if (set[j] == set[i]) {
                group.back() = group[j];
                break;
            }
        }
        std::vector<Placement> ps;
        const auto pv = engine::param_range_values(r.period);
        const auto lv = engine::param_range_values(r.entry);
        for (int tf = 0; tf < 10; ++tf) {
            if (!(set[i].tfs & (1u << tf))) continue;
            for (std::uint64_t a = 0; a < pv.size(); ++a)
                for (std::uint64_t b = 0; b < lv.size(); ++b) ps.push_back({tf, pv[a], lv[b]});
        }
        per_cond.push_back(ps);
    }
    for (auto _ : state) {
        std::set<std::vector<std::tuple<int, double, unsigned, double>>> outcomes;
        // One index per condition, all starting at the first placement. Each list must hold at
        // least one, because index 0 is read before any size is checked. The lists hold 18, 18, 27
        // and 3 placements, which makes 26,244 picks per iteration.
        std::vector<std::size_t> pick(per_cond.size(), 0);
        for (;;) {
            std::map<std::pair<int, double>, std::pair<unsigned, double>> merged;
            for (std::size_t c = 0; c < per_cond.size(); ++c) {
                const Placement& p = per_cond[c][pick[c]];
                // Conditions on the same timeframe and period share one entry. Condition 0 at
                // period 15, level 31 and condition 2 at period 15, level 33, both on timeframe 0,
                // leave mask 0b101 and level 31.
                auto [it, fresh] = merged.try_emplace({p.tf, p.period}, 0u, p.level);
                it->second.first |= 1u << group[c];
                if (!fresh) it->second.second = std::min(it->second.second, p.level);
            }
            std::vector<std::tuple<int, double, unsigned, double>> o;
            // The map is ordered by its key, so equal merges give equal vectors and the set can
            // drop repeats.
            for (auto& [k, v] : merged) o.emplace_back(k.first, k.second, v.first, v.second);
            outcomes.insert(std::move(o));
            // Advances like an odometer with the first condition turning fastest: a full index
            // returns to 0 and carries, so (17, 0, 0, 0) becomes (0, 1, 0, 0). A carry past the
            // last condition means every pick has been seen.
            std::size_t c = 0;
            while (c < pick.size() && ++pick[c] == per_cond[c].size()) pick[c++] = 0;
            if (c == pick.size()) break;
        }
        benchmark::DoNotOptimize(outcomes.size());
    }
}
BENCHMARK(BM_EntryWalk_Small_NaiveEnumeration)->Unit(benchmark::kMicrosecond);

}  // namespace
