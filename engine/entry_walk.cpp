#include "engine/entry_walk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <variant>

#include "engine/sweep.h"

namespace zorvan::engine {

using namespace zorvan::records;

namespace {

constexpr std::size_t kMaxGroups = EntryAxes::capacity;
constexpr std::size_t kSubsets = std::size_t{1} << kMaxGroups;
// Ranges longer than this take the plain product: their value lists are not built.
constexpr double kWalkRangeLimit = 10000.0;
// The ten timeframe candidates of a mask (the own interval and nine timeframes).
constexpr std::uint16_t kTimeframeBits = 0x03FF;

// How merged conditions combine their levels on one setup.
enum class Direction : std::uint8_t {
    lowest,   // the lowest level is the strictest
    highest,  // the highest level is the strictest
    none,     // the kind has no level
};

Direction direction_of(CondKind kind, bool above) {
    switch (kind) {
        case CondKind::rsi:
        case CondKind::stoch:
        case CondKind::roc:
            return Direction::lowest;
        case CondKind::macd:
        case CondKind::dump:
        case CondKind::turtle:
            return Direction::highest;
        case CondKind::sma:
            return Direction::none;
        case CondKind::atr_pct:
        case CondKind::adx:
            return above ? Direction::highest : Direction::lowest;
    }
    return Direction::none;
}

// The walk compares values in one total order in which every NaN is the same value, above all
// numbers. A range whose step is infinite holds one point whose value is NaN (0 * inf); with
// the plain comparisons that point would equal nothing, not even itself, and the merge of
// distinct values would never move past it.
bool value_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}
bool value_same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

struct WalkGroup {
    const FilterAxes* cond = nullptr;
    std::uint16_t tfs = 0;
    std::vector<std::vector<double>> values;  // one ascending list per range
    unsigned multiplicity = 1;
};

WalkGroup walk_group_new(const FilterAxes& cond) {
    WalkGroup g;
    g.cond = &cond;
    g.tfs = cond.tfs;
    for (const NamedRange& r : cond_axes_named_ranges(cond)) {
        const RangeValues vals = param_range_values(r.range);
        std::vector<double> list(vals.size());
        for (std::uint64_t i = 0; i < vals.size(); ++i) list[i] = vals[i];
        g.values.push_back(std::move(list));
    }
    return g;
}

// Walks the distinct values of one range over all groups in ascending order. For each value
// `visit(value, mask of groups holding it, per-group number of entries equal to it)`.
template <class Visit>
void merge_distinct(const std::vector<WalkGroup>& groups, std::size_t range, Visit&& visit) {
    const std::size_t m = groups.size();
    std::array<std::size_t, kMaxGroups> pos{};
    std::array<unsigned, kMaxGroups> mult{};
    for (;;) {
        bool any = false;
        double v = 0.0;
        for (std::size_t g = 0; g < m; ++g) {
            const auto& list = groups[g].values[range];
            if (pos[g] < list.size() && (!any || value_less(list[pos[g]], v))) {
                v = list[pos[g]];
                any = true;
            }
        }
        if (!any) return;
        unsigned mask = 0;
        for (std::size_t g = 0; g < m; ++g) {
            const auto& list = groups[g].values[range];
            mult[g] = 0;
            while (pos[g] < list.size() && value_same(list[pos[g]], v)) {
                ++pos[g];
                ++mult[g];
            }
            if (mult[g] != 0) mask |= 1u << g;
        }
        visit(v, mask, mult);
    }
}

// sup[S] = sum of h[M] over the masks M that contain S.
void superset_sums(std::vector<std::uint64_t>& h, std::size_t m) {
    for (std::size_t b = 0; b < m; ++b) {
        for (std::size_t s = 0; s < h.size(); ++s) {
            if (!(s & (std::size_t{1} << b))) h[s] += h[s | (std::size_t{1} << b)];
        }
    }
}

// sub[S] = sum of h[M] over the masks M contained in S.
void subset_sums(std::vector<std::uint64_t>& h, std::size_t m) {
    for (std::size_t b = 0; b < m; ++b) {
        for (std::size_t s = 0; s < h.size(); ++s) {
            if (s & (std::size_t{1} << b)) h[s] += h[s ^ (std::size_t{1} << b)];
        }
    }
}

// T[S]: the number of setups every group of S can produce, counted over the entries of the
// lowest group of S.
std::vector<u128> shared_setups(const std::vector<WalkGroup>& groups, std::size_t key_ranges) {
    const std::size_t m = groups.size();
    const std::size_t subsets = std::size_t{1} << m;
    std::vector<u128> t(subsets, 0);
    for (std::size_t s = 1; s < subsets; ++s) {
        std::uint16_t common = kTimeframeBits;
        for (std::size_t g = 0; g < m; ++g) {
            if (s & (std::size_t{1} << g)) common &= groups[g].tfs;
        }
        t[s] = static_cast<u128>(std::popcount(common));
    }
    for (std::size_t r = 0; r < key_ranges; ++r) {
        // Per lowest group f: the entries of f's list held by exactly the groups of a mask.
        std::vector<std::vector<std::uint64_t>> per_lowest(m, std::vector<std::uint64_t>(subsets));
        merge_distinct(groups, r, [&](double, unsigned mask, const auto& mult) {
            for (std::size_t f = 0; f < m; ++f) per_lowest[f][mask] += mult[f];
        });
        for (auto& h : per_lowest) superset_sums(h, m);
        for (std::size_t s = 1; s < subsets; ++s) {
            const auto f = static_cast<std::size_t>(std::countr_zero(s));
            t[s] = sat_mul(t[s], static_cast<u128>(per_lowest[f][s]));
        }
    }
    return t;
}

// E[S]: the setups that exactly the groups of S can produce, by inclusion and exclusion over
// the supersets of S; negative sums count as 0.
std::vector<u128> exclusive_setups(const std::vector<u128>& t, std::size_t m) {
    std::vector<i128> e(t.begin(), t.end());
    e[0] = 0;
    for (std::size_t b = 0; b < m; ++b) {
        for (std::size_t s = 0; s < e.size(); ++s) {
            if (!(s & (std::size_t{1} << b))) e[s] -= e[s | (std::size_t{1} << b)];
        }
    }
    std::vector<u128> out(e.size());
    for (std::size_t s = 0; s < e.size(); ++s) out[s] = e[s] < 0 ? 0 : static_cast<u128>(e[s]);
    return out;
}

// L[S]: the merged levels the groups of S can produce on one setup, each contributing at
// least one level of its own.
std::vector<u128> merged_levels(const std::vector<WalkGroup>& groups, std::size_t level_range,
                                Direction dir) {
    const std::size_t m = groups.size();
    const std::size_t subsets = std::size_t{1} << m;
    std::vector<u128> l(subsets, 0);
    if (dir == Direction::none) {
        std::fill(l.begin() + 1, l.end(), 1);
        return l;
    }
    struct Level {
        double value;
        unsigned mask;
    };
    std::vector<Level> levels;
    merge_distinct(groups, level_range,
                   [&](double v, unsigned mask, const auto&) { levels.push_back({v, mask}); });
    // For each group as the one that sets the bound, the distinct levels within the bound
    // counted by the set of groups that hold them.
    std::vector<std::vector<std::uint64_t>> within(m, std::vector<std::uint64_t>(subsets));
    for (std::size_t b = 0; b < m; ++b) {
        const auto& list = groups[b].values[level_range];
        const double bound = dir == Direction::lowest ? list.back() : list.front();
        for (const Level& lv : levels) {
            const bool inside = dir == Direction::lowest ? !value_less(bound, lv.value)
                                                         : !value_less(lv.value, bound);
            if (inside) ++within[b][lv.mask];
        }
        subset_sums(within[b], m);
    }
    const std::size_t full = subsets - 1;
    for (std::size_t s = 1; s < subsets; ++s) {
        std::size_t b = static_cast<std::size_t>(std::countr_zero(s));
        for (std::size_t g = b + 1; g < m; ++g) {
            if (!(s & (std::size_t{1} << g))) continue;
            const auto& lg = groups[g].values[level_range];
            const auto& lb = groups[b].values[level_range];
            if (dir == Direction::lowest ? value_less(lg.back(), lb.back())
                                         : value_less(lb.front(), lg.front())) {
                b = g;
            }
        }
        // Levels within the bound held by some group of S.
        l[s] = within[b][full] - within[b][full & ~s];
    }
    return l;
}

RadixTable zero_table(const std::vector<unsigned>& radices) {
    RadixTable t(radices);
    t[0] = 0;
    return t;
}

}  // namespace

