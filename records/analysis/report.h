#pragma once
// A finished backtest report as the daemon returns it inside a "done" report status: its summary
// with the run's sweep row and exchange rules, the trade and event tables, the position open at
// the end and the second strategy's part. The records carry the daemon's values unchanged.
// Field tables are in report_tables.h, each declared codec instantiated once in a file of its own
// (report.cpp, report_sweep_row.cpp, report_metrics.cpp); other files name the records and use
// Codec<ReportPayload> (and the few other codecs declared below) without compiling them again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/enums.h"
#include "records/json/codec_decl.h"
#include "records/exchange_rules.h"
#include "records/strategy/entry_filters.h"
#include "records/timeframe.h"

namespace zorvan::records {

// ---- results of one run
// The main strategy's parameters of the run and its results, as one sweep row.
struct SweepRow {
    std::uint32_t rsi_period = 0;
    double rsi_entry = 0;
    double tp_pct = 0;
    std::uint32_t orders = 0;
    double coverage_pct = 0;
    double multiplier_pct = 0;
    double log_coef = 0;
    GridShape grid_shape = GridShape::Offset;
    double power_coef = 0;
    std::uint32_t adx_period = 0;
    double adx_threshold = 0;
    std::optional<EntryFilters> entry;
    ExitMode exit_mode = ExitMode::Fixed;
    double trail_activation_pct = 0;
    double trail_distance_pct = 0;
    ExitBase exit_base = ExitBase::Average;
    double net_profit = 0;
    double total_return_pct = 0;
    std::uint32_t closed_trades = 0;
    std::uint32_t trades_filter_passed = 0;
    double win_rate_pct = 0;
    double gross_profit = 0;
    double gross_loss = 0;
    double profit_factor = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    double recovery_factor = 0;
    double final_equity = 0;
    double pnl_std_dev = 0;
    double max_trade_days = 0;
    double open_trade_days = 0;
    double open_trade_pnl_pct = 0;
    bool liquidated = false;
    std::optional<std::int64_t> liq_ts_ms;
    std::optional<double> liq_price;
    std::optional<double> min_liq_dist_pct;
    std::uint32_t margin_skips = 0;
    std::uint32_t grid_cut = 0;
    std::uint32_t lot_skips = 0;
    std::uint32_t lot_cut = 0;

    static constexpr std::string_view json_name = "SweepRow";
    static constexpr auto json_fields();
    bool operator==(const SweepRow&) const = default;
};

// The second strategy's results of a run; shared keys mean what they mean in SweepRow.
struct Metrics {
    double net_profit = 0;
    double total_return_pct = 0;
    std::uint32_t closed_trades = 0;
    double win_rate_pct = 0;
    double gross_profit = 0;
    double gross_loss = 0;
    double profit_factor = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    double recovery_factor = 0;
    double final_equity = 0;
    bool liquidated = false;
    std::optional<std::int64_t> liq_ts_ms;
    std::optional<double> liq_price;
    std::optional<double> min_liq_dist_pct;
    std::uint32_t margin_skips = 0;
    std::uint32_t lot_skips = 0;
    std::uint32_t targets_cut = 0;

    static constexpr std::string_view json_name = "Metrics";
    static constexpr auto json_fields();
    bool operator==(const Metrics&) const = default;
};

// ---- trade tables
struct DetailedTrade {
    std::uint32_t idx = 0;
    std::int64_t entry_ts_ms = 0;
    double entry_price = 0;
    std::int64_t exit_ts_ms = 0;
    double exit_price = 0;
    double qty = 0;
    double gross_pnl = 0;
    double entry_fee = 0;
    double exit_fee = 0;
    double funding_fee = 0;
    double liq_loss = 0;
    double net_pnl = 0;
    double equity_after = 0;
    double first_price = 0;
    double first_qty = 0;
    std::uint32_t orders_filled = 0;
    double peak_cash = 0;
    double cycle_budget = 0;
    ExitReason exit_reason = ExitReason::Tp;
    std::optional<double> liq_at_entry;
    std::uint32_t orders_placed = 0;

    static constexpr std::string_view json_name = "DetailedTrade";
    static constexpr auto json_fields();
    bool operator==(const DetailedTrade&) const = default;
};

// The position still open at the end; `idx` stands tenth here and defaults to 0.
struct OpenPositionAtEnd {
    std::int64_t entry_ts_ms = 0;
    double entry_price = 0;
    std::int64_t end_ts_ms = 0;
    double end_price = 0;
    double qty = 0;
    double floating_pnl = 0;
    double funding_fee = 0;
    double entry_fee = 0;
    double exit_fee_estimate = 0;
    std::uint32_t idx = 0;
    double first_price = 0;
    double first_qty = 0;
    std::uint32_t orders_filled = 0;
    double peak_cash = 0;
    double cycle_budget = 0;
    std::optional<double> liq_at_entry;
    std::optional<double> liq_at_end;
    std::uint32_t orders_placed = 0;

