/*
 * Checks count_entry_combinations from several sides: against counts worked by hand, against an
 * enumerator that builds each outcome and removes duplicates, and against closed formulas where
 * enumeration would be too large. The enumerator turns each condition into a list of placements,
 * walks their cartesian product, merges placements that share a setup and stores the result in a
 * set whose size is the answer. Separate tests cover NaN values, saturation, and the binomial and
 * truncated-polynomial helpers.
 */
#include "engine/entry_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/sweep.h"
#include "engine/tests/axes_fixtures.h"

namespace zorvan::engine {
namespace {

using namespace testing;
using records::CondKind;
using records::EntryAxes;
using records::FilterAxes;

// Brute force over every placement of every condition: each condition picks a timeframe and a
// value of every range. Conditions of one kind and `above` flag that land on the same setup
// (timeframe and non-level values) merge into one filter with the strictest level. An outcome
// is the map from setup to (groups sharing it, merged level); identical conditions form one
// group, so swapping them gives the same outcome. The count is the number of outcomes.
class BruteForce {
public:
    explicit BruteForce(const EntryAxes& set) {
        for (std::size_t i = 0; i < set.size(); ++i) add(set[i]);
    }

    std::uint64_t count() {
        std::set<Outcome> outcomes;
        std::vector<std::size_t> pick(conds_.size(), 0);
        // An empty set reaches the leaf at once and stores one empty outcome, so its count is 1.
        walk(0, pick, outcomes);
        return outcomes.size();
    }

private:
    struct Placement {
        std::vector<double> key;  // class, timeframe bit, non-level values
        double level = 0;
    };
    struct Cond {
        int group = 0;
        // Placements can merge only within one class, and all conditions of a class share this
        // value.
        int direction = 0;  // 0 lowest level wins, 1 highest, 2 no level
        std::vector<Placement> placements;
    };
    using Outcome = std::vector<std::tuple<std::vector<double>, unsigned, double>>;

    // Tells which level survives a merge. For atr_pct and adx it depends on the above flag: the
    // highest wins when it is set, the lowest otherwise. The kinds left to the default keep the
    // lowest.
    static int direction(const FilterAxes& f) {
        switch (f.kind()) {
            case CondKind::macd:
            case CondKind::dump:
            case CondKind::turtle:
                return 1;
            case CondKind::sma:
                return 2;
            case CondKind::atr_pct:
            case CondKind::adx:
                return records::cond_axes_above(f.cond) ? 1 : 0;
            default:
                return 0;
        }
    }

    void add(const FilterAxes& f) {
        Cond c;
        auto same = std::find(seen_.begin(), seen_.end(), f);
        // Taken before push_back, which may invalidate the iterator. For a condition not seen yet,
        // the distance to end() is the index it is about to get.
        c.group = static_cast<int>(same - seen_.begin());
        if (same == seen_.end()) seen_.push_back(f);
        c.direction = direction(f);
        // Doubling the kind leaves room for the above flag, so atr above and atr below never
        // produce equal keys and never merge.
        const double klass = static_cast<double>(f.kind()) * 2 + (records::cond_axes_above(f.cond) ? 1 : 0);
        std::vector<std::vector<double>> lists;
        for (const auto& r : cond_axes_named_ranges(f)) {
            const RangeValues v = param_range_values(r.range);
            std::vector<double> l;
            for (std::uint64_t i = 0; i < v.size(); ++i) l.push_back(v[i]);
            lists.push_back(l);
        }
        // The last range is the level and stays out of the key, so placements differing only in
        // level can merge. A sma has no level, so its period belongs to the key.
        const std::size_t key_ranges = c.direction == 2 ? lists.size() : lists.size() - 1;
        for (int bit = 0; bit < 10; ++bit) {
            if (!(f.tfs & (1u << bit))) continue;
            std::vector<std::size_t> idx(lists.size(), 0);
            // An empty range, or an empty mask in the loop above, leaves the condition without
            // placements and the total becomes 0. The check also keeps the code below from
            // indexing an empty list.
            bool any = std::all_of(lists.begin(), lists.end(), [](auto& l) { return !l.empty(); });
            while (any) {
                Placement p;
                p.key = {klass, static_cast<double>(bit)};
                for (std::size_t r = 0; r < key_ranges; ++r) p.key.push_back(lists[r][idx[r]]);
                p.level = c.direction == 2 ? 0 : lists.back()[idx.back()];
                c.placements.push_back(p);
                // Counts up like an odometer with the first range fastest: a digit that reaches
                // its list size returns to 0 and carries. Lists of sizes 2 and 3 give (0,0),
                // (1,0), (0,1) and so on, six placements, and a carry past the last list ends the
                // loop.
                std::size_t r = 0;
                while (r < lists.size() && ++idx[r] == lists[r].size()) idx[r++] = 0;
                any = r < lists.size();
            }
        }
        conds_.push_back(c);
    }

