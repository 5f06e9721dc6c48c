/*
 * Maps the four analysis job records between JSON and C++. One field list per record drives both
 * directions: a parsed command argument goes through read_value into the record, and write_compact
 * turns the record into a request body. A change to a list therefore alters what is accepted and
 * what is sent.
 */
#include "records/requests/job_requests.h"

#include "records/exchange_rules_tables.h"
#include "records/json/codec_define.h"

namespace zorvan::records {

constexpr auto CalcJobRequest::json_fields() {
    using namespace json;
    using R = CalcJobRequest;
    // min_gap_pct and entry may be missing from the argument; the other keys have no fallback
    // here.
    return fields(field("symbol", &R::symbol), field("interval", &R::interval),
                  field("from_ms", &R::from_ms), field("to_ms", &R::to_ms), field("margin", &R::margin),
                  field("max_orders", &R::max_orders), field("min_gap_pct", &R::min_gap_pct).or_default(),
                  field("entry", &R::entry).or_default().skip_if_none());
}

constexpr auto ReportRequest::json_fields() {
    using namespace json;
    using R = ReportRequest;
    return fields(field("config", &R::config), field("from_ms", &R::from_ms), field("to_ms", &R::to_ms),
                  field("deposit", &R::deposit).or_default().skip_if_none());
}

constexpr auto SweepRequest::json_fields() {
    using namespace json;
    using R = SweepRequest;
    // An argument without reinvest_pct reads as 100, the same number as the member's initializer,
    // so change both together. The two fallback flags are written differently: with both false the
    // body holds "mmr_fallback":false but no lot_fallback key.
    return fields(field("symbol", &R::symbol), field("interval", &R::interval),
                  field("from_ms", &R::from_ms), field("to_ms", &R::to_ms), field("axes", &R::axes),
                  field("adx_period", &R::adx_period), field("adx_threshold", &R::adx_threshold),
                  field("margin", &R::margin).alias("margin_usdt"), field("leverage", &R::leverage),
                  field("min_trade_days", &R::min_trade_days),
                  field("min_gap_pct", &R::min_gap_pct).or_default(),
                  field("oos_pct", &R::oos_pct).or_default(), field("reinvest", &R::reinvest).or_default(),
                  field("reinvest_pct", &R::reinvest_pct).or_default(std::uint8_t{100}),
                  field("deposit", &R::deposit).or_default().skip_if_none(),
                  field("mmr", &R::mmr).or_default().skip_if_none(),
                  field("mmr_fallback", &R::mmr_fallback).or_default(),
                  field("lot", &R::lot).or_default().skip_if_none(),
                  field("lot_fallback", &R::lot_fallback).or_default().skip_if_false(),
                  field("row_rules", &R::row_rules).or_default());
}

constexpr auto KestravelSweepRequest::json_fields() {
    using namespace json;
    using R = KestravelSweepRequest;
    // From deposit to row_rules the fields and their options repeat those of SweepRequest, so
    // lot_fallback is left out when false here too.
    return fields(field("symbol", &R::symbol), field("interval", &R::interval),
                  field("from_ms", &R::from_ms), field("to_ms", &R::to_ms), field("axes", &R::axes),
                  field("margin", &R::margin), field("leverage", &R::leverage),
                  field("oos_pct", &R::oos_pct).or_default(),
                  field("deposit", &R::deposit).or_default().skip_if_none(),
                  field("mmr", &R::mmr).or_default().skip_if_none(),
                  field("mmr_fallback", &R::mmr_fallback).or_default(),
                  field("lot", &R::lot).or_default().skip_if_none(),
                  field("lot_fallback", &R::lot_fallback).or_default().skip_if_false(),
                  field("row_rules", &R::row_rules).or_default());
}

}  // namespace zorvan::records

// These must follow the field lists: json_fields returns auto, and a function with a deduced
// return type cannot be used before its body is seen.
ZORVAN_CODEC_DEFINE(zorvan::records::CalcJobRequest)
ZORVAN_CODEC_DEFINE(zorvan::records::ReportRequest)
ZORVAN_CODEC_DEFINE(zorvan::records::SweepRequest)
ZORVAN_CODEC_DEFINE(zorvan::records::KestravelSweepRequest)

namespace zorvan::records {

// The readers hand a failure back in the Result with its ReadError unchanged; adding the command's
// name to it is left to the caller.
Result<CalcJobRequest, json::ReadError> calc_job_request_from_value(const nlohmann::json& v) {
    return json::read_value<CalcJobRequest>(v);
}
Result<ReportRequest, json::ReadError> report_request_from_value(const nlohmann::json& v) {
    return json::read_value<ReportRequest>(v);
}
Result<SweepRequest, json::ReadError> sweep_request_from_value(const nlohmann::json& v) {
    return json::read_value<SweepRequest>(v);
}
Result<KestravelSweepRequest, json::ReadError> kestravel_sweep_request_from_value(const nlohmann::json& v) {
    return json::read_value<KestravelSweepRequest>(v);
}

// Key order in these bodies is the order of the arguments to fields(), not that of the struct
// members, so moving an entry there changes the text.
std::string write_calc_job_request(const CalcJobRequest& v) { return json::write_compact(v); }
std::string write_report_request(const ReportRequest& v) { return json::write_compact(v); }
std::string write_sweep_request(const SweepRequest& v) { return json::write_compact(v); }
std::string write_kestravel_sweep_request(const KestravelSweepRequest& v) { return json::write_compact(v); }

// These two write into the caller's Writer instead of returning text, so the table can sit inside
// a larger document.
void serialize_mmr_table(json::Writer& w, const MmrTable& v) { json::Codec<MmrTable>::write(w, v); }
// LotRules is the type in zorvan::records, not the five-field one of the same name in the nested
// requests namespace.
void serialize_lot_rules(json::Writer& w, const LotRules& v) { json::Codec<LotRules>::write(w, v); }

}  // namespace zorvan::records