    static constexpr std::string_view json_name = "OpenPositionAtEnd";
    static constexpr auto json_fields();
    bool operator==(const OpenPositionAtEnd&) const = default;
};

// ---- event tables
struct GridFill {
    std::int64_t ts_ms = 0;
    double price = 0;
    double qty = 0;
    std::uint32_t trade_idx = 0;
    std::optional<double> liq_after;

    static constexpr std::string_view json_name = "GridFill";
    static constexpr auto json_fields();
    bool operator==(const GridFill&) const = default;
};

struct EquityPoint {
    std::int64_t ts_ms = 0;
    double equity = 0;
    double drawdown_pct = 0;

    static constexpr std::string_view json_name = "EquityPoint";
    static constexpr auto json_fields();
    bool operator==(const EquityPoint&) const = default;
};

struct SkippedSignal {
    std::int64_t ts_ms = 0;
    double exec_price = 0;
    double committed_cash = 0;
    SkipReason reason = SkipReason::ChopFilter;

    static constexpr std::string_view json_name = "SkippedSignal";
    static constexpr auto json_fields();
    bool operator==(const SkippedSignal&) const = default;
};

// ---- the second strategy's part
struct ClosedTrade {
    Side side = Side::Long;
    std::int64_t entry_ts_ms = 0;
    std::int64_t exit_ts_ms = 0;
    double entry_price = 0;
    double exit_price = 0;
    double qty = 0;
    double pnl = 0;
    ClosedTradeReason reason = ClosedTradeReason::Flip;

    static constexpr std::string_view json_name = "ClosedTrade";
    static constexpr auto json_fields();
    bool operator==(const ClosedTrade&) const = default;
};

// One opening of a position ("Entry" in the reply).
struct KestravelEntry {
    std::int64_t ts_ms = 0;
    Side side = Side::Long;
    double price = 0;
    std::optional<double> liq_price;

    static constexpr std::string_view json_name = "Entry";
    static constexpr auto json_fields();
    bool operator==(const KestravelEntry&) const = default;
};

struct KestravelReport {
    Metrics metrics;
    std::vector<ClosedTrade> trades;
    std::vector<KestravelEntry> entries;
    std::optional<ClosedTrade> open_at_end;  // written as null when none

    static constexpr std::string_view json_name = "KestravelReport";
    static constexpr auto json_fields();
    bool operator==(const KestravelReport&) const = default;
};

// ---- summary and payload
struct ReportSummary {
    std::optional<SweepRow> row;
    double days = 0;
    double return_pct_per_month = 0;
    std::optional<double> avg_win;
    std::optional<double> avg_loss;
    std::optional<double> best_trade;
    std::optional<double> worst_trade;
    std::optional<std::int64_t> avg_trade_ms;
    std::optional<double> peak_load_pct;
    std::optional<std::uint32_t> peak_orders_filled;
    std::uint32_t orders = 0;
    std::uint32_t trades_total = 0;
    std::optional<double> deposit;
    std::optional<MmrTable> mmr;
    bool mmr_fallback = false;
    std::optional<LotRules> lot;
    bool lot_fallback = false;

    static constexpr std::string_view json_name = "ReportSummary";
    static constexpr auto json_fields();
    bool operator==(const ReportSummary&) const = default;
};

struct ReportPayload {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    std::int64_t first_bar_ms = 0;
    std::int64_t last_bar_ms = 0;
    std::uint32_t bars = 0;
    ReportSummary summary;
    std::vector<DetailedTrade> trades;
    std::vector<GridFill> grid_adds;
    std::vector<EquityPoint> equity;
    std::optional<OpenPositionAtEnd> open_at_end;  // written as null when none
    std::vector<SkippedSignal> skipped;
    bool truncated = false;
    std::optional<KestravelReport> kestravel;  // left out when none

    static constexpr std::string_view json_name = "ReportPayload";
    static constexpr auto json_fields();
    bool operator==(const ReportPayload&) const = default;
};

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::SweepRow)
ZORVAN_CODEC_DECLARE(zorvan::records::Metrics)
ZORVAN_CODEC_DECLARE(zorvan::records::ReportPayload)