    // Fixes one placement per condition, depth first, with pick shared by all levels of the
    // recursion. A leaf is reached once every condition has a choice.
    void walk(std::size_t i, std::vector<std::size_t>& pick, std::set<Outcome>& outcomes) {
        if (i == conds_.size()) {
            std::map<std::vector<double>, std::pair<unsigned, double>> merged;
            for (std::size_t c = 0; c < conds_.size(); ++c) {
                const Placement& p = conds_[c].placements[pick[c]];
                // Starts with no groups and the level of the first placement on this setup, so the
                // lines below need to merge levels only for later arrivals.
                auto [it, fresh] = merged.try_emplace(p.key, 0u, p.level);
                // Identical conditions set the same bit, which makes swapping them invisible.
                // Different conditions set different bits, so which of them sits on which setup
                // still tells outcomes apart.
                it->second.first |= 1u << conds_[c].group;
                if (!fresh) {
                    double& lv = it->second.second;
                    // For two identical rsi conditions over 30 and 40, the picks (30,30), (30,40)
                    // and (40,30) all merge to 30 and only (40,40) gives 40, hence two outcomes.
                    // Conditions without a level always carry 0, so taking the maximum changes
                    // nothing.
                    lv = conds_[c].direction == 0 ? std::min(lv, p.level) : std::max(lv, p.level);
                }
            }
            Outcome o;
            // The map iterates in key order, so the same merged state gives the same vector
            // whatever the order of the conditions, and the set can drop duplicates.
            for (auto& [k, v] : merged) o.emplace_back(k, v.first, v.second);
            outcomes.insert(o);
            return;
        }
        for (pick[i] = 0; pick[i] < conds_[i].placements.size(); ++pick[i]) walk(i + 1, pick, outcomes);
    }

