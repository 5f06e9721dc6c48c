#pragma once
// A coin's configuration: what the web interface sends to start or reconfigure a coin, what goes
// to the daemon as the request body, and what the daemon echoes back inside its coin records.
// One field table serves all of these paths, so the argument reader and the reply reader cannot
// drift apart (same keys, the second name "margin_usdt", same defaults).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/common.h"
#include "records/enums.h"
#include "records/json/codec_decl.h"
#include "records/json/json.h"
#include "records/strategy/entry_filters.h"
#include "records/strategy/zorvan_params.h"
#include "records/timeframe.h"

namespace zorvan::records {

// One take-profit step of the second strategy.
struct TakeProfitStep {
    double price_pct = 0;  // distance of the target from the entry price, percent
    double size_pct = 0;   // share of the position closed there, percent

    static constexpr std::string_view json_name = "TakeProfitStep";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("price_pct", &TakeProfitStep::price_pct),
                      field("size_pct", &TakeProfitStep::size_pct));
    }
    bool operator==(const TakeProfitStep&) const = default;
};

// The second strategy's parameters: a moving-average line with a buffer, a stop and targets.
struct KestravelParams {
    std::uint32_t sma_period = 0;
    LineType line_type = LineType::Sma;
    double band_pct = 0;
    Sides sides = Sides::Both;
    double stop_pct = 0;
    std::vector<TakeProfitStep> targets;  // null is refused; an empty list is not written
    CandleType candle_type = CandleType::Japanese;
    FirstEntry first_entry = FirstEntry::FlipOnly;

    static constexpr std::string_view json_name = "KestravelParams";
    static constexpr auto json_fields() {
        using namespace json;
        using K = KestravelParams;
        return fields(field("sma_period", &K::sma_period),
                      field("line_type", &K::line_type).or_default(LineType::Sma),
                      field("band_pct", &K::band_pct),
                      field("sides", &K::sides).or_default(Sides::Both),
                      field("stop_pct", &K::stop_pct),
                      field("targets", &K::targets).or_default().skip_if_empty(),
                      field("candle_type", &K::candle_type).or_default(CandleType::Japanese),
                      field("first_entry", &K::first_entry).or_default(FirstEntry::FlipOnly));
    }
    bool operator==(const KestravelParams&) const = default;
};

// The main strategy's parameters are the base (ZorvanParams); the record's own members and
// their place among its keys are here.
struct CoinConfig : ZorvanParams {
    std::string symbol;
    Timeframe interval = Timeframe::M1;
    StrategyId strategy = StrategyId::Zorvan;
    std::optional<KestravelParams> kestravel;
    double margin = 0;
    double leverage = 0;
    bool reinvest = false;
    std::uint8_t reinvest_pct = 100;

    static constexpr std::string_view json_name = "CoinConfig";
    static constexpr auto json_fields() {
        using namespace json;
        using C = CoinConfig;
        // `kestravel` and `entry` may also be cut off the end of the array form, and are left
        // out of the written object when absent.
        return std::tuple_cat(
            fields(field("symbol", &C::symbol), field("interval", &C::interval),
                   field("strategy", &C::strategy).or_default(StrategyId::Zorvan),
                   field("kestravel", &C::kestravel).or_default().skip_if_none(),
                   field("margin", &C::margin).alias("margin_usdt"), field("leverage", &C::leverage)),
            ZorvanParams::entry_fields(), ZorvanParams::adx_fields(), ZorvanParams::exit_fields(),
            ZorvanParams::grid_fields(),
            fields(field("reinvest", &C::reinvest).or_default(),
                   field("reinvest_pct", &C::reinvest_pct).or_default(std::uint8_t{100})));
    }
    bool operator==(const CoinConfig&) const = default;
};

// ---- key matchers: the field's number in declared order, or the field count for any other key.
std::size_t coin_config_field_id(std::string_view key);  // also "margin_usdt" for `margin`
std::size_t kestravel_params_field_id(std::string_view key);

// ---- readers at the reader's position (failures are thrown as json::ReadFailure and turned into
// a ReadError by the entry points of records/json/json.h).
void coin_config_from_reader(json::TextReader& r, CoinConfig& out);
// null gives none.
void opt_coin_config_from_reader(json::TextReader& r, std::optional<CoinConfig>& out);
void kestravel_params_from_reader(json::TextReader& r, KestravelParams& out);
void opt_kestravel_params_from_reader(json::TextReader& r, std::optional<KestravelParams>& out);
void take_profit_step_from_reader(json::TextReader& r, TakeProfitStep& out);
// A JSON array of steps; anything else, null included, fails against "a sequence".
void take_profit_steps_from_reader(json::TextReader& r, std::vector<TakeProfitStep>& out);

// ---- whole inputs
// A command argument (already parsed); failures have no position.
Result<CoinConfig, json::ReadError> coin_config_from_value(const nlohmann::json& value);
Result<CoinConfig, json::ReadError> coin_config_from_text(std::string_view text);

// ---- writers: compact JSON, keys in declared order, `margin` always under "margin".
void serialize_coin_config(json::Writer& w, const CoinConfig& v);
void serialize_kestravel_params(json::Writer& w, const KestravelParams& v);
void serialize_take_profit_steps(json::Writer& w, const std::vector<TakeProfitStep>& v);
std::string write_coin_config(const CoinConfig& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::TakeProfitStep)
ZORVAN_CODEC_DECLARE(zorvan::records::KestravelParams)
ZORVAN_CODEC_DECLARE(zorvan::records::CoinConfig)
