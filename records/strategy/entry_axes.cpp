#include "records/strategy/entry_axes.h"

#include <cassert>
#include <cstdlib>

namespace zorvan::records {

bool cond_axes_above(const CondAxes& axes) {
    if (const auto* a = std::get_if<AtrPctAxes>(&axes)) return a->above;
    if (const auto* a = std::get_if<AdxAxes>(&axes)) return a->above;
    return false;
}

Result<void, EntryFiltersFull> entry_axes_insert(EntryAxes& set, FilterAxes filter) {
    if (!set.insert(std::move(filter))) return Err{EntryFiltersFull{}};
    return {};
}

std::size_t entry_axes_len(const EntryAxes& set) { return set.size(); }

namespace {

template <class Axes>
void put_legacy(EntryAxes& set, const std::optional<Axes>& axes) {
    if (!axes) return;
    if (!set.insert(FilterAxes{CondAxes{*axes}, 1})) {
        // Seven kinds at most reach this point, so eight slots always hold them.
        assert(false && "оси, собранные в коде, вмещаются");
        std::abort();
    }
}

}  // namespace

EntryAxes entry_axes_from_legacy(const LegacyEntryAxes& legacy) {
    EntryAxes set;
    put_legacy(set, legacy.rsi);
    put_legacy(set, legacy.macd);
    put_legacy(set, legacy.stoch);
    put_legacy(set, legacy.sma);
    put_legacy(set, legacy.roc);
    put_legacy(set, legacy.atr_pct);
    put_legacy(set, legacy.dump);
    return set;
}

std::optional<LegacyEntryAxes> entry_axes_to_legacy(const EntryAxes& set) {
    LegacyEntryAxes out;
    bool seen[kCondKindCount] = {};
    const std::size_t n = set.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FilterAxes& f = set[i];
        const auto kind = static_cast<std::size_t>(f.kind());
        if (f.tfs != 1 || seen[kind]) return std::nullopt;
        seen[kind] = true;
        bool fits = true;
        std::visit(
            [&](const auto& axes) {
                using T = std::decay_t<decltype(axes)>;
                if constexpr (std::is_same_v<T, RsiAxes>) out.rsi = axes;
                else if constexpr (std::is_same_v<T, MacdAxes>) out.macd = axes;
                else if constexpr (std::is_same_v<T, StochAxes>) out.stoch = axes;
                else if constexpr (std::is_same_v<T, SmaAxes>) out.sma = axes;
                else if constexpr (std::is_same_v<T, RocAxes>) out.roc = axes;
                else if constexpr (std::is_same_v<T, AtrPctAxes>) {
                    if (axes.above) fits = false;
                    out.atr_pct = axes;
                } else if constexpr (std::is_same_v<T, DumpAxes>) out.dump = axes;
                else fits = false;  // turtle and adx have no member in the object form
            },
            f.cond);
        if (!fits) return std::nullopt;
    }
    return out;
}

}  // namespace zorvan::records