    std::vector<FilterAxes> seen_;
    std::vector<Cond> conds_;
};

struct WalkCase {
    const char* name;
    EntryAxes set;
    std::uint64_t expected;
};

// Two identical rsi over periods 14 and 21 and levels 30 and 40 give 8: on one period the levels
// merge, 2 periods times 2 levels, and on different periods both levels stay free, 2 times 2 with
// swaps counted once. In "ways counted apart" the masks differ, so own/15 and 15/own are two
// outcomes and all 2 * 3 placements count.
std::vector<WalkCase> worked_cases() {
    return {
        {"one rsi", entry_set({rsi({30, 40, 10})}), 2},
        {"two identical rsi merge", entry_set({rsi({30, 40, 10}), rsi({30, 40, 10})}), 2},
        {"two identical rsi, two periods",
         entry_set({rsi({30, 40, 10}, kOwn, {14, 21, 7}), rsi({30, 40, 10}, kOwn, {14, 21, 7})}), 8},
        {"three identical rsi",
         entry_set({rsi({20, 40, 10}), rsi({20, 40, 10}), rsi({20, 40, 10})}), 3},
        {"rsi own and own+15", entry_set({rsi({30, 40, 10}), rsi({30, 40, 10}, kOwn | kTf15)}), 6},
        {"ways counted apart",
         entry_set({rsi({30, 30, 1}, kOwn | kTf15), rsi({30, 30, 1}, kOwn | kTf15 | kTf60)}), 6},
        {"dump merges to the higher level", entry_set({dump({2, 3, 1}), dump({3, 4, 1})}), 2},
        {"macd merges to the higher level", entry_set({macd({0.1, 0.3, 0.1}), macd({0.2, 0.2, 1})}), 2},
        {"two identical sma", entry_set({sma({10, 20, 10}), sma({10, 20, 10})}), 3},
        {"overlapping sma", entry_set({sma({10, 20, 10}), sma({20, 30, 10})}), 4},
        {"atr above and below are separate classes",
         entry_set({atr({14, 14, 1}, {1, 2, 1}, false), atr({14, 14, 1}, {1, 2, 1}, true)}), 4},
        {"empty mask", entry_set({rsi({30, 40, 10}), rsi({30, 40, 10}, 0)}), 0},
        {"invalid range", entry_set({rsi({30, 40, 10}), dump({3, 2, 1})}), 0},
        {"empty set", EntryAxes{}, 1},
    };
}

TEST(CountEntryCombinations, WorkedCounts) {
    for (const WalkCase& c : worked_cases()) {
        EXPECT_EQ(count_entry_combinations(c.set), c.expected) << c.name;
    }
}

// Puts the enumerator on the hand-worked table, which ties it to known numbers before the random
// test relies on it as the reference.
TEST(CountEntryCombinations, AgreesWithBruteForceOnWorkedCases) {
    for (const WalkCase& c : worked_cases()) {
        EXPECT_EQ(count_entry_combinations(c.set), BruteForce(c.set).count()) << c.name;
    }
}

TEST(CountEntryCombinations, AgreesWithBruteForceOnRandomSmallSets) {
    // The fixed seed repeats the same rounds on a given standard library, so a reported round
    // number can be run again.
    std::mt19937 rng(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One to three points starting at most 2 above the base, so ranges of the same kind overlap
    // often and merging is exercised. Base 30 stays within 30 .. 34.
    auto small_range = [&](double base) {
        const double lo = base + pick(0, 2);
        return ParamRange{lo, lo + pick(0, 2), 1};
    };
    auto mask = [&]() {
        const std::uint16_t choices[] = {kOwn, kOwn, kTf15, kOwn | kTf15, kOwn | kTf60, kTf15 | kTf60};
        return choices[pick(0, 5)];
    };
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        EntryAxes set;
        const int n = pick(2, 4);
        for (int i = 0; i < n; ++i) {
            switch (pick(0, 3)) {
                case 0: set.insert(rsi(small_range(30), mask(), small_range(14))); break;
                case 1: set.insert(sma(small_range(10), mask())); break;
                case 2: set.insert(dump(small_range(2), mask())); break;
                default: set.insert(atr(small_range(14), small_range(1), pick(0, 1) == 1, mask())); break;
            }
            // Identical copies make the multiplicity paths run.
            if (pick(0, 3) == 0 && set.size() < 8) set.insert(set[set.size() - 1]);
        }
        // This product is the number of leaves the enumerator visits. At most eight conditions of
        // at most 18 placements each keep it far below 2^64.
        std::uint64_t assignments = 1;
        for (std::size_t i = 0; i < set.size(); ++i) assignments *= cond_axes_combos(set[i]);
        if (assignments > 30000) continue;
        ASSERT_EQ(count_entry_combinations(set), BruteForce(set).count()) << "round " << round;
        ++compared;
    }
    // Guards against the size limit above silently skipping most rounds and leaving the test with
    // little to compare.
    EXPECT_GT(compared, 200);
}

TEST(CountEntryCombinations, WalksUpToTenThousandPointsThenFallsBack) {
    const std::uint64_t n = 10000;
    const auto walked = entry_set({rsi({30, 30, 1}, kOwn, {1, 10000, 1}), rsi({30, 30, 1}, kOwn, {1, 10000, 1})});
    // Each period is a separate setup with one level. Two identical conditions either share a
    // period, n ways, or take an unordered pair of different ones, n(n - 1)/2, together 50005000
    // for 10000 periods.
    EXPECT_EQ(count_entry_combinations(walked), n + n * (n - 1) / 2);
    const std::uint64_t n1 = 10001;
    const auto fallback = entry_set({rsi({30, 30, 1}, kOwn, {1, 10001, 1}), rsi({30, 30, 1}, kOwn, {1, 10001, 1})});
    // One point more and the expected value is the plain product 10001 * 10001, where swapped and
    // merged placements are no longer folded together.
    EXPECT_EQ(count_entry_combinations(fallback), n1 * n1);
}

// A range with an infinite step holds one point whose value is NaN. The walk counts it as one
// value, the same as any other one-point range, and must end: a NaN that equals nothing once
// kept the merge of distinct values from moving on.
TEST(CountEntryCombinations, InfiniteStepCountsAsOnePoint) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        EntryAxes with_inf;
        EntryAxes with_one;
    };
    const std::vector<Case> cases = {
        {"identical level", entry_set({rsi({30, 30, inf}), rsi({30, 30, inf})}),
         entry_set({rsi({30, 30, 1}), rsi({30, 30, 1})})},
        {"masks differ", entry_set({rsi({30, 30, inf}, kOwn), rsi({30, 30, inf}, kOwn | kTf15)}),
         entry_set({rsi({30, 30, 1}, kOwn), rsi({30, 30, 1}, kOwn | kTf15)})},
        {"key range", entry_set({rsi({30, 40, 10}, kOwn, {14, 14, inf}), rsi({30, 40, 10}, kOwn | kTf15, {14, 14, inf})}),
         entry_set({rsi({30, 40, 10}, kOwn, {14, 14, 1}), rsi({30, 40, 10}, kOwn | kTf15, {14, 14, 1})})},
        // The NaN level stands above every number, like a level above the other list.
        {"against a finite level", entry_set({dump({2, 2, inf}), dump({2, 3, 1}, kOwn | kTf15)}),
         entry_set({dump({9, 9, 1}), dump({2, 3, 1}, kOwn | kTf15)})},
        {"no level", entry_set({sma({10, 10, inf}), sma({10, 10, inf}, kOwn | kTf15)}),
         entry_set({sma({10, 10, 1}), sma({10, 10, 1}, kOwn | kTf15)})},
    };
    for (const Case& c : cases) {
        // Runs on its own thread so that the test can time out while the count is still busy.
        auto counted = std::async(std::launch::async, [&] { return count_entry_combinations(c.with_inf); });
        if (counted.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the count does not end";
            // Returning normally would not help: the destructor of a future from std::async waits
            // for its task. The failure is reported first because nothing after this call runs.
            std::_Exit(1);  // the walk cannot be stopped; leave rather than spin a core
        }
        EXPECT_EQ(counted.get(), count_entry_combinations(c.with_one)) << c.name;
    }
    // Pins the number itself, since the loop above only shows that both kinds of range agree.
    EXPECT_EQ(count_entry_combinations(entry_set({rsi({30, 30, inf}), rsi({30, 30, inf})})), 1u);
}

