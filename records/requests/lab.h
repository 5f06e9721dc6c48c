#pragma once
// The strategy lab's requests to the account service: the identity of one strategy setting, a
// setting to save with its headline results, and the small bodies of the list and library calls.
// Read from command arguments, written as request bodies; the service interprets the content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>  // `params` and `report` are held as JSON values

#include "records/json/codec_decl.h"
#include "records/json/read_error.h"
#include "records/json/result.h"

namespace zorvan::records {

struct FavoriteIdentity {
    std::string strategy_id;  // the service's id ("rsi_mr", "kestravel")
    std::string symbol;
    std::string candle_type;
    std::int64_t optimization_period_days = 0;
    std::string timeframe;
    nlohmann::json params;  // any JSON value, null included; written with keys in order

    static constexpr std::string_view json_name = "FavoriteIdentity";
    static constexpr auto json_fields();
    bool operator==(const FavoriteIdentity&) const = default;
};

struct FavoriteSnapshot {
    double net_profit = 0;
    double win_rate_pct = 0;
    double max_drawdown_pct = 0;

    static constexpr std::string_view json_name = "FavoriteSnapshot";
    static constexpr auto json_fields();
    bool operator==(const FavoriteSnapshot&) const = default;
};

struct FavoriteCombo {
    std::string strategy_id;
    std::string symbol;
    std::string candle_type;
    std::int64_t optimization_period_days = 0;
    std::string timeframe;
    nlohmann::json params;
    FavoriteSnapshot snapshot;
    nlohmann::json report;  // the saved report document; null is accepted
    std::optional<std::string> candle_interval;  // written as null when absent
    std::optional<std::int64_t> candle_start_ms;
    std::optional<std::int64_t> candle_end_ms;

    static constexpr std::string_view json_name = "FavoriteCombo";
    static constexpr auto json_fields();
    bool operator==(const FavoriteCombo&) const = default;
};

Result<FavoriteIdentity, json::ReadError> favorite_identity_from_value(const nlohmann::json& v);
Result<FavoriteCombo, json::ReadError> favorite_combo_from_value(const nlohmann::json& v);
Result<FavoriteSnapshot, json::ReadError> favorite_snapshot_from_value(const nlohmann::json& v);
// The key matcher of FavoriteCombo: 0 `strategy_id` … 10 `candle_end_ms`, 11 for any other key.
std::size_t favorite_combo_field_id(std::string_view key);

std::string serialize_favorite_identity(const FavoriteIdentity& v);
std::string serialize_favorite_combo(const FavoriteCombo& v);
std::string serialize_favorite_id_body(std::int64_t favorite_id);      // {"favorite_id":…}
std::string serialize_lab_list_body(std::string_view name, std::string_view color);  // {"name","color"}
std::string serialize_list_id_body(std::optional<std::int64_t> list_id);  // {"list_id":… or null}

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::FavoriteIdentity)
ZORVAN_CODEC_DECLARE(zorvan::records::FavoriteSnapshot)
ZORVAN_CODEC_DECLARE(zorvan::records::FavoriteCombo)
