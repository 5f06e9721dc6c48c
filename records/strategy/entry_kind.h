#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan::records {

// The kind of an entry condition. The number is also the sort key of entry sets.
enum class CondKind : std::uint8_t { rsi, macd, stoch, sma, roc, atr_pct, dump, turtle, adx };

inline constexpr std::size_t kCondKindCount = 9;

// The "kind" tags, in kind order.
inline constexpr std::array<std::string_view, kCondKindCount> kCondKindNames = {
    "rsi", "macd", "stoch", "sma", "roc", "atr_pct", "dump", "turtle", "adx"};

constexpr std::string_view cond_kind_name(CondKind kind) {
    return kCondKindNames[static_cast<std::size_t>(kind)];
}

// Exact, case-sensitive match of a tag.
constexpr std::optional<CondKind> cond_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kCondKindCount; ++i) {
        if (kCondKindNames[i] == name) return static_cast<CondKind>(i);
    }
    return std::nullopt;
}

// An insert into an entry set whose eight slots are all taken.
struct EntryFiltersFull {
    static constexpr std::size_t capacity = 8;
    // "фильтров входа больше 8"
    std::string text() const { return "фильтров входа больше " + std::to_string(capacity); }
    static constexpr std::string_view debug_name() { return "EntryFiltersFull"; }
};

// Eight fixed slots of an entry set: filled from the first without gaps, ordered by kind,
// entries of one kind in the order they were put in. `Entry` must offer `CondKind kind() const`.
template <class Entry>
struct EntrySlots {
    static constexpr std::size_t capacity = EntryFiltersFull::capacity;
    std::array<std::optional<Entry>, capacity> slots{};

    // Number of filled slots, counted up to the first empty one.
    std::size_t size() const {
        std::size_t n = 0;
        while (n < capacity && slots[n].has_value()) ++n;
        return n;
    }
    bool empty() const { return !slots[0].has_value(); }
    const Entry& operator[](std::size_t i) const { return *slots[i]; }
    Entry& operator[](std::size_t i) { return *slots[i]; }

    // Puts `entry` after every entry of a lower or equal kind. False, and the set unchanged,
    // when all slots are taken.
    bool insert(Entry entry) {
        const std::size_t n = size();
        if (n == capacity) return false;
        std::size_t p = 0;
        while (p < n && slots[p]->kind() <= entry.kind()) ++p;
        for (std::size_t i = n; i > p; --i) slots[i] = std::move(slots[i - 1]);
        slots[p] = std::move(entry);
        return true;
    }

    bool operator==(const EntrySlots&) const = default;
};

}  // namespace zorvan::records