RadixTable::RadixTable(const std::vector<unsigned>& radices) : radices_(radices) {
    std::size_t size = 1;
    for (unsigned r : radices_) {
        strides_.push_back(size);
        size *= r;
        headroom_ = headroom_ | (static_cast<std::uint64_t>(127 - (r - 1)) << (8 * (strides_.size() - 1)));
    }
    coef_.assign(size, 0);
    coef_[0] = 1;
    packed_.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t p = 0;
        for (std::size_t g = 0; g < radices_.size(); ++g) {
            p |= static_cast<std::uint64_t>(digit(i, g)) << (8 * g);
        }
        packed_[i] = p;
    }
}

unsigned RadixTable::digit(std::size_t i, std::size_t g) const {
    return static_cast<unsigned>((i / strides_[g]) % radices_[g]);
}

bool RadixTable::all_positive(std::size_t i) const {
    for (std::size_t g = 0; g < radices_.size(); ++g) {
        if (digit(i, g) == 0) return false;
    }
    return true;
}

RadixTable RadixTable::operator*(const RadixTable& other) const {
    RadixTable out = zero_table(radices_);
    std::vector<std::size_t> nonzero;
    for (std::size_t v = 0; v < other.coef_.size(); ++v) {
        if (other.coef_[v] != 0) nonzero.push_back(v);
    }
    constexpr std::uint64_t kOverflowBits = 0x8080808080808080ull;
    for (std::size_t u = 0; u < coef_.size(); ++u) {
        if (coef_[u] == 0) continue;
        for (std::size_t v : nonzero) {
            if ((packed_[u] + packed_[v] + headroom_) & kOverflowBits) continue;
            out.coef_[u + v] = sat_add(out.coef_[u + v], sat_mul(coef_[u], other.coef_[v]));
        }
    }
    return out;
}

