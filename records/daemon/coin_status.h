#pragma once
// The live state of one coin as the daemon reports it: run state, the open position and its exit
// orders, the grid, results, configuration (current and pending), warm-up, and for each kind of
// order the exchange may not accept a reason text (its presence is the alarm) with the same
// reason as a coded error body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/daemon/coin_targets.h"
#include "records/daemon/common.h"
#include "records/enums.h"
#include "records/errors/error_body.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"

namespace zorvan::records {

struct CoinStatusView {
    std::int64_t connection = 0;
    std::string symbol;
    std::string state;  // any text: the daemon's run states pass through unread
    bool in_position = false;
    std::optional<double> avg_entry;
    std::optional<double> qty;
    std::optional<double> tp_price;
    std::optional<std::string> tp_error;
    std::optional<ErrorBody> tp_refusal;
    bool trail_armed = false;
    std::optional<CoinConfig> pending_config;
    std::optional<Side> side;
    std::optional<double> stop_price;
    std::optional<std::string> stop_error;
    std::optional<ErrorBody> stop_refusal;
    bool stop_manual = false;
    std::optional<std::string> entry_error;
    std::optional<ErrorBody> entry_refusal;
    std::optional<WarmupView> warmup;
    std::optional<std::string> targets_error;
    std::optional<ErrorBody> targets_refusal;
    std::optional<Side> awaiting_side;
    std::vector<TargetView> targets;
    std::optional<BandsView> bands;
    std::vector<double> grid_prices;
    std::vector<double> grid_qty;
    std::optional<double> breakeven_price;
    double realized_pnl = 0;
    std::optional<double> realized_total;
    double reinvested = 0;
    std::uint32_t grid_filled = 0;
    std::uint32_t grid_total = 0;
    std::uint32_t grid_unplaced = 0;
    std::optional<ErrorBody> grid_refusal;
    bool close_unconfirmed = false;
    bool stop_after_cycle = false;
    bool tp_manual = false;
    CoinConfig config;
    std::optional<double> liq_price;

    static constexpr std::string_view json_name = "CoinStatusView";
    // Presence: plain optionals (avg_entry, qty, tp_price, tp_error, breakeven_price) must stand
    // in the array form even when null, and are written as null; `pending_config` may be cut off
    // but is written as null; the other optionals may be cut off and are left out of the reply
    // form when absent, as is an empty `targets`.
    static constexpr auto json_fields() {
        using namespace json;
        using C = CoinStatusView;
        return fields(field("connection", &C::connection).or_default(),
                      field("symbol", &C::symbol),
                      field("state", &C::state),
                      field("in_position", &C::in_position),
                      field("avg_entry", &C::avg_entry),
                      field("qty", &C::qty),
                      field("tp_price", &C::tp_price),
                      field("tp_error", &C::tp_error),
                      field("tp_refusal", &C::tp_refusal).or_default().skip_if_none(),
                      field("trail_armed", &C::trail_armed).or_default(),
                      field("pending_config", &C::pending_config).or_default(),
                      field("side", &C::side).or_default().skip_if_none(),
                      field("stop_price", &C::stop_price).or_default().skip_if_none(),
                      field("stop_error", &C::stop_error).or_default().skip_if_none(),
                      field("stop_refusal", &C::stop_refusal).or_default().skip_if_none(),
                      field("stop_manual", &C::stop_manual).or_default(),
                      field("entry_error", &C::entry_error).or_default().skip_if_none(),
                      field("entry_refusal", &C::entry_refusal).or_default().skip_if_none(),
                      field("warmup", &C::warmup).or_default().skip_if_none(),
                      field("targets_error", &C::targets_error).or_default().skip_if_none(),
                      field("targets_refusal", &C::targets_refusal).or_default().skip_if_none(),
                      field("awaiting_side", &C::awaiting_side).or_default().skip_if_none(),
                      field("targets", &C::targets).or_default().skip_if_empty(),
                      field("bands", &C::bands).or_default().skip_if_none(),
                      field("grid_prices", &C::grid_prices),
                      field("grid_qty", &C::grid_qty).or_default(),
                      field("breakeven_price", &C::breakeven_price),
                      field("realized_pnl", &C::realized_pnl),
                      field("realized_total", &C::realized_total).or_default().skip_if_none(),
                      field("reinvested", &C::reinvested).or_default(),
                      field("grid_filled", &C::grid_filled),
                      field("grid_total", &C::grid_total),
                      field("grid_unplaced", &C::grid_unplaced).or_default(),
                      field("grid_refusal", &C::grid_refusal).or_default().skip_if_none(),
                      field("close_unconfirmed", &C::close_unconfirmed).or_default(),
                      field("stop_after_cycle", &C::stop_after_cycle).or_default(),
                      field("tp_manual", &C::tp_manual).or_default(),
                      field("config", &C::config),
                      field("liq_price", &C::liq_price).or_default().skip_if_none());
    }
    bool operator==(const CoinStatusView&) const = default;
};

// 0 `connection` to 38 `liq_price`; 39 for any other key.
std::size_t coin_status_field_id(std::string_view key);

// Reads one coin at the reader's position; failures are thrown as json::ReadFailure.
void coin_status_view_from_reader(json::TextReader& r, CoinStatusView& out);
void serialize_coin_status_view(json::Writer& w, const CoinStatusView& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::CoinStatusView)
