#pragma once
// One page of a main-strategy sweep's result rows (GET /v1/jobs/{id}/rows). The daemon sorts,
// filters and pages the rows; the client reads the page and hands it on unchanged.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"
#include "records/enums.h"
#include "records/strategy/entry_filters.h"
#include "records/strategy/zorvan_params.h"

namespace zorvan::records {

// The combination's parameters (the base) come first, then its results. The row's
// keys are also the names the daemon sorts and filters by.
struct SweepRowView : ZorvanParams {
    double net_profit = 0;
    double total_return_pct = 0;
    std::uint32_t closed_trades = 0;
    std::uint32_t trades_filter_passed = 0;
    double win_rate_pct = 0;
    double profit_factor = 0;
    double max_drawdown_pct = 0;
    double recovery_factor = 0;
    std::optional<double> max_trade_days;
    // Holdout figures: only the best rows of a sweep get them.
    std::optional<double> oos_return_pct;
    std::optional<double> oos_net_profit;
    std::optional<std::uint32_t> oos_closed_trades;
    std::optional<double> oos_max_drawdown_pct;
    std::optional<double> open_trade_days;
    std::optional<double> open_trade_pnl_pct;
    std::optional<bool> liquidated;
    std::optional<std::int64_t> liq_ts_ms;
    std::optional<double> min_liq_dist_pct;
    std::optional<bool> oos_liquidated;
    std::optional<std::uint32_t> margin_skips;
    std::optional<std::uint32_t> grid_cut;
    std::optional<std::uint32_t> lot_skips;
    std::optional<std::uint32_t> lot_cut;

    static constexpr std::string_view json_name = "SweepRowView";
    // In the array form the holdout figures up to `oos_max_drawdown_pct` must stand (null
    // allowed); the last ten fields came later and may be cut off.
    static constexpr auto json_fields() {
        using namespace json;
        using R = SweepRowView;
        return std::tuple_cat(
            ZorvanParams::entry_fields(), ZorvanParams::exit_fields(), ZorvanParams::grid_fields(),
            ZorvanParams::adx_fields(),
            fields(field("net_profit", &R::net_profit),
            field("total_return_pct", &R::total_return_pct),
            field("closed_trades", &R::closed_trades),
            field("trades_filter_passed", &R::trades_filter_passed),
            field("win_rate_pct", &R::win_rate_pct), field("profit_factor", &R::profit_factor),
            field("max_drawdown_pct", &R::max_drawdown_pct),
            field("recovery_factor", &R::recovery_factor),
            field("max_trade_days", &R::max_trade_days),
            field("oos_return_pct", &R::oos_return_pct),
            field("oos_net_profit", &R::oos_net_profit),
            field("oos_closed_trades", &R::oos_closed_trades),
            field("oos_max_drawdown_pct", &R::oos_max_drawdown_pct),
            field("open_trade_days", &R::open_trade_days).or_default(),
            field("open_trade_pnl_pct", &R::open_trade_pnl_pct).or_default(),
            field("liquidated", &R::liquidated).or_default().skip_if_none(),
            field("liq_ts_ms", &R::liq_ts_ms).or_default().skip_if_none(),
            field("min_liq_dist_pct", &R::min_liq_dist_pct).or_default().skip_if_none(),
            field("oos_liquidated", &R::oos_liquidated).or_default().skip_if_none(),
            field("margin_skips", &R::margin_skips).or_default().skip_if_none(),
            field("grid_cut", &R::grid_cut).or_default().skip_if_none(),
            field("lot_skips", &R::lot_skips).or_default().skip_if_none(),
            field("lot_cut", &R::lot_cut).or_default().skip_if_none()));
    }
    bool operator==(const SweepRowView&) const = default;
};

struct SweepPage {
    std::vector<SweepRowView> rows;
    // Rows passing the query's filters; the web interface pages on while it holds fewer.
    std::int64_t filtered = 0;
    // Rows of the whole sweep (computed so far while the job runs).
    std::int64_t total = 0;

    static constexpr std::string_view json_name = "SweepPage";
    static constexpr auto json_fields() {
        using namespace json;
        // The web interface asks for pages of 100 rows.
        return fields(field("rows", &SweepPage::rows).with<PageRowsCodec<SweepRowView, 100>>(),
                      field("filtered", &SweepPage::filtered), field("total", &SweepPage::total));
    }
    bool operator==(const SweepPage&) const = default;
};

// The whole body of a rows reply.
Result<SweepPage, json::ReadError> sweep_page_from_reader(std::string_view body);
// One row at the reader's position, in either form.
void sweep_row_view_from_reader(json::TextReader& r, SweepRowView& out);
// 0 `rsi_period` to 38 `lot_cut`; 39 for any other key.
std::size_t sweep_row_view_field_id(std::string_view key);
void serialize_sweep_row_view(json::Writer& w, const SweepRowView& v);
std::string write_sweep_page(const SweepPage& v);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::SweepRowView);
ZORVAN_REPLY_CODEC(records::SweepPage);
}  // namespace zorvan::records::json
