/*
 * Reads and writes the strategy lab's records and builds its small request bodies. The records
 * pass through their field lists in both directions, while the bodies without a record of their
 * own are written key by key with a Writer. The key matcher relies on the FavoriteCombo list as
 * well, so its numbers follow that list's order.
 */
#include "records/requests/lab.h"

#include "records/json/codec_define.h"

namespace zorvan::records {

constexpr auto FavoriteIdentity::json_fields() {
    using namespace json;
    using R = FavoriteIdentity;
    return fields(field("strategy_id", &R::strategy_id), field("symbol", &R::symbol),
                  field("candle_type", &R::candle_type),
                  field("optimization_period_days", &R::optimization_period_days),
                  field("timeframe", &R::timeframe), field("params", &R::params));
}

constexpr auto FavoriteSnapshot::json_fields() {
    using namespace json;
    using R = FavoriteSnapshot;
    return fields(field("net_profit", &R::net_profit), field("win_rate_pct", &R::win_rate_pct),
                  field("max_drawdown_pct", &R::max_drawdown_pct));
}

constexpr auto FavoriteCombo::json_fields() {
    using namespace json;
    using R = FavoriteCombo;
    // The first six entries match FavoriteIdentity in name and order. Position is also the number
    // favorite_combo_field_id returns: snapshot is 6 and report 7, so an entry inserted earlier
    // shifts the later ones. The candle window fields have no skip_if_none, so an absent start or
    // end is written as null too.
    return fields(field("strategy_id", &R::strategy_id), field("symbol", &R::symbol),
                  field("candle_type", &R::candle_type),
                  field("optimization_period_days", &R::optimization_period_days),
                  field("timeframe", &R::timeframe), field("params", &R::params),
                  field("snapshot", &R::snapshot), field("report", &R::report),
                  field("candle_interval", &R::candle_interval), field("candle_start_ms", &R::candle_start_ms),
                  field("candle_end_ms", &R::candle_end_ms));
}

}  // namespace zorvan::records

ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteIdentity)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteSnapshot)
ZORVAN_CODEC_DEFINE(zorvan::records::FavoriteCombo)

namespace zorvan::records {

Result<FavoriteIdentity, json::ReadError> favorite_identity_from_value(const nlohmann::json& v) {
    return json::read_value<FavoriteIdentity>(v);
}
Result<FavoriteCombo, json::ReadError> favorite_combo_from_value(const nlohmann::json& v) {
    return json::read_value<FavoriteCombo>(v);
}
Result<FavoriteSnapshot, json::ReadError> favorite_snapshot_from_value(const nlohmann::json& v) {
    return json::read_value<FavoriteSnapshot>(v);
}

std::size_t favorite_combo_field_id(std::string_view key) {
    std::size_t hint = 0;
    int i = json::RecordTable<FavoriteCombo>::match(key, hint);
    // A negative match means an unknown key and becomes N, the field count. The test must come
    // before the cast, since -1 as size_t would be a huge index.
    return i < 0 ? json::RecordTable<FavoriteCombo>::N : static_cast<std::size_t>(i);
}

std::string serialize_favorite_identity(const FavoriteIdentity& v) { return json::write_compact(v); }
std::string serialize_favorite_combo(const FavoriteCombo& v) { return json::write_compact(v); }

std::string serialize_favorite_id_body(std::int64_t favorite_id) {
    json::Writer w;
    w.begin_object();
    w.plain_key("favorite_id");
    w.i64(favorite_id);
    w.end_object();
    return w.take();
}

// Both keys are written whatever the texts hold, so an empty color still has its key.
std::string serialize_lab_list_body(std::string_view name, std::string_view color) {
    json::Writer w;
    w.begin_object();
    w.plain_key("name");
    w.string(name);
    w.plain_key("color");
    w.string(color);
    w.end_object();
    return w.take();
}

std::string serialize_list_id_body(std::optional<std::int64_t> list_id) {
    json::Writer w;
    w.begin_object();
    w.plain_key("list_id");
    // Only an absent id gives null; an id of 0 is present and is written as 0.
    if (list_id) w.i64(*list_id);
    else w.null();
    w.end_object();
    return w.take();
}

}  // namespace zorvan::records
