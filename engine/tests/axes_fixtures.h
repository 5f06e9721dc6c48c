/*
 * Builds single entry conditions and sets of them from ranges, with defaults of one timeframe and
 * one-point secondary ranges so that a test spells out only what it varies.
 */
#pragma once
// Small builders for entry conditions used across the engine tests.

#include "records/strategy/entry_axes.h"

namespace zorvan::engine::testing {

using records::ParamRange;

// Timeframes are mask bits, here bits 0, 4 and 6, so several are joined with | and each one set
// doubles as a factor in the counts.
inline constexpr std::uint16_t kOwn = 1;
inline constexpr std::uint16_t kTf15 = 16;
inline constexpr std::uint16_t kTf60 = 64;

inline records::FilterAxes rsi(ParamRange entry, std::uint16_t tfs = kOwn,
                               ParamRange period = {14, 14, 1}) {
    return {records::RsiAxes{period, entry}, tfs};
}
inline records::FilterAxes sma(ParamRange period, std::uint16_t tfs = kOwn) {
    return {records::SmaAxes{period}, tfs};
}
inline records::FilterAxes dump(ParamRange drop, std::uint16_t tfs = kOwn) {
    return {records::DumpAxes{drop}, tfs};
}
inline records::FilterAxes atr(ParamRange period, ParamRange entry, bool above,
                               std::uint16_t tfs = kOwn) {
    return {records::AtrPctAxes{period, entry, above}, tfs};
}
// The level range comes first in the parameters but last in the condition.
inline records::FilterAxes macd(ParamRange hist, ParamRange fast = {12, 12, 1},
                                ParamRange slow = {26, 26, 1}, ParamRange signal = {9, 9, 1}) {
    return {records::MacdAxes{fast, slow, signal, hist}, kOwn};
}

inline records::EntryAxes entry_set(std::initializer_list<records::FilterAxes> conds) {
    records::EntryAxes set;
    for (const auto& c : conds) set.insert(c);
    return set;
}

}  // namespace zorvan::engine::testing