TEST(CountEntryCombinations, SaturatesInsteadOfWrapping) {
    // Eight distinct macd conditions over long ranges: the class count passes 2^64 and even
    // the binomials pass 2^128 along the way.
    EntryAxes set;
    // Only the upper bound of the fast range varies, which keeps the eight conditions distinct.
    // Each has about 10^16 placements, so the true count is far past 2^64.
    for (int i = 0; i < 8; ++i) {
        set.insert(macd({0, 9999, 1}, {1, 10000.0 - i, 1}, {1, 10000, 1}, {1, 10000, 1}));
    }
    EXPECT_EQ(count_entry_combinations(set), std::numeric_limits<std::uint64_t>::max());
    // Across classes the running product saturates too.
    const auto two_classes = entry_set({macd({0, 1e6, 1}, {0, 1e6, 1}, {0, 1e6, 1}, {0, 1e6, 1}),
                                       rsi({0, 1e6, 1}, kOwn, {0, 1e6, 1})});
    // The macd class alone has about 10^24 combinations, so multiplying by the 10^12 of the rsi
    // class must leave the maximum in place.
    EXPECT_EQ(count_entry_combinations(two_classes), std::numeric_limits<std::uint64_t>::max());
}

TEST(BinomialSaturating, ExactBelowSaturation) {
    EXPECT_EQ(binomial_saturating(10, 3), static_cast<u128>(120));
    EXPECT_EQ(binomial_saturating(10000, 2), static_cast<u128>(49995000));
    EXPECT_EQ(binomial_saturating(5, 0), static_cast<u128>(1));
    // (10^13 choose 8) ~ 2.5e99 saturates.
    EXPECT_EQ(binomial_saturating(static_cast<u128>(10000000000000ull), 8), kU128Max);
}

TEST(RadixTable, TruncatedProductDropsTermsPastTheMultiplicity) {
    // One group of multiplicity 2: (1 + x)^2 truncated at x^2, then times (1 + x) drops x^3.
    RadixTable a = radix_table_new({3});
    // Only the x coefficient is set; the constant term 1 has to come from radix_table_new, as the
    // expected squares show.
    a[1] = 1;
    // Expected to return the coefficients 1, 2, 1 of the truncated product, not the entry-by-entry
    // sum, which would be 2, 2, 0.
    const RadixTable sq = radix_table_add(a, a);
    EXPECT_EQ(sq[0], static_cast<u128>(1));
    EXPECT_EQ(sq[1], static_cast<u128>(2));
    EXPECT_EQ(sq[2], static_cast<u128>(1));
    const RadixTable cube = sq * a;
    EXPECT_EQ(cube[2], static_cast<u128>(3));  // x^2 terms only; x^3 is gone
    // Two groups: index = e0 + 2 * e1.
    RadixTable b = radix_table_new({2, 2});
    EXPECT_EQ(radix_digits(b, 3), (std::vector<unsigned>{1, 1}));
    b[1] = 5;
    const RadixTable bb = b * b;
    EXPECT_EQ(bb[1], static_cast<u128>(10));
    // Squaring 1 + 5x also yields 25x^2, past the first group's limit of one. Adding the indexes 1
    // + 1 would land on 2, which means one item of the second group, so the term must vanish
    // rather than carry over.
    EXPECT_EQ(bb[2], static_cast<u128>(0));
}

}  // namespace
}  // namespace zorvan::engine