RadixTable radix_table_new(const std::vector<unsigned>& radices) { return RadixTable(radices); }

RadixTable radix_table_add(const RadixTable& a, const RadixTable& b) { return a * b; }

std::vector<unsigned> radix_digits(const RadixTable& table, std::size_t index) {
    std::vector<unsigned> out;
    for (std::size_t g = 0; g < table.groups(); ++g) out.push_back(table.digit(index, g));
    return out;
}

namespace {

u128 gcd128(u128 a, u128 b) {
    while (b != 0) {
        const u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// One step of the binomial: from (n choose k) to (n choose k + 1), dividing before
// multiplying so that the divisions stay exact.
u128 binomial_step(u128 acc, u128 n, unsigned k) {
    const u128 k1 = static_cast<u128>(k) + 1;
    const u128 g = gcd128(acc, k1);
    return sat_mul(acc / g, (n - k) / (k1 / g));
}

}  // namespace

u128 binomial_saturating(u128 n, unsigned k) {
    u128 acc = 1;
    for (unsigned i = 0; i < k; ++i) acc = binomial_step(acc, n, i);
    return acc;
}

bool cond_axes_eq(const CondAxes& a, const CondAxes& b) { return a == b; }

std::vector<const FilterAxes*> conds_of_class(const EntryAxes& set, CondKind kind, bool above) {
    std::vector<const FilterAxes*> out;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const FilterAxes& f = set[i];
        if (f.kind() == kind && cond_axes_above(f.cond) == above) out.push_back(&f);
    }
    return out;
}

std::uint64_t walk_class(std::uint64_t count, const EntryAxes& set, CondKind kind, bool above) {
    const auto conds = conds_of_class(set, kind, above);
    if (conds.empty()) return count;

    std::uint64_t product = 1;
    bool long_range = false;
    for (const FilterAxes* c : conds) {
        product = sat_mul(product, cond_axes_combos(*c));
        for (const NamedRange& r : cond_axes_named_ranges(*c)) {
            if (param_range_valid(r.range) && param_range_last_index(r.range) >= kWalkRangeLimit) {
                long_range = true;
            }
        }
    }
    if (conds.size() == 1 || product == 0 || long_range) return sat_mul(count, product);

    std::vector<WalkGroup> groups;
    for (const FilterAxes* c : conds) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const WalkGroup& g) {
            return cond_axes_eq(g.cond->cond, c->cond) && g.tfs == c->tfs;
        });
        if (same != groups.end()) {
            ++same->multiplicity;
        } else {
            groups.push_back(walk_group_new(*c));
        }
    }
    const Direction dir = direction_of(kind, cond_axes_above(groups[0].cond->cond));
    const std::size_t m = groups.size();
    const std::size_t ranges = groups[0].values.size();
    const std::size_t key_ranges = dir == Direction::none ? ranges : ranges - 1;

    const std::vector<u128> t = shared_setups(groups, key_ranges);
    const std::vector<u128> e = exclusive_setups(t, m);
    const std::vector<u128> l = merged_levels(groups, ranges - 1, dir);

    std::vector<unsigned> radices;
    unsigned total_conditions = 0;
    for (const WalkGroup& g : groups) {
        radices.push_back(g.multiplicity + 1);
        total_conditions += g.multiplicity;
    }
    RadixTable result = radix_table_new(radices);
    const std::size_t subsets = std::size_t{1} << m;
    for (std::size_t s = 1; s < subsets; ++s) {
        if (e[s] == 0) continue;
        // F: one pair (W, level) of this setup class per non-empty W within S.
        RadixTable f = zero_table(radices);
        for (std::size_t w = s; w != 0; w = (w - 1) & s) {
            std::size_t index = 0;
            for (std::size_t g = 0; g < m; ++g) {
                if (w & (std::size_t{1} << g)) index += result.stride(g);
            }
            f[index] = l[w];
        }
        // A = sum over j of (E[S] choose j) F^j: j of the E[S] setups are taken.
        const u128 k_max = std::min<u128>(total_conditions, e[s]);
        RadixTable a = radix_table_new(radices);
        RadixTable power = radix_table_new(radices);
        u128 binom = 1;
        for (unsigned j = 1; j <= k_max; ++j) {
            power = power * f;
            binom = binomial_step(binom, e[s], j - 1);
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (power[i] != 0) a[i] = sat_add(a[i], sat_mul(binom, power[i]));
            }
        }
        result = result * a;
    }
    u128 class_count = 0;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result.all_positive(i)) class_count = sat_add(class_count, result[i]);
    }
    return sat_mul(count, to_u64_saturated(class_count));
}

std::uint64_t count_entry_combinations(const EntryAxes& set) {
    std::uint64_t count = 1;
    for (std::size_t k = 0; k < kCondKindCount; ++k) {
        for (bool above : {false, true}) {
            count = walk_class(count, set, static_cast<CondKind>(k), above);
        }
    }
    return count;
}

}  // namespace zorvan::engine
