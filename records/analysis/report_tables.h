/*
 * Pairs the members of the report records with their JSON keys and states what happens when a
 * value is absent. Reading and writing start at ReportPayload and follow the member types down:
 * the summary to its sweep row, the tables to their trades, fills, points and signals, and the
 * second strategy's part to its metrics, trades and entries. The order of a list is also the order
 * of the array form, so moving an entry changes which value lands in which member. Since the
 * functions have deduced return types, this header must precede the code that instantiates a
 * codec.
 */
#pragma once
// Field tables of the report records, for the files that instantiate their codecs. An optional
// member written as null (field alone) must stand in the array form; one with .or_default() may be
// cut off, and .skip_if_none() leaves it out of the written object.
#include "records/analysis/report.h"
#include "records/exchange_rules_tables.h"
#include "records/json/json.h"

namespace zorvan::records {

constexpr auto SweepRow::json_fields() {
    using namespace json;
    using R = SweepRow;
    // The defaults of the three enums are spelled out and match the initialisers in report.h, so a
    // row read without these keys equals one built in code; change both together. From
    // max_trade_days on, everything has a default, so an array may end after its 29th value,
    // pnl_std_dev. The earlier defaults, such as grid_shape in eighth place, help only objects,
    // because required values follow them. A default without skip_if_none() is still written: a
    // row read without margin_skips goes out with "margin_skips":0.
    return fields(
        field("rsi_period", &R::rsi_period), field("rsi_entry", &R::rsi_entry),
        field("tp_pct", &R::tp_pct), field("orders", &R::orders),
        field("coverage_pct", &R::coverage_pct), field("multiplier_pct", &R::multiplier_pct),
        field("log_coef", &R::log_coef),
        field("grid_shape", &R::grid_shape).or_default(GridShape::Offset),
        field("power_coef", &R::power_coef).or_default(),
        field("adx_period", &R::adx_period), field("adx_threshold", &R::adx_threshold),
        field("entry", &R::entry).or_default().skip_if_none(),
        field("exit_mode", &R::exit_mode).or_default(ExitMode::Fixed),
        field("trail_activation_pct", &R::trail_activation_pct).or_default(),
        field("trail_distance_pct", &R::trail_distance_pct).or_default(),
        field("exit_base", &R::exit_base).or_default(ExitBase::Average),
        field("net_profit", &R::net_profit), field("total_return_pct", &R::total_return_pct),
        field("closed_trades", &R::closed_trades),
        field("trades_filter_passed", &R::trades_filter_passed),
        field("win_rate_pct", &R::win_rate_pct), field("gross_profit", &R::gross_profit),
        field("gross_loss", &R::gross_loss), field("profit_factor", &R::profit_factor),
        field("max_drawdown", &R::max_drawdown), field("max_drawdown_pct", &R::max_drawdown_pct),
        field("recovery_factor", &R::recovery_factor), field("final_equity", &R::final_equity),
        field("pnl_std_dev", &R::pnl_std_dev),
        field("max_trade_days", &R::max_trade_days).or_default(),
        field("open_trade_days", &R::open_trade_days).or_default(),
        field("open_trade_pnl_pct", &R::open_trade_pnl_pct).or_default(),
        field("liquidated", &R::liquidated).or_default(),
        field("liq_ts_ms", &R::liq_ts_ms).or_default().skip_if_none(),
        field("liq_price", &R::liq_price).or_default().skip_if_none(),
        field("min_liq_dist_pct", &R::min_liq_dist_pct).or_default().skip_if_none(),
        field("margin_skips", &R::margin_skips).or_default(),
        field("grid_cut", &R::grid_cut).or_default(),
        field("lot_skips", &R::lot_skips).or_default(),
        field("lot_cut", &R::lot_cut).or_default());
}

constexpr auto Metrics::json_fields() {
    using namespace json;
    using R = Metrics;
    // The first eleven values, up to final_equity, are required and the seven after them may be
    // absent. The liquidation time, price and distance are left out when empty, while liquidated
    // itself is written even when false, so a reader should test the flag and not the presence of
    // a key. Keys shared with SweepRow are listed separately here, and a renamed key must be
    // changed in both lists.
    return fields(
        field("net_profit", &R::net_profit), field("total_return_pct", &R::total_return_pct),
        field("closed_trades", &R::closed_trades), field("win_rate_pct", &R::win_rate_pct),
        field("gross_profit", &R::gross_profit), field("gross_loss", &R::gross_loss),
        field("profit_factor", &R::profit_factor), field("max_drawdown", &R::max_drawdown),
        field("max_drawdown_pct", &R::max_drawdown_pct),
        field("recovery_factor", &R::recovery_factor), field("final_equity", &R::final_equity),
        field("liquidated", &R::liquidated).or_default(),
        field("liq_ts_ms", &R::liq_ts_ms).or_default().skip_if_none(),
        field("liq_price", &R::liq_price).or_default().skip_if_none(),
        field("min_liq_dist_pct", &R::min_liq_dist_pct).or_default().skip_if_none(),
        field("margin_skips", &R::margin_skips).or_default(),
        field("lot_skips", &R::lot_skips).or_default(),
        field("targets_cut", &R::targets_cut).or_default());
}

constexpr auto DetailedTrade::json_fields() {
    using namespace json;
    using R = DetailedTrade;
    // funding_fee and liq_loss may be missing from an object, but not from an array, where the
    // required net_pnl and equity_after come after them; an array can end no earlier than
    // equity_after, its 13th value. A trade without exit_reason reads as Tp and cannot be told
    // from one that states it. Adding a field lengthens each written trade, so the 800 bytes per
    // trade in written_size_bound (report_status.cpp) must be checked with it.
    return fields(
        field("idx", &R::idx), field("entry_ts_ms", &R::entry_ts_ms),
        field("entry_price", &R::entry_price), field("exit_ts_ms", &R::exit_ts_ms),
        field("exit_price", &R::exit_price), field("qty", &R::qty), field("gross_pnl", &R::gross_pnl),
        field("entry_fee", &R::entry_fee), field("exit_fee", &R::exit_fee),
        field("funding_fee", &R::funding_fee).or_default(),
        field("liq_loss", &R::liq_loss).or_default(), field("net_pnl", &R::net_pnl),
        field("equity_after", &R::equity_after), field("first_price", &R::first_price).or_default(),
        field("first_qty", &R::first_qty).or_default(),
        field("orders_filled", &R::orders_filled).or_default(),
        field("peak_cash", &R::peak_cash).or_default(),
        field("cycle_budget", &R::cycle_budget).or_default(),
        field("exit_reason", &R::exit_reason).or_default(ExitReason::Tp),
        field("liq_at_entry", &R::liq_at_entry).or_default().skip_if_none(),
        field("orders_placed", &R::orders_placed).or_default());
}

constexpr auto OpenPositionAtEnd::json_fields() {
    using namespace json;
    using R = OpenPositionAtEnd;
    // An array may end after its ninth value, exit_fee_estimate, and idx then reads as 0. The
    // place of idx differs from DetailedTrade, where it comes first and is required, so the two
    // lists cannot be merged. Either liquidation price may be left out without the other.
    return fields(
        field("entry_ts_ms", &R::entry_ts_ms), field("entry_price", &R::entry_price),
        field("end_ts_ms", &R::end_ts_ms), field("end_price", &R::end_price), field("qty", &R::qty),
        field("floating_pnl", &R::floating_pnl), field("funding_fee", &R::funding_fee).or_default(),
        field("entry_fee", &R::entry_fee), field("exit_fee_estimate", &R::exit_fee_estimate),
        field("idx", &R::idx).or_default(), field("first_price", &R::first_price).or_default(),
        field("first_qty", &R::first_qty).or_default(),
        field("orders_filled", &R::orders_filled).or_default(),
        field("peak_cash", &R::peak_cash).or_default(),
        field("cycle_budget", &R::cycle_budget).or_default(),
        field("liq_at_entry", &R::liq_at_entry).or_default().skip_if_none(),
        field("liq_at_end", &R::liq_at_end).or_default().skip_if_none(),
        field("orders_placed", &R::orders_placed).or_default());
}

constexpr auto GridFill::json_fields() {
    using namespace json;
    // A fill without trade_idx reads as 0, the same as a fill that names index 0; the record does
    // not keep the difference.
    return fields(field("ts_ms", &GridFill::ts_ms), field("price", &GridFill::price),
                  field("qty", &GridFill::qty), field("trade_idx", &GridFill::trade_idx).or_default(),
                  field("liq_after", &GridFill::liq_after).or_default().skip_if_none());
}
constexpr auto EquityPoint::json_fields() {
    using namespace json;
    // At 20 characters for the time and 24 for each double, a point with its keys and comma takes
    // 105 characters, within the 112 that written_size_bound allows. A further field would go past
    // that.
    return fields(field("ts_ms", &EquityPoint::ts_ms), field("equity", &EquityPoint::equity),
                  field("drawdown_pct", &EquityPoint::drawdown_pct));
}
constexpr auto SkippedSignal::json_fields() {
    using namespace json;
    // The reason has no default, unlike a trade's exit_reason: the ChopFilter initialiser serves
    // only records built in code.
    return fields(field("ts_ms", &SkippedSignal::ts_ms), field("exec_price", &SkippedSignal::exec_price),
                  field("committed_cash", &SkippedSignal::committed_cash),
                  field("reason", &SkippedSignal::reason));
}

constexpr auto ClosedTrade::json_fields() {
    using namespace json;
    using R = ClosedTrade;
    // The same list serves the position open at the end, so there too the exit time, exit price
    // and reason are required.
    return fields(field("side", &R::side), field("entry_ts_ms", &R::entry_ts_ms),
                  field("exit_ts_ms", &R::exit_ts_ms), field("entry_price", &R::entry_price),
                  field("exit_price", &R::exit_price), field("qty", &R::qty), field("pnl", &R::pnl),
                  field("reason", &R::reason));
}
constexpr auto KestravelEntry::json_fields() {
    using namespace json;
    using R = KestravelEntry;
    // An entry without a liquidation price is written with no liq_price key, not with null.
    return fields(field("ts_ms", &R::ts_ms), field("side", &R::side), field("price", &R::price),
                  field("liq_price", &R::liq_price).or_default().skip_if_none());
}
constexpr auto KestravelReport::json_fields() {
    using namespace json;
    using R = KestravelReport;
    // Both trade lists are required even when the strategy made no trades; an empty list is not
    // the same as a missing one.
    return fields(field("metrics", &R::metrics), field("trades", &R::trades),
                  field("entries", &R::entries), field("open_at_end", &R::open_at_end));
}

constexpr auto ReportSummary::json_fields() {
    using namespace json;
    using R = ReportSummary;
    // Two kinds of empty optional stand side by side. Those from row to peak_orders_filled are
    // written as null, while deposit, mmr and lot are left out: a summary with neither avg_win nor
    // deposit has "avg_win":null and no deposit key. The two fallback flags are written either
    // way, so they can appear without the table or rules they stand next to.
    return fields(
        field("row", &R::row), field("days", &R::days),
        field("return_pct_per_month", &R::return_pct_per_month), field("avg_win", &R::avg_win),
        field("avg_loss", &R::avg_loss), field("best_trade", &R::best_trade),
        field("worst_trade", &R::worst_trade), field("avg_trade_ms", &R::avg_trade_ms),
        field("peak_load_pct", &R::peak_load_pct),
        field("peak_orders_filled", &R::peak_orders_filled), field("orders", &R::orders),
        field("trades_total", &R::trades_total),
        field("deposit", &R::deposit).or_default().skip_if_none(),
        field("mmr", &R::mmr).or_default().skip_if_none(),
        field("mmr_fallback", &R::mmr_fallback).or_default(),
        field("lot", &R::lot).or_default().skip_if_none(),
        field("lot_fallback", &R::lot_fallback).or_default());
}

constexpr auto ReportPayload::json_fields() {
    using namespace json;
    using R = ReportPayload;
    // Of the fifteen values only the last two may be cut off. A payload without truncated reads as
    // false and is written back with "truncated":false, so the text can gain a key on its way
    // through.
    return fields(
        field("symbol", &R::symbol), field("interval", &R::interval), field("from_ms", &R::from_ms),
        field("to_ms", &R::to_ms), field("first_bar_ms", &R::first_bar_ms),
        field("last_bar_ms", &R::last_bar_ms), field("bars", &R::bars),
        field("summary", &R::summary), field("trades", &R::trades),
        field("grid_adds", &R::grid_adds), field("equity", &R::equity),
        field("open_at_end", &R::open_at_end), field("skipped", &R::skipped),
        field("truncated", &R::truncated).or_default(),
        field("kestravel", &R::kestravel).or_default().skip_if_none());
}

}  // namespace zorvan::records
