#pragma once
// Candle intervals, the optional timeframe (none: the coin's own interval) and the 16-bit set of
// optional timeframes used by sweep axes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "records/json/json.h"

namespace zorvan::records {

enum class Timeframe : std::uint8_t { M1, M3, M5, M15, M30, M60, M120, M240, D };
inline constexpr std::size_t kTimeframeCount = 9;

constexpr std::array<std::string_view, 9> enum_names(Timeframe) {
    return {"1", "3", "5", "15", "30", "60", "120", "240", "D"};
}

// An optional timeframe kept in one byte: a Timeframe index, or 255 for the own interval.
inline constexpr std::uint8_t kOwnInterval = 255;
using OptionalTimeframe = std::optional<Timeframe>;
constexpr std::uint8_t timeframe_byte(OptionalTimeframe tf) {
    return tf ? static_cast<std::uint8_t>(*tf) : kOwnInterval;
}

// Exact, case-sensitive lookup of the nine names; anything else is none.
std::optional<Timeframe> timeframe_from_name(std::string_view name);
std::string_view timeframe_name(Timeframe tf);

using TimeframeMask = std::uint16_t;
// Bit 0 is the own interval; the timeframe with index i is bit i + 1.
constexpr TimeframeMask timeframe_bit(OptionalTimeframe tf) {
    return tf ? static_cast<TimeframeMask>(2u << static_cast<unsigned>(*tf)) : TimeframeMask{1};
}
inline constexpr TimeframeMask kOwnIntervalMask = 1;

// The members of a mask in fixed order: the own interval first, then by ascending index.
// A lazy range over the ten candidates; allocates nothing.
class TfsIter {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OptionalTimeframe;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = OptionalTimeframe;
        iterator() = default;
        iterator(TimeframeMask m, int i) : mask_(m), i_(i) { settle(); }
        OptionalTimeframe operator*() const {
            return i_ == 0 ? OptionalTimeframe{} : OptionalTimeframe{static_cast<Timeframe>(i_ - 1)};
        }
        iterator& operator++() {
            ++i_;
            settle();
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        void settle() {
            while (i_ < 10 && !(mask_ & (1u << i_))) ++i_;
        }
        TimeframeMask mask_ = 0;
        int i_ = 10;
    };
    explicit TfsIter(TimeframeMask m) : mask_(m) {}
    iterator begin() const { return iterator(mask_, 0); }
    iterator end() const { return iterator(mask_, 10); }

private:
    TimeframeMask mask_;
};
inline TfsIter tfs_iter(TimeframeMask m) { return TfsIter(m); }
// The same members as bytes (255 for the own interval).
std::vector<std::uint8_t> tfs_collect(TimeframeMask m);
// Number of members: the set bits among all 16.
int tfs_count(TimeframeMask m);

// The "tfs" member of an axes condition: a JSON array of null (the own interval) and timeframe
// names (either enumeration form); the mask is the OR of their bits. Use on a field with
// .with<TfsCodec>().or_default(kOwnIntervalMask).skip_if([](TimeframeMask m) { return m == 1; }).
struct TfsCodec {
    static void read(json::TextReader& r, TimeframeMask& out);
    template <class Tree>
    static void read_tree(const typename Tree::Node& n, TimeframeMask& out) {
        if (Tree::kind(n) != json::NodeKind::Array) json::tree_invalid_type<Tree>(n, "a sequence");
        TimeframeMask m = 0;
        Tree::for_each_element(n, [&](const auto& e) {
            OptionalTimeframe tf;
            json::Codec<OptionalTimeframe>::template read_tree<Tree>(e, tf);
            m |= timeframe_bit(tf);
        });
        out = m;
    }
    static void write(json::Writer& w, TimeframeMask m);
};

}  // namespace zorvan::records
