#pragma once
// The analysis jobs the user starts from the web interface: a calculation over a history window,
// a backtest report of one coin configuration, and a parameter sweep for each strategy. Each is
// read from the command's `request` argument and written again as the daemon's request body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/coin_config.h"
#include "records/exchange_rules.h"
#include "records/json/codec_decl.h"
#include "records/json/read_error.h"
#include "records/json/result.h"
#include "records/strategy/kestravel_axes.h"
#include "records/strategy/zorvan_axes.h"
#include "records/timeframe.h"

namespace zorvan::records {

struct CalcJobRequest {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    double margin = 0;
    std::uint32_t max_orders = 0;
    double min_gap_pct = 0;
    std::optional<EntryFilters> entry;  // left out of the body when absent

    static constexpr std::string_view json_name = "CalcJobRequest";
    static constexpr auto json_fields();
    bool operator==(const CalcJobRequest&) const = default;
};

struct ReportRequest {
    CoinConfig config;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    // The account balance liquidation is computed from; the margin when absent.
    std::optional<double> deposit;

    static constexpr std::string_view json_name = "ReportRequest";
    static constexpr auto json_fields();
    bool operator==(const ReportRequest&) const = default;
};

struct SweepRequest {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    ZorvanAxes axes;
    std::uint32_t adx_period = 0;
    double adx_threshold = 0;
    double margin = 0;  // also read from "margin_usdt"; always written as "margin"
    double leverage = 0;
    double min_trade_days = 0;
    double min_gap_pct = 0;
    double oos_pct = 0;
    bool reinvest = false;
    std::uint8_t reinvest_pct = 100;
    std::optional<double> deposit;
    std::optional<MmrTable> mmr;
    bool mmr_fallback = false;
    std::optional<LotRules> lot;
    bool lot_fallback = false;  // written only when true
    std::uint32_t row_rules = 0;

    static constexpr std::string_view json_name = "SweepRequest";
    static constexpr auto json_fields();
    bool operator==(const SweepRequest&) const = default;
};

struct KestravelSweepRequest {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    KestravelAxes axes;
    double margin = 0;  // no second key here
    double leverage = 0;
    double oos_pct = 0;
    std::optional<double> deposit;
    std::optional<MmrTable> mmr;
    bool mmr_fallback = false;
    std::optional<LotRules> lot;
    bool lot_fallback = false;
    std::uint32_t row_rules = 0;

    static constexpr std::string_view json_name = "KestravelSweepRequest";
    static constexpr auto json_fields();
    bool operator==(const KestravelSweepRequest&) const = default;
};

// The command arguments (parsed values); failures have no position.
Result<CalcJobRequest, json::ReadError> calc_job_request_from_value(const nlohmann::json& v);
Result<ReportRequest, json::ReadError> report_request_from_value(const nlohmann::json& v);
Result<SweepRequest, json::ReadError> sweep_request_from_value(const nlohmann::json& v);
Result<KestravelSweepRequest, json::ReadError> kestravel_sweep_request_from_value(const nlohmann::json& v);

// The daemon's request bodies: compact, keys in declared order.
std::string write_calc_job_request(const CalcJobRequest& v);
std::string write_report_request(const ReportRequest& v);
std::string write_sweep_request(const SweepRequest& v);
std::string write_kestravel_sweep_request(const KestravelSweepRequest& v);

// The members "mmr" and "lot" as the sweep bodies and the report summary write them.
void serialize_mmr_table(json::Writer& w, const MmrTable& v);
void serialize_lot_rules(json::Writer& w, const LotRules& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::CalcJobRequest)
ZORVAN_CODEC_DECLARE(zorvan::records::ReportRequest)
ZORVAN_CODEC_DECLARE(zorvan::records::SweepRequest)
ZORVAN_CODEC_DECLARE(zorvan::records::KestravelSweepRequest)
