/*
 * Turns the arguments of a daemon request into a DaemonCall: method, path with query, optional
 * JSON body and flags. Nothing is sent here. Small bodies go through records whose field lists
 * drive the JSON writer, while JSON made by the caller (JsonText) is passed on as text. A bad
 * symbol or stop kind does not make the function fail: the call comes back with its refusal set,
 * so refusal has to be looked at before sending. Helpers that can set it take the call by
 * reference, so those functions create the call first and fill in the path afterwards.
 */
#include "client/daemon_api.h"

#include <array>
#include <charconv>
#include <cmath>

#include "client/symbol_text.h"
#include "records/json/json.h"

namespace zorvan::client::api {

namespace {

// The stop kinds that coin_stop accepts; another one makes its call a refusal.
constexpr std::array<std::string_view, 4> stop_kinds = {"close_and_continue", "close_and_stop", "keep_position",
                                                       "after_cycle"};

namespace json = records::json;

// Floats of the bodies: the shortest text that reads back as the same double ("25", "1.5"), null
// when not finite or absent.
struct BodyNumber {
  static void write(json::Writer& w, std::optional<double> v) {
    // JSON has no NaN or infinity, so these are written as null, like an absent value.
    if (!v || !std::isfinite(*v)) return w.null();
    // The shortest form of a double takes at most 24 characters, so 32 bytes are enough.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v);
    if (ec != std::errc{}) return w.null();
    w.raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  }
};

// A member whose JSON text was written by its own record's writer.
struct RawJson {
  // The text goes in without quotes or escapes, so it has to be complete JSON already.
  static void write(json::Writer& w, const std::string& text) { w.raw(text); }
};

DaemonCall call(std::string method, std::string path, std::optional<std::string> body = std::nullopt,
                bool connection_scoped = false) {
  // The refusal and missing_on_404 keep their defaults; functions that need them set them on the
  // returned call.
  return DaemonCall{.method = std::move(method), .path = std::move(path), .body = std::move(body),
                    .connection_scoped = connection_scoped};
}

// A symbol that becomes a path segment. The call carries a refusal when the text could leave
// its segment or name another endpoint.
std::string segment(std::string_view text, DaemonCall& call) {
  // The path is still built after a refusal, so a filled path does not show that the call may be
  // sent.
  if (auto problem = path_segment_problem(text)) {
    call.refusal = records::refusal_with_detail(records::ErrorCode::SymbolInvalid,
                                                "недопустимый символ инструмента: " + *problem);
  }
  return percent_encode(text);
}

// A symbol of a trading call as its one path segment: any text goes, encoded; only "." and
// "..", which the URL rules would resolve into another endpoint, make the call a refusal.
std::string symbol_segment(std::string_view text, DaemonCall& call) {
  // URL rules read "%2E" as a dot too, so encoding could not keep these two as plain text.
  if (is_dot_segment(text)) {
    call.refusal = records::refusal_with_detail(records::ErrorCode::SymbolInvalid,
                                                "недопустимое значение в пути запроса: \"" + std::string(text) + "\"");
  }
  return encode_value(text);
}

// A symbol that goes into a query value. Encoding keeps it inside its value, but an empty
// symbol, "." or "..", or one with a control character names no instrument: the call carries
// a refusal and is answered without any traffic.
std::string symbol_value(std::string_view text, DaemonCall& call) {
  // This is the same test as in segment, but the result is encoded as a query value.
  if (auto problem = path_segment_problem(text)) {
    call.refusal = records::refusal_with_detail(records::ErrorCode::SymbolInvalid,
                                                "недопустимый символ инструмента: " + *problem);
  }
  return encode_value(text);
}

DaemonCall coin_action(std::string method, std::string_view symbol, std::string_view action,
                       std::optional<std::string> body) {
  // The call exists before its path because symbol_segment may set the refusal on it. The last
  // argument makes the calls built here connection-scoped.
  DaemonCall c = call(std::move(method), "", std::move(body), true);
  c.path = "/v1/coins/" + symbol_segment(symbol, c) + std::string(action);
  return c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // ASCII letters alone change; the bytes of other UTF-8 characters are above 0x7F and pass
    // through.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}


}  // namespace

namespace {

// The small bodies, each one record written by the records writer: members in declared order,
// no white space.
struct AgentKeyBody {
  std::string private_key;
  static constexpr std::string_view json_name = "AgentKeyBody";
  // The string is the name that goes into the request; the C++ member can be renamed freely, but
  // changing the string changes what the daemon receives. The same holds for the records below.
  static constexpr auto json_fields() { return json::fields(json::field("private_key", &AgentKeyBody::private_key)); }
};
struct BybitKeyBody {
  std::string api_key, api_secret;
  static constexpr std::string_view json_name = "BybitKeyBody";
  static constexpr auto json_fields() {
    return json::fields(json::field("api_key", &BybitKeyBody::api_key), json::field("api_secret", &BybitKeyBody::api_secret));
  }
};
struct SymbolBody {
  std::string symbol;
  static constexpr std::string_view json_name = "SymbolBody";
  static constexpr auto json_fields() { return json::fields(json::field("symbol", &SymbolBody::symbol)); }
};
struct KindBody {
  std::string kind;
  static constexpr std::string_view json_name = "KindBody";
  static constexpr auto json_fields() { return json::fields(json::field("kind", &KindBody::kind)); }
};
struct PriceBody {
  // Serves both stops and takes: a stop passes a number, a take may pass nothing, which is written
  // as {"price":null} rather than left out.
  std::optional<double> price;
  static constexpr std::string_view json_name = "PriceBody";
  static constexpr auto json_fields() { return json::fields(json::field("price", &PriceBody::price).with<BodyNumber>()); }
};
struct PercentBody {
  std::optional<double> percent;
  static constexpr std::string_view json_name = "PercentBody";
  static constexpr auto json_fields() {
    return json::fields(json::field("percent", &PercentBody::percent).with<BodyNumber>());
  }
};
struct TokenBody {
  std::string token;
  static constexpr std::string_view json_name = "TokenBody";
  static constexpr auto json_fields() { return json::fields(json::field("token", &TokenBody::token)); }
};
struct ConnectionAddBody {
  std::string keys;  // already JSON
  // An absent label leaves the member out here, while LabelBody writes null.
  std::optional<std::string> label;
  static constexpr std::string_view json_name = "ConnectionAddBody";
  static constexpr auto json_fields() {
    return json::fields(json::field("keys", &ConnectionAddBody::keys).with<RawJson>(),
                        json::field("label", &ConnectionAddBody::label).skip_if_none());
  }
};
struct LabelBody {
  // There is no skip_if_none, so a rename without a label sends {"label":null}; an empty object
  // would not mention the label at all.
  std::optional<std::string> label;
  static constexpr std::string_view json_name = "LabelBody";
  static constexpr auto json_fields() { return json::fields(json::field("label", &LabelBody::label)); }
};

}  // namespace

std::string body_agent_key(std::string_view private_key) { return json::write_compact(AgentKeyBody{std::string(private_key)}); }

std::string body_bybit_key(std::string_view api_key, std::string_view api_secret) {
  return json::write_compact(BybitKeyBody{std::string(api_key), std::string(api_secret)});
}

std::string body_watchlist_symbol(std::string_view symbol) { return json::write_compact(SymbolBody{std::string(symbol)}); }
std::string body_stop_kind(std::string_view kind) { return json::write_compact(KindBody{std::string(kind)}); }
// The double converts to a filled optional, so 25.0 gives {"price":25}.
std::string body_stop_price(double price) { return json::write_compact(PriceBody{price}); }
std::string body_take_price(std::optional<double> price) { return json::write_compact(PriceBody{price}); }
// The percent is written as given: 12.5 gives {"percent":12.5}.
std::string body_close_part(double percent) { return json::write_compact(PercentBody{percent}); }
std::string body_pairing_token(std::string_view token) { return json::write_compact(TokenBody{std::string(token)}); }

std::string body_connection_add(const JsonText& keys, const std::optional<std::string>& label) {
  // The keys are nested as an object, not as a quoted string: keys {"a":1} with label "x" give
  // {"keys":{"a":1},"label":"x"}.
  return json::write_compact(ConnectionAddBody{keys.text, label});
}

std::string body_connection_label(const std::optional<std::string>& label) {
  return json::write_compact(LabelBody{label});
}

// Server and upkeep.
DaemonCall info() { return call("GET", "/v1/info"); }
DaemonCall system() { return call("GET", "/v1/system"); }

DaemonCall pairing_token(std::string_view token) {
  DaemonCall c = call("POST", "/v1/pairing/token", body_pairing_token(token));
  // call() has no parameter for this flag, so it is set afterwards; the two key replacements below
  // do the same.
  c.missing_on_404 = true;
  return c;
}

DaemonCall logs(std::uint64_t limit, const std::optional<std::string>& level) {
  // The limit is in every log request, so the optional level can be joined with "&" without asking
  // whether it comes first.
  std::string path = "/v1/logs?limit=" + std::to_string(limit);
  if (level) path += "&level=" + percent_encode(*level);
  return call("GET", std::move(path));
}

DaemonCall logs_clear() { return call("DELETE", "/v1/logs"); }
DaemonCall cache_stats() { return call("GET", "/v1/cache"); }
DaemonCall cache_clear() { return call("DELETE", "/v1/cache/klines"); }

DaemonCall cache_clear_symbol(std::string_view symbol) {
  DaemonCall c = call("DELETE", "");
  // Uses segment, which refuses more than the dot segments that symbol_segment stops, for example
  // control characters.
  c.path = "/v1/cache/klines/" + segment(symbol, c);
  return c;
}

DaemonCall cache_clear_backtest() { return call("DELETE", "/v1/cache/backtest"); }
DaemonCall reset_trades() { return call("POST", "/v1/reset/trades"); }
// The nullopt is there to reach the last argument: no body is sent, but the call is
// connection-scoped.
DaemonCall reset_exchange_keys() { return call("POST", "/v1/reset/exchange", std::nullopt, true); }

// Coins.
DaemonCall coins(bool all) { return call("GET", all ? "/v1/coins?connection=all" : "/v1/coins"); }

DaemonCall coin_start(const JsonText& config, bool adopt) {
  // adopt appears in the query when true and is left out when false; the config text becomes the
  // body unchanged.
  return call("POST", adopt ? "/v1/coins?adopt=true" : "/v1/coins", config.text, true);
}

DaemonCall coin_reconfigure(std::string_view symbol, const JsonText& config) {
  return coin_action("PUT", symbol, "/config", config.text);
}

DaemonCall coin_drop_pending(std::string_view symbol) {
  // nullopt means no body at all, unlike the "null" of the actions below.
  return coin_action("DELETE", symbol, "/config/pending", std::nullopt);
}

DaemonCall coin_stop(std::string_view symbol, std::string_view kind) {
  // The call is built first so that a refusal for the symbol is already known when the kind is
  // checked.
  DaemonCall c = coin_action("POST", symbol, "/stop", body_stop_kind(kind));
  bool known = false;
  for (auto k : stop_kinds) known = known || k == kind;
  // An unknown kind gets ClientInternal, a code apart from the symbol errors. A refusal already
  // set is kept: symbol ".." with an unknown kind reports the symbol.
  if (!known && !c.refusal) {
    c.refusal = records::refusal_with_detail(records::ErrorCode::ClientInternal, "неизвестный способ остановки монеты");
  }
  return c;
}

// The body is the JSON literal null, four characters, so this action and the three below send
// valid JSON though they have no arguments.
DaemonCall coin_pause(std::string_view symbol) { return coin_action("POST", symbol, "/pause", "null"); }
DaemonCall coin_resume(std::string_view symbol) { return coin_action("POST", symbol, "/resume", "null"); }
DaemonCall coin_retry(std::string_view symbol) { return coin_action("POST", symbol, "/retry", "null"); }
DaemonCall coin_adopt(std::string_view symbol) { return coin_action("POST", symbol, "/adopt", "null"); }

DaemonCall coin_move_take(std::string_view symbol, std::optional<double> price) {
  // Without a price the request still goes out, with an explicit null as the price.
  return coin_action("POST", symbol, "/take", body_take_price(price));
}

DaemonCall coin_move_stop(std::string_view symbol, double price) {
  // The path ends in /stop-price because coin_stop already posts to /stop.
  return coin_action("POST", symbol, "/stop-price", body_stop_price(price));
}

DaemonCall coin_close_part(std::string_view symbol, double percent) {
  return coin_action("POST", symbol, "/close-part", body_close_part(percent));
}

DaemonCall archive() { return call("GET", "/v1/coins/archive", std::nullopt, true); }

DaemonCall archive_delete(std::int64_t id) {
  // The id is a number, so it needs no encoding and cannot lead to a refusal.
  return call("DELETE", "/v1/coins/archive/" + std::to_string(id), std::nullopt, true);
}

// Exchange access.
DaemonCall connections() { return call("GET", "/v1/connections"); }

DaemonCall connection_add(const JsonText& keys, const std::optional<std::string>& label) {
  // This call and the rename and delete below are not connection-scoped: they add a connection or
  // name one by id in the path.
  return call("POST", "/v1/connections", body_connection_add(keys, label));
}

DaemonCall connection_rename(std::int64_t id, const std::optional<std::string>& label) {
  // An absent label is sent as null, not left out as in connection_add.
  return call("PATCH", "/v1/connections/" + std::to_string(id), body_connection_label(label));
}

DaemonCall connection_delete(std::int64_t id) { return call("DELETE", "/v1/connections/" + std::to_string(id)); }
DaemonCall exchange_keys_status() { return call("GET", "/v1/secrets/exchange", std::nullopt, true); }
// Sent without the connection scope, unlike the status request above. The caller's JSON is the
// whole body here, not a "keys" member as in connection_add.
DaemonCall push_exchange_keys(const JsonText& keys) { return call("POST", "/v1/secrets/exchange", keys.text); }

DaemonCall replace_bybit_key(std::string_view api_key, std::string_view api_secret) {
  DaemonCall c = call("POST", "/v1/secrets/exchange/key", body_bybit_key(api_key, api_secret), true);
  c.missing_on_404 = true;
  return c;
}

DaemonCall replace_agent_key(std::string_view private_key) {
  DaemonCall c = call("POST", "/v1/secrets/exchange/agent", body_agent_key(private_key), true);
  c.missing_on_404 = true;
  return c;
}

DaemonCall account_balance() { return call("GET", "/v1/account/balance", std::nullopt, true); }
// The switch takes no arguments, so the body is the JSON literal null, as for coin_pause.
DaemonCall margin_to_cross() { return call("POST", "/v1/account/margin/cross", "null", true); }

// Market data.
DaemonCall watchlist() { return call("GET", "/v1/watchlist", std::nullopt, true); }

DaemonCall watchlist_add(std::string_view symbol) {
  return call("POST", "/v1/watchlist", body_watchlist_symbol(symbol), true);
}

DaemonCall watchlist_remove(std::string_view symbol) {
  DaemonCall c = call("DELETE", "", std::nullopt, true);
  c.path = "/v1/watchlist/" + symbol_segment(symbol, c);
  return c;
}

DaemonCall instrument(std::string_view symbol) {
  DaemonCall c = call("GET", "", std::nullopt, true);
  // lookup_symbol runs first, so the check and the encoding apply to its result rather than to the
  // text given.
  c.path = "/v1/instrument?symbol=" + symbol_value(lookup_symbol(symbol), c);
  return c;
}

DaemonCall instrument_for_config(std::string_view symbol) {
  // Unlike instrument, this sets no refusal: whatever lookup_symbol returns is encoded and put
  // into the query.
  return call("GET", "/v1/instrument/for-config?symbol=" + encode_value(lookup_symbol(symbol)), std::nullopt, true);
}

DaemonCall instruments(std::string_view query) {
  // The query is raised to upper case here, so "btc" and "BTC" make the same request. An empty
  // query gives an empty value, not a missing parameter.
  return call("GET", "/v1/instruments?query=" + encode_value(upper(query)), std::nullopt, true);
}

DaemonCall backtest_instruments(std::string_view query) {
  // Same query handling as instruments, but the call is not connection-scoped.
  return call("GET", "/v1/backtest/instruments?query=" + encode_value(upper(query)));
}

DaemonCall klines(std::string_view symbol, std::string_view interval, std::optional<std::uint32_t> limit,
                  std::optional<std::int64_t> end_ms, std::optional<bool> refresh) {
  DaemonCall c = call("GET", "", std::nullopt, true);
  // The symbol is used as given, without lookup_symbol. A missing limit becomes 600: symbol
  // BTCUSDT with interval 60 gives /v1/klines?symbol=BTCUSDT&interval=60&limit=600.
  c.path = "/v1/klines?symbol=" + symbol_value(symbol, c) + "&interval=" + encode_value(interval) +
           "&limit=" + std::to_string(limit.value_or(600));
  if (end_ms) c.path += "&end_ms=" + std::to_string(*end_ms);
  // Absent and false mean the same: the parameter is left out.
  if (refresh.value_or(false)) c.path += "&refresh=true";
  return c;
}

DaemonCall backtest_candles(std::string_view symbol, std::string_view interval, std::int64_t from_ms,
                            std::int64_t to_ms, std::string_view display) {
  // The signature requires all five values, so the query has a fixed shape. The call is not
  // connection-scoped, in contrast to klines, and sets no refusal for the symbol.
  return call("GET", "/v1/backtest/candles?symbol=" + percent_encode(symbol) + "&interval=" +
                         percent_encode(interval) + "&from_ms=" + std::to_string(from_ms) +
                         "&to_ms=" + std::to_string(to_ms) + "&display=" + percent_encode(display));
}

DaemonCall trades(std::optional<std::uint32_t> limit, const std::optional<std::string>& symbol,
                  std::optional<std::int64_t> since_ms, std::optional<std::int64_t> before_ts,
                  std::optional<std::int64_t> before_id) {
  // The limit comes first and is always present, 200 by default, so the optional parts below can
  // start with "&".
  std::string path = "/v1/trades?limit=" + std::to_string(limit.value_or(200));
  if (symbol) path += "&symbol=" + percent_encode(*symbol);
  if (since_ms) path += "&since_ms=" + std::to_string(*since_ms);
  // The cursor is a pair: one half alone means nothing to the daemon.
  if (before_ts && before_id) {
    // For example, before_ts 1000 without before_id adds nothing to the path; with before_id 7 it
    // adds &before_ts=1000&before_id=7.
    path += "&before_ts=" + std::to_string(*before_ts) + "&before_id=" + std::to_string(*before_id);
  }
  return call("GET", std::move(path), std::nullopt, true);
}

DaemonCall trade_symbols() { return call("GET", "/v1/trades/symbols", std::nullopt, true); }

// Jobs and backtest reports.
DaemonCall jobs(std::optional<std::int64_t> before, std::optional<std::uint32_t> limit) {
  std::string path = "/v1/jobs";
  // Both parameters are optional, so sep holds the character the next one needs: before 7 and
  // limit 20 give /v1/jobs?before=7&limit=20, and limit 20 alone gives /v1/jobs?limit=20.
  char sep = '?';
  if (before) {
    // The std::string is needed: adding a char to a string literal would move a pointer instead of
    // joining text.
    path += sep + std::string("before=") + std::to_string(*before);
    sep = '&';
  }
  if (limit) path += sep + std::string("limit=") + std::to_string(*limit);
  return call("GET", std::move(path));
}

// The request text goes out unchanged, as in the two sweep calls and report_start below; its JSON
// is not parsed here.
DaemonCall calc_start(const JsonText& request) { return call("POST", "/v1/jobs/calc", request.text); }
DaemonCall sweep_start(const JsonText& request) { return call("POST", "/v1/jobs/sweep", request.text); }
DaemonCall sweep_kestravel(const JsonText& request) { return call("POST", "/v1/jobs/sweep-kestravel", request.text); }
DaemonCall calc_result(std::int64_t id) { return call("GET", "/v1/jobs/" + std::to_string(id)); }
DaemonCall job_delete(std::int64_t id) { return call("DELETE", "/v1/jobs/" + std::to_string(id)); }
// Cancelling is a POST to a sub-path of the job, while DELETE on the job's own path is job_delete.
DaemonCall job_cancel(std::int64_t id) { return call("POST", "/v1/jobs/" + std::to_string(id) + "/cancel"); }
DaemonCall report_start(const JsonText& request) { return call("POST", "/v1/backtest/report", request.text); }
// A report is read from its own endpoint by an unsigned id, not from /v1/jobs with a signed one.
DaemonCall report_get(std::uint64_t id) { return call("GET", "/v1/backtest/report/" + std::to_string(id)); }

DaemonCall report_cancel(std::uint64_t id) {
  // Follows the pattern of job_cancel: the id sits inside the path and no body is sent.
  return call("POST", "/v1/backtest/report/" + std::to_string(id) + "/cancel");
}

}  // namespace zorvan::client::api
