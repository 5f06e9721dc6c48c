/*
 * Gives callers plain functions for reading and writing coin configurations, while the work is
 * done by codecs driven by each record's json_fields() table. The functions that take a TextReader
 * go on from where it stands and throw on failure; the two that take a whole input return a Result
 * instead.
 */
#include "records/coin_config.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::TakeProfitStep)
ZORVAN_CODEC_DEFINE(zorvan::records::KestravelParams)
ZORVAN_CODEC_DEFINE(zorvan::records::CoinConfig)

namespace zorvan::records {

using json::Codec;

// `symbol` is 0 and `margin` is 4, so "margin_usdt" gives 4 too; inserting a field ahead of them
// shifts these numbers.
std::size_t coin_config_field_id(std::string_view key) {
    return daemon_detail::field_id<CoinConfig>(key);
}

// `sma_period` is 0 and `first_entry` is 7, so an unknown key gives 8.
std::size_t kestravel_params_field_id(std::string_view key) {
    return daemon_detail::field_id<KestravelParams>(key);
}

void coin_config_from_reader(json::TextReader& r, CoinConfig& out) { Codec<CoinConfig>::read(r, out); }

void opt_coin_config_from_reader(json::TextReader& r, std::optional<CoinConfig>& out) {
    Codec<std::optional<CoinConfig>>::read(r, out);
}

void kestravel_params_from_reader(json::TextReader& r, KestravelParams& out) {
    Codec<KestravelParams>::read(r, out);
}

void opt_kestravel_params_from_reader(json::TextReader& r, std::optional<KestravelParams>& out) {
    Codec<std::optional<KestravelParams>>::read(r, out);
}

void take_profit_step_from_reader(json::TextReader& r, TakeProfitStep& out) {
    Codec<TakeProfitStep>::read(r, out);
}

void take_profit_steps_from_reader(json::TextReader& r, std::vector<TakeProfitStep>& out) {
    Codec<std::vector<TakeProfitStep>>::read(r, out);
}

Result<CoinConfig, json::ReadError> coin_config_from_value(const nlohmann::json& value) {
    return json::read_value<CoinConfig>(value);
}

Result<CoinConfig, json::ReadError> coin_config_from_text(std::string_view text) {
    return json::read_text<CoinConfig>(text);
}

void serialize_coin_config(json::Writer& w, const CoinConfig& v) { Codec<CoinConfig>::write(w, v); }

void serialize_kestravel_params(json::Writer& w, const KestravelParams& v) {
    Codec<KestravelParams>::write(w, v);
}

// Leaving out an empty list is a rule of the `targets` field in KestravelParams; here the bare
// list is written, with no key to drop.
void serialize_take_profit_steps(json::Writer& w, const std::vector<TakeProfitStep>& v) {
    Codec<std::vector<TakeProfitStep>>::write(w, v);
}

std::string write_coin_config(const CoinConfig& v) { return json::write_compact(v); }

}  // namespace zorvan::records
