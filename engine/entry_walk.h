#pragma once
// Counts the distinct entry setups of a sweep. Conditions of one kind that land on the same
// indicator setup (timeframe and non-level values) are one filter with the strictest level, so
// the plain product of the conditions' combinations overstates the sweep.

#include <cstdint>
#include <vector>

#include "engine/saturating.h"
#include "records/strategy/entry_axes.h"

namespace zorvan::engine {

// Distinct entry setups of the set: the product over the classes (kind, above) of their counts.
// An empty set is one setup (no filter). Saturates at the largest unsigned 64-bit value.
std::uint64_t count_entry_combinations(const records::EntryAxes& set);

// The running count times the count of the class (kind, above) of `set`.
std::uint64_t walk_class(std::uint64_t count, const records::EntryAxes& set,
                         records::CondKind kind, bool above);

// The conditions of the class, in slot order.
std::vector<const records::FilterAxes*> conds_of_class(const records::EntryAxes& set,
                                                       records::CondKind kind, bool above);

// Grouping equality: same kind, every range bound equal as a double, same `above`. The masks
// are compared by the caller.
bool cond_axes_eq(const records::CondAxes& a, const records::CondAxes& b);

// Exponent vectors of one polynomial variable per group, group g taking exponents 0 .. c_g,
// stored in mixed radix (group 0 has stride 1). A new table is 1 at the zero vector.
class RadixTable {
public:
    explicit RadixTable(const std::vector<unsigned>& radices);
    std::size_t size() const { return coef_.size(); }
    u128& operator[](std::size_t i) { return coef_[i]; }
    u128 operator[](std::size_t i) const { return coef_[i]; }
    // Exponent of group g at index i.
    unsigned digit(std::size_t i, std::size_t g) const;
    std::size_t stride(std::size_t g) const { return strides_[g]; }
    std::size_t groups() const { return radices_.size(); }
    // True when every exponent at index i is at least 1.
    bool all_positive(std::size_t i) const;

    // The truncated product: terms whose exponent of some group would pass c_g are dropped.
    RadixTable operator*(const RadixTable& other) const;

private:
    std::vector<unsigned> radices_;
    std::vector<std::size_t> strides_;
    std::vector<u128> coef_;
    std::vector<std::uint64_t> packed_;  // exponents, 8 bits per group
    std::uint64_t headroom_ = 0;         // 127 - c_g per group: a sum that passes c_g sets bit 7
};

RadixTable radix_table_new(const std::vector<unsigned>& radices);
RadixTable radix_table_add(const RadixTable& a, const RadixTable& b);  // the truncated product
std::vector<unsigned> radix_digits(const RadixTable& table, std::size_t index);

// The binomial coefficient (n choose k), built step by step with exact divisions; saturates.
u128 binomial_saturating(u128 n, unsigned k);

}  // namespace zorvan::engine
