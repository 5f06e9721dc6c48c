#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zorvan::engine {

// How the grid spreads its further orders between the entry price and the deepest level.
// The request records carry their own enumeration; callers map it onto this one.
enum class GridShape : std::uint8_t {
    offset = 0,  // steps form a geometric series with ratio `coef`
    power = 1,   // depth i is (i / n)^coef of the coverage
};

// The depths of the further orders of one grid, each a fraction of the entry price, nearest
// first. It is a lazy sequence: an `orders` of four billion costs nothing until it is walked,
// and walking it keeps only the running sum. The values are produced by exactly the same
// floating-point steps every time, so the sweep count and the grid preview agree bit for bit.
class GridDepths {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using pointer = const double*;
        using reference = double;

        iterator() = default;
        double operator*() const { return value_; }
        iterator& operator++() {
            ++index_;
            if (index_ < owner_->count_) value_ = owner_->next(index_, value_);
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return index_ >= owner_->count_; }

    private:
        friend class GridDepths;
        iterator(const GridDepths* owner, std::uint64_t index, double value)
            : owner_(owner), index_(index), value_(value) {}
        const GridDepths* owner_ = nullptr;
        std::uint64_t index_ = 0;  // 0-based position of the depth in value_
        double value_ = 0.0;
    };

    // Number of depths: orders - 1, or 0 when the grid has no further orders.
    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    iterator begin() const;
    std::default_sentinel_t end() const { return {}; }

private:
    enum class Mode : std::uint8_t { empty, equal_steps, geometric, power };
    friend GridDepths grid_level_depths(std::uint32_t, double, GridShape, double);
    friend GridDepths power_depths(double, std::uint32_t, double);

    // Depth at 0-based position `index`, given the depth at index - 1 (ignored where unused).
    double next(std::uint64_t index, double previous) const;

    Mode mode_ = Mode::empty;
    std::uint64_t count_ = 0;
    double c_ = 0.0;       // coverage as a fraction
    double coef_ = 0.0;    // shape coefficient
    double step_ = 0.0;    // equal steps: the step; geometric: the first step
    double n_ = 0.0;       // number of depths as a double (power shape)
};

// The depths of the orders - 1 further orders of a grid whose deepest order lies coverage_pct
// percent from the entry price. Empty for fewer than two orders, a coverage that is not above
// 0 (NaN included), and for the power shape a coefficient that is not finite and positive.
GridDepths grid_level_depths(std::uint32_t orders, double coverage_pct, GridShape shape,
                             double coef);

// The power-shape depths c * (i / n)^coef for i = 1 .. n, without the coefficient check.
GridDepths power_depths(double c, std::uint32_t n, double coef);

// The cost of the first order such that it and orders - 1 further orders, each multiplier_pct
// percent larger than the one before, spend `budget`. Never more than the budget.
double grid_base_order_cost(double budget, std::uint32_t orders, double multiplier_pct);

}  // namespace zorvan::engine
