#pragma once
// One page of a second-strategy sweep's result rows (GET /v1/jobs/{id}/kestravel-rows), with the
// take-profit plans of the sweep's target-set axis that the rows point into.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/daemon/reply_codec.h"
#include "records/enums.h"

namespace zorvan::records {

// The first eight fields are the combination's parameters, the rest its results. Unlike a
// coin's parameters, `sides` and `candle_type` are required here and `first_entry` defaults to
// "any_signal".
struct KestravelRowView {
    std::uint32_t sma_period = 0;
    LineType line_type = LineType::Sma;
    double band_pct = 0;
    double stop_pct = 0;
    Sides sides = Sides::Both;
    CandleType candle_type = CandleType::Japanese;
    // A 0-based position in the page's `target_sets`; not checked against it.
    std::uint32_t target_set = 0;
    FirstEntry first_entry = FirstEntry::AnySignal;
    double net_profit = 0;
    double total_return_pct = 0;
    std::uint32_t closed_trades = 0;
    double win_rate_pct = 0;
    double profit_factor = 0;
    double max_drawdown_pct = 0;
    double recovery_factor = 0;
    std::optional<double> oos_return_pct;
    std::optional<double> oos_net_profit;
    std::optional<std::uint32_t> oos_closed_trades;
    std::optional<double> oos_max_drawdown_pct;
    std::optional<bool> liquidated;
    std::optional<std::int64_t> liq_ts_ms;
    std::optional<double> min_liq_dist_pct;
    std::optional<bool> oos_liquidated;
    std::optional<std::uint32_t> margin_skips;
    std::optional<std::uint32_t> lot_skips;
    std::optional<std::uint32_t> targets_cut;

    static constexpr std::string_view json_name = "KestravelRowView";
    static constexpr auto json_fields() {
        using namespace json;
        using R = KestravelRowView;
        return fields(
            field("sma_period", &R::sma_period),
            field("line_type", &R::line_type).or_default(LineType::Sma),
            field("band_pct", &R::band_pct), field("stop_pct", &R::stop_pct),
            field("sides", &R::sides), field("candle_type", &R::candle_type),
            field("target_set", &R::target_set),
            field("first_entry", &R::first_entry).or_default(FirstEntry::AnySignal),
            field("net_profit", &R::net_profit), field("total_return_pct", &R::total_return_pct),
            field("closed_trades", &R::closed_trades), field("win_rate_pct", &R::win_rate_pct),
            field("profit_factor", &R::profit_factor),
            field("max_drawdown_pct", &R::max_drawdown_pct),
            field("recovery_factor", &R::recovery_factor),
            field("oos_return_pct", &R::oos_return_pct).or_default(),
            field("oos_net_profit", &R::oos_net_profit).or_default(),
            field("oos_closed_trades", &R::oos_closed_trades).or_default(),
            field("oos_max_drawdown_pct", &R::oos_max_drawdown_pct).or_default(),
            field("liquidated", &R::liquidated).or_default().skip_if_none(),
            field("liq_ts_ms", &R::liq_ts_ms).or_default().skip_if_none(),
            field("min_liq_dist_pct", &R::min_liq_dist_pct).or_default().skip_if_none(),
            field("oos_liquidated", &R::oos_liquidated).or_default().skip_if_none(),
            field("margin_skips", &R::margin_skips).or_default().skip_if_none(),
            field("lot_skips", &R::lot_skips).or_default().skip_if_none(),
            field("targets_cut", &R::targets_cut).or_default().skip_if_none());
    }
    bool operator==(const KestravelRowView&) const = default;
};

struct KestravelSweepPage {
    std::vector<KestravelRowView> rows;
    std::int64_t filtered = 0;
    std::int64_t total = 0;
    // Each plan a list of steps, possibly empty; read with the coin configuration's step reader.
    std::vector<std::vector<TakeProfitStep>> target_sets;

    static constexpr std::string_view json_name = "KestravelSweepPage";
    static constexpr auto json_fields() {
        using namespace json;
        using P = KestravelSweepPage;
        // The web interface asks for pages of 50 rows.
        return fields(field("rows", &P::rows).with<PageRowsCodec<KestravelRowView, 50>>(),
                      field("filtered", &P::filtered), field("total", &P::total),
                      field("target_sets", &P::target_sets));
    }
    bool operator==(const KestravelSweepPage&) const = default;
};

// The whole body of a second-strategy rows reply.
Result<KestravelSweepPage, json::ReadError> kestravel_sweep_page_from_reader(std::string_view body);
// One row at the reader's position, in either form.
void kestravel_row_view_from_reader(json::TextReader& r, KestravelRowView& out);
// 0 `sma_period` to 25 `targets_cut`; 26 for any other key.
std::size_t kestravel_row_field_id(std::string_view key);
void serialize_kestravel_row_view(json::Writer& w, const KestravelRowView& v);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::KestravelRowView);
ZORVAN_REPLY_CODEC(records::KestravelSweepPage);
}  // namespace zorvan::records::json
