/*
 * Turns sample calls from the client's request builders into method-and-segment patterns, then
 * names the endpoint a given request belongs to. Builders are called with sentinel arguments, and
 * pattern() splits the resulting path and turns the sentinel segments into wildcards. The daemon
 * table and the account table are each built once, on first use, and share one matcher, match_in,
 * which prefers the pattern with more literal segments. Patterns and requests both go through
 * path_segments, so they are cut up by the same rules.
 */
#include "tests/support/stand_ins/endpoint_table.h"

#include "cabinet/cabinet_client.h"
#include "cabinet/oauth_client.h"
#include "client/daemon_api.h"
#include "records/requests/rows_query.h"

namespace zorvan::test {

namespace api = client::api;

namespace {

// Values no real request carries, so that the segments they fill can be told apart.
constexpr std::string_view any_symbol = "QQSENTINELQQ";
// Compared in its decimal form, so an id becomes a wildcard only where a builder writes it as
// plain digits filling a whole segment.
constexpr std::int64_t any_id = 918273645;

// Replaces only whole segments equal to a sentinel: /v1/coins/QQSENTINELQQ/stop becomes v1, coins,
// *, stop. A sentinel in the query vanishes with it, since path_segments drops the query.
EndpointPattern pattern(std::string name, const client::DaemonCall& call) {
  EndpointPattern p{std::move(name), call.method, path_segments(call.path)};
  for (auto& s : p.segments) {
    if (s == any_symbol || s == std::to_string(any_id)) s = "*";
  }
  return p;
}

// Arguments other than the sentinels are fillers for the builders' parameters. One that a builder
// puts into the path itself stays a literal segment and then matches that value alone, so a new
// entry needs sym or any_id wherever its path varies.
std::vector<EndpointPattern> build() {
  const std::string sym(any_symbol);
  // Bodies play no part in matching, so an empty object does for the calls that need one.
  const client::JsonText body{"{}"};
  std::vector<EndpointPattern> t;
  auto add = [&](const char* name, const client::DaemonCall& c) { t.push_back(pattern(name, c)); };
  add("info", api::info());
  add("system", api::system());
  add("pairing_token", api::pairing_token("t"));
  add("logs", api::logs(10, std::nullopt));
  add("logs_clear", api::logs_clear());
  add("cache_stats", api::cache_stats());
  add("cache_clear", api::cache_clear());
  add("cache_clear_symbol", api::cache_clear_symbol(sym));
  add("cache_clear_backtest", api::cache_clear_backtest());
  add("reset_trades", api::reset_trades());
  add("reset_exchange_keys", api::reset_exchange_keys());
  add("coins", api::coins(false));
  add("coin_start", api::coin_start(body, false));
  add("coin_reconfigure", api::coin_reconfigure(sym, body));
  add("coin_drop_pending", api::coin_drop_pending(sym));
  add("coin_stop", api::coin_stop(sym, "close_and_stop"));
  add("coin_pause", api::coin_pause(sym));
  add("coin_resume", api::coin_resume(sym));
  add("coin_retry", api::coin_retry(sym));
  add("coin_adopt", api::coin_adopt(sym));
  add("coin_move_take", api::coin_move_take(sym, 1.0));
  add("coin_move_stop", api::coin_move_stop(sym, 1.0));
  add("coin_close_part", api::coin_close_part(sym, 50));
  add("archive", api::archive());
  add("archive_delete", api::archive_delete(any_id));
  add("connections", api::connections());
  add("connection_add", api::connection_add(body, std::nullopt));
  add("connection_rename", api::connection_rename(any_id, std::nullopt));
  add("connection_delete", api::connection_delete(any_id));
  add("exchange_keys_status", api::exchange_keys_status());
  add("push_exchange_keys", api::push_exchange_keys(body));
  add("replace_bybit_key", api::replace_bybit_key("k", "s"));
  add("replace_agent_key", api::replace_agent_key("k"));
  add("account_balance", api::account_balance());
  add("margin_to_cross", api::margin_to_cross());
  add("watchlist", api::watchlist());
  add("watchlist_add", api::watchlist_add(sym));
  add("watchlist_remove", api::watchlist_remove(sym));
  add("instrument", api::instrument(sym));
  add("instrument_for_config", api::instrument_for_config(sym));
  add("instruments", api::instruments("B"));
  add("backtest_instruments", api::backtest_instruments("B"));
  add("klines", api::klines(sym, "15", 10, std::nullopt, std::nullopt));
  add("backtest_candles", api::backtest_candles(sym, "15", 0, 1, "15"));
  add("trades", api::trades(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  add("trade_symbols", api::trade_symbols());
  add("jobs", api::jobs(std::nullopt, std::nullopt));
  add("calc_start", api::calc_start(body));
  add("sweep_start", api::sweep_start(body));
  add("sweep_kestravel", api::sweep_kestravel(body));
  add("calc_result", api::calc_result(any_id));
  add("job_delete", api::job_delete(any_id));
  add("job_cancel", api::job_cancel(any_id));
  add("report_start", api::report_start(body));
  add("report_get", api::report_get(any_id));
  add("report_cancel", api::report_cancel(any_id));
  add("sweep_rows", api::sweep_rows(any_id, records::RowsQuery{}));
  add("kestravel_rows", api::kestravel_rows(any_id, records::RowsQuery{}));
  // The event stream's upgrade: the stream client has no builder of its own for this path.
  t.push_back(EndpointPattern{"live_stream", "GET", {"v1", "ws"}});
  return t;
}

}  // namespace

// Skips slashes one by one before each segment, so leading, doubled and trailing ones leave no
// empty entry: "//v1/coins/?x=1" gives v1, coins. An empty target or a lone "/" gives an empty
// list.
std::vector<std::string> path_segments(std::string_view target) {
  // Without a '?', find returns npos and substr keeps the whole target.
  std::string_view path = target.substr(0, target.find('?'));
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    // The last segment may have no slash after it, so it runs to the end of the path.
    if (end == std::string_view::npos) end = path.size();
    out.emplace_back(path.substr(i, end - i));
    i = end;
  }
  return out;
}

// Built at the first call, by one thread even if several arrive together. Later calls get the same
// table, so the reference may be kept while the program runs.
const std::vector<EndpointPattern>& daemon_endpoint_table() {
  static const std::vector<EndpointPattern> table = build();
  return table;
}

namespace {

// The cabinet builders give only a path, so the method is written beside each one. It has to agree
// with what the client sends, or the request finds no entry.
std::vector<EndpointPattern> build_account() {
  namespace cab = cabinet;
  std::vector<EndpointPattern> t;
  auto add = [&](const char* name, const char* method, const std::string& path) {
    // DaemonCall serves here only to carry the method and path into pattern().
    t.push_back(pattern(name, client::DaemonCall{.method = method, .path = path}));
  };
  add("device_code", "POST", cab::device_code_path());
  add("token", "POST", cab::token_path());
  add("revoke", "POST", cab::revoke_path());
  add("me", "GET", cab::me_path());
  add("favorites", "GET", cab::favorites_path(1, 50, {cab::LabListFilter::All{}}));
  add("favorite_save", "POST", cab::favorite_save_path());
  add("favorite_lookup", "POST", cab::favorite_lookup_path());
  add("favorite_report", "GET", cab::favorite_path(any_id, "/report"));
  add("favorite_list", "PUT", cab::favorite_path(any_id, "/list"));
  add("favorite_delete", "DELETE", cab::favorite_path(any_id));
  add("library", "GET", cab::library_path(1, 50));
  add("library_add", "POST", cab::library_add_path());
  add("share_create", "POST", cab::share_create_path());
  add("share_open", "POST", cab::share_open_path());
  add("lab_lists", "GET", cab::lab_lists_page_path());
  add("lab_list_create", "POST", cab::lab_list_path(std::nullopt));
  // Update and delete have the same pattern and differ only by method, which match_in compares
  // before it looks at the segments.
  add("lab_list_update", "PATCH", cab::lab_list_path(any_id));
  add("lab_list_delete", "DELETE", cab::lab_list_path(any_id));
  add("notifications", "GET", cab::notifications_target());
  add("notifications_update", "PUT", cab::notifications_target());
  add("telegram_link", "POST", cab::notifications_target("/telegram/link"));
  add("release", "GET", cab::release_path());
  return t;
}

// Scans the whole table and keeps the fitting entry with the most literal segments. For
// /v1/coins/archive, a pattern v1, coins, archive scores 3 and v1, coins, * scores 2, so the first
// wins wherever it stands in the table.
std::optional<std::string> match_in(const std::vector<EndpointPattern>& table, std::string_view method,
                                    std::string_view target) {
  const auto segments = path_segments(target);
  // Exact segments win over variable ones: "/v1/coins/archive" is the archive, not a coin.
  const EndpointPattern* best = nullptr;
  // Starting below zero lets a fitting pattern without literal segments, which scores 0, still be
  // chosen.
  int best_exact = -1;
  for (const auto& p : table) {
    // Methods compare exactly, case included. Equal segment counts mean that a wildcard stands for
    // one segment, not for none or several, and keep the index below within both lists.
    if (p.method != method || p.segments.size() != segments.size()) continue;
    int exact = 0;
    bool ok = true;
    for (std::size_t i = 0; i < segments.size() && ok; ++i) {
      // A wildcard accepts whatever is there but adds nothing to the score.
      if (p.segments[i] == "*") continue;
      ok = p.segments[i] == segments[i];
      ++exact;
    }
    // Strictly greater, so on a tie the earlier table entry stays.
    if (ok && exact > best_exact) {
      best = &p;
      best_exact = exact;
    }
  }
  if (!best) return std::nullopt;
  return best->name;
}

}  // namespace

std::optional<std::string> match_daemon_endpoint(std::string_view method, std::string_view target) {
  return match_in(daemon_endpoint_table(), method, target);
}

const std::vector<EndpointPattern>& account_endpoint_table() {
  static const std::vector<EndpointPattern> table = build_account();
  return table;
}

// Looks in the account table alone; names such as "info" from the daemon table cannot come back
// from here.
std::optional<std::string> match_account_endpoint(std::string_view method, std::string_view target) {
  return match_in(account_endpoint_table(), method, target);
}

}  // namespace zorvan::test
