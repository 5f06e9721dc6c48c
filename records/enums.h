/*
 * Pairs byte-sized enumerations with the text each member has in JSON. For every enumeration an
 * enum_names overload returns an array whose position is the member's number; the argument's value
 * is ignored and only its type picks the overload. Members and names must therefore be kept in the
 * same order. A name too many fails to compile, but a name too few leaves an empty one at the end.
 */
#pragma once
// The shared unit enumerations with their JSON names in declared order. Each travels as its name
// (a JSON string); readers also take {"name": null}. Timeframe lives in timeframe.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/json/json.h"
#include "records/timeframe.h"

namespace zorvan::records {

// No member here has an explicit number, so they count from 0 and can index the names directly.
enum class StrategyId : std::uint8_t { Zorvan, Kestravel };
constexpr std::array<std::string_view, 2> enum_names(StrategyId) { return {"zorvan", "kestravel"}; }

enum class ExchangeId : std::uint8_t { Bybit, Hyperliquid };
constexpr std::array<std::string_view, 2> enum_names(ExchangeId) { return {"bybit", "hyperliquid"}; }

enum class CandleType : std::uint8_t { Japanese, HeikinAshi };
// HeikinAshi is 1, so its name is the second entry, "heikin_ashi".
constexpr std::array<std::string_view, 2> enum_names(CandleType) {
    return {"japanese", "heikin_ashi"};
}

enum class LineType : std::uint8_t { Sma, Hma };
constexpr std::array<std::string_view, 2> enum_names(LineType) { return {"sma", "hma"}; }

enum class ExitBase : std::uint8_t { Average, Breakeven };
constexpr std::array<std::string_view, 2> enum_names(ExitBase) { return {"average", "breakeven"}; }

enum class GridShape : std::uint8_t { Offset, Power };
constexpr std::array<std::string_view, 2> enum_names(GridShape) { return {"offset", "power"}; }

enum class ExitMode : std::uint8_t { Fixed, Trailing };
constexpr std::array<std::string_view, 2> enum_names(ExitMode) { return {"fixed", "trailing"}; }

// Which directions are allowed, with Both as 0; Side below names one direction and has no member
// for both, so the numbers of the two don't correspond: Long is 0 there, LongOnly is 1 here.
enum class Sides : std::uint8_t { Both, LongOnly, ShortOnly };
constexpr std::array<std::string_view, 3> enum_names(Sides) {
    return {"both", "long_only", "short_only"};
}

enum class FirstEntry : std::uint8_t { FlipOnly, AnySignal };
constexpr std::array<std::string_view, 2> enum_names(FirstEntry) {
    return {"flip_only", "any_signal"};
}

// A new member put in the middle shifts the numbers after it, so its name must go into the same
// place and the array size must grow by one.
enum class StopKind : std::uint8_t { CloseAndContinue, CloseAndStop, KeepPosition, AfterCycle };
constexpr std::array<std::string_view, 4> enum_names(StopKind) {
    return {"close_and_continue", "close_and_stop", "keep_position", "after_cycle"};
}

enum class Side : std::uint8_t { Long, Short };
constexpr std::array<std::string_view, 2> enum_names(Side) { return {"long", "short"}; }

// Unknown names read as Other and are written back as "other".
enum class InstrumentKind : std::uint8_t { Crypto, Stock, Etf, Commodity, Index, Other };
constexpr std::array<std::string_view, 6> enum_names(InstrumentKind) {
    return {"crypto", "stock", "etf", "commodity", "index", "other"};
}
// The only enumeration here with a fallback; Other needs its own name in the list above because it
// is also written.
constexpr InstrumentKind enum_fallback(InstrumentKind) { return InstrumentKind::Other; }

// Shares the name "liquidation" with ExitReason, but at number 5 instead of 4, so a number must
// not be carried from one to the other.
enum class ClosedTradeReason : std::uint8_t { Flip, Stop, Target, Forbidden, End, Liquidation };
constexpr std::array<std::string_view, 6> enum_names(ClosedTradeReason) {
    return {"flip", "stop", "target", "forbidden", "end", "liquidation"};
}

enum class ExitReason : std::uint8_t { Tp, TpAtClose, Trail, TrailAtClose, Liquidation };
constexpr std::array<std::string_view, 5> enum_names(ExitReason) {
    return {"tp", "tp_at_close", "trail", "trail_at_close", "liquidation"};
}

// The reasons are told apart by name in JSON, so renaming an entry below changes the wire format
// even if the member stays the same.
enum class SkipReason : std::uint8_t { ChopFilter, MarginShortfall, BelowExchangeMinimum };
constexpr std::array<std::string_view, 3> enum_names(SkipReason) {
    return {"chop_filter", "margin_shortfall", "below_exchange_minimum"};
}

// The name of a member of any of these enumerations: enum_name(ExitMode::Trailing) == "trailing".
using json::enum_name;

}  // namespace zorvan::records
