#pragma once
// The daemon's HTTP API as the client uses it: one function per endpoint that gives the method,
// the path with its query, and the body, ready for DaemonClient::call. Reply records are chosen
// by the caller (the comment on each function names the record the daemon answers with).
//
//   auto coins = client.call<CoinsResponse>(api::coins(false));
//   auto done = client.call_empty(api::job_cancel(42));
//
// Text that goes into a path segment or a query value is percent-encoded; the trading calls
// (coins, watchlist, instrument for a configuration) keep ':' '@' '~' as they are
// (encode_value). A symbol placed in a path segment as "." or ".." would change which endpoint
// is called (for the cache calls also an empty one or one with a control character); such a
// call carries a refusal and is answered without any traffic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/url.h"
#include "records/errors/error_body.h"

namespace zorvan::client {

struct DaemonCall {
  std::string method{};
  std::string path{};               // path and query, without the connection parameter
  std::optional<std::string> body{};  // JSON text; the null body is the text "null"
  bool connection_scoped = false;   // the client's connection id is appended only to these
  bool missing_on_404 = false;      // any 404 means the daemon build lacks this endpoint
  std::optional<records::Refusal> refusal{};  // a problem found in the arguments: nothing is sent
};

// A JSON text written elsewhere (a record's writer), passed through as the body or a member.
struct JsonText {
  std::string text;
};

namespace api {

// Writers of the small bodies: compact JSON, keys in fixed order.
std::string body_agent_key(std::string_view private_key);
std::string body_bybit_key(std::string_view api_key, std::string_view api_secret);
std::string body_watchlist_symbol(std::string_view symbol);
std::string body_stop_kind(std::string_view kind);  // one of the four StopKind names
std::string body_stop_price(double price);
std::string body_take_price(std::optional<double> price);
std::string body_close_part(double percent);
std::string body_pairing_token(std::string_view token);
std::string body_connection_add(const JsonText& keys, const std::optional<std::string>& label);
std::string body_connection_label(const std::optional<std::string>& label);

// Server and upkeep.
DaemonCall info();                                    // InfoResponse
DaemonCall system();                                  // SystemInfo; 404: the daemon has no such report
DaemonCall pairing_token(std::string_view token);     // any JSON; 404 special
DaemonCall logs(std::uint64_t limit, const std::optional<std::string>& level);  // LogsResponse
DaemonCall logs_clear();                              // any JSON
DaemonCall cache_stats();                             // CacheStats
DaemonCall cache_clear();                             // CacheStats
DaemonCall cache_clear_symbol(std::string_view symbol);  // CacheStats
DaemonCall cache_clear_backtest();                    // CacheStats
DaemonCall reset_trades();                            // any JSON
DaemonCall reset_exchange_keys();                     // any JSON

// Coins (replies: CoinsResponse, the archive: ArchiveResponse).
DaemonCall coins(bool all);
DaemonCall coin_start(const JsonText& config, bool adopt);
DaemonCall coin_reconfigure(std::string_view symbol, const JsonText& config);
DaemonCall coin_drop_pending(std::string_view symbol);
DaemonCall coin_stop(std::string_view symbol, std::string_view kind);
DaemonCall coin_pause(std::string_view symbol);
DaemonCall coin_resume(std::string_view symbol);
DaemonCall coin_retry(std::string_view symbol);
DaemonCall coin_adopt(std::string_view symbol);
DaemonCall coin_move_take(std::string_view symbol, std::optional<double> price);
DaemonCall coin_move_stop(std::string_view symbol, double price);
DaemonCall coin_close_part(std::string_view symbol, double percent);
DaemonCall archive();
DaemonCall archive_delete(std::int64_t id);

// Exchange access (ConnectionsResponse, ExchangeKeysStatus, AccountBalance).
DaemonCall connections();
DaemonCall connection_add(const JsonText& keys, const std::optional<std::string>& label);
DaemonCall connection_rename(std::int64_t id, const std::optional<std::string>& label);
DaemonCall connection_delete(std::int64_t id);
DaemonCall exchange_keys_status();
DaemonCall push_exchange_keys(const JsonText& keys);  // ExchangeKeysPush
DaemonCall replace_bybit_key(std::string_view api_key, std::string_view api_secret);  // 404 special
DaemonCall replace_agent_key(std::string_view private_key);                           // 404 special
DaemonCall account_balance();
DaemonCall margin_to_cross();

// Market data.
DaemonCall watchlist();                               // WatchlistResponse
DaemonCall watchlist_add(std::string_view symbol);    // WatchlistResponse
DaemonCall watchlist_remove(std::string_view symbol);  // WatchlistResponse
DaemonCall instrument(std::string_view symbol);       // InstrumentView; symbol trimmed, upper-cased
DaemonCall instrument_for_config(std::string_view symbol);  // ResolvedInstrument; lookup_symbol form
// The query is the search text already reduced by sanitize_instrument_query; it is upper-cased here.
DaemonCall instruments(std::string_view query);           // InstrumentsResponse
DaemonCall backtest_instruments(std::string_view query);  // InstrumentsResponse
DaemonCall klines(std::string_view symbol, std::string_view interval, std::optional<std::uint32_t> limit,
                  std::optional<std::int64_t> end_ms, std::optional<bool> refresh);  // KlinesResponse
DaemonCall backtest_candles(std::string_view symbol, std::string_view interval, std::int64_t from_ms,
                            std::int64_t to_ms, std::string_view display);  // CandleColumns; Timeframe names
DaemonCall trades(std::optional<std::uint32_t> limit, const std::optional<std::string>& symbol,
                  std::optional<std::int64_t> since_ms, std::optional<std::int64_t> before_ts,
                  std::optional<std::int64_t> before_id);  // TradesResponse
DaemonCall trade_symbols();                                // TradeSymbolsResponse

// Jobs and backtest reports.
DaemonCall jobs(std::optional<std::int64_t> before, std::optional<std::uint32_t> limit);  // JobsResponse
DaemonCall calc_start(const JsonText& request);            // JobCreated; CalcJobRequest
DaemonCall sweep_start(const JsonText& request);           // JobCreated; SweepRequest
DaemonCall sweep_kestravel(const JsonText& request);       // JobCreated; KestravelSweepRequest
DaemonCall calc_result(std::int64_t id);                   // CalcOutcome
DaemonCall job_delete(std::int64_t id);                    // not read
DaemonCall job_cancel(std::int64_t id);                    // not read
DaemonCall report_start(const JsonText& request);          // ReportTicket; ReportRequest
DaemonCall report_get(std::uint64_t id);                   // ReportStatus
DaemonCall report_cancel(std::uint64_t id);                // not read

// SweepPage; Query as for sweep_rows_path.
template <class Query>
DaemonCall sweep_rows(std::int64_t id, const Query& query) {
  return DaemonCall{.method = "GET", .path = sweep_rows_path(id, query)};
}

// KestravelSweepPage: six of the query's fields; only_passed and ranges are not sent.
template <class Query>
DaemonCall kestravel_rows(std::int64_t id, const Query& query) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string path = "/v1/jobs/" + std::to_string(id) + "/kestravel-rows?sort=" + percent_encode(query.sort);
  path += std::string("&desc=") + flag(query.desc);
  path += "&offset=" + std::to_string(query.offset);
  path += "&limit=" + std::to_string(query.limit);
  path += std::string("&only_profitable=") + flag(query.only_profitable);
  path += "&min_trades=" + std::to_string(query.min_trades);
  return DaemonCall{.method = "GET", .path = std::move(path)};
}

}  // namespace api
}  // namespace zorvan::client
