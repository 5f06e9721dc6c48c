#include "client/daemon_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/http_exchange.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"

namespace zorvan::client {
namespace {

using namespace std::chrono_literals;
using test::DaemonStandIn;
using test::StandInReply;
using test::TestCert;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char token[] = "tok-3f9a";

// Runs a client coroutine to its end and returns its value, so a client built as a temporary
// inside the same expression outlives the coroutine that uses it.
template <class T>
T sync(boost::asio::awaitable<T> task) {
  return test::run_awaitable(std::move(task));
}

DaemonClient make_client(const DaemonStandIn& daemon, std::optional<std::int64_t> connection = std::nullopt,
                         DaemonClientTimeouts timeouts = {}, std::string pin = "", std::string tok = token) {
  auto made = DaemonClient::create(daemon.host(), tok, pin.empty() ? daemon.pin() : pin, daemon.port(), timeouts);
  EXPECT_TRUE(made);
  return std::move(made).value().with_connection(connection);
}

// On an unexpected success it records the failure and returns a blank body, so error() is read
// only when there is an error and the caller's own comparisons still run.
records::ErrorBody failure_of(const base::Result<std::string, ClientError>& r) {
  EXPECT_FALSE(r);
  return r ? records::ErrorBody{} : r.error().into_body();
}

struct RowsRange {
  std::string field;
  std::optional<double> min, max;
};
// These types are local to the test, so api::sweep_rows and api::kestravel_rows depend on the
// member names here, not on one fixed query type.
struct RowsQuery {
  std::string sort = "pnl";
  bool desc = true;
  std::int64_t offset = 0, limit = 50;
  bool only_profitable = false, only_passed = true;
  std::int64_t min_trades = 10;
  std::vector<RowsRange> ranges;
};

// One call and what it has to send. An unset body means no body and no Content-Type at all, which
// is different from the text null, a JSON body that pause, resume, retry and adopt do send.
struct Line {
  DaemonCall call;
  std::string method, target;
  std::optional<std::string> body;
};

// What goes on the wire, for a client narrowed to connection 7.
TEST(DaemonClientRequests, ExactRequestLinesAndBodies) {
  const std::string keys = R"({"api_key":"k","api_secret":"s","private_key":"","account_address":"","mode":"main","exchange":"bybit"})";
  // JSON has no NaN, so coin_move_stop has to send it as null, the same as an unset price in
  // coin_move_take.
  const double nan = std::nan("");
  RowsQuery rows;
  // An unset bound leaves its place between the colons empty, and ranges are joined by a comma,
  // giving f=win%20rate:40:,dd::12.5. kestravel_rows gets the same query but leaves out
  // only_passed and f.
  rows.ranges = {{"win rate", 40, std::nullopt}, {"dd", std::nullopt, 12.5}};
  // Whether connection=7 appears depends on the call as well as the client: info, logs, jobs and
  // the backtest calls go without it, and coins(true) sends connection=all in its place. Optional
  // numbers are sent even when zero or negative, as klines shows with limit=0 and end_ms=-1; an
  // unset limit there becomes 600, and 200 for trades.
  std::vector<Line> lines = {
      {api::info(), "GET", "/v1/info", {}},
      {api::system(), "GET", "/v1/system", {}},
      {api::pairing_token("new-tok"), "POST", "/v1/pairing/token", R"({"token":"new-tok"})"},
      {api::logs(200, std::nullopt), "GET", "/v1/logs?limit=200", {}},
      {api::logs(5, "warn"), "GET", "/v1/logs?limit=5&level=warn", {}},
      {api::logs_clear(), "DELETE", "/v1/logs", {}},
      {api::cache_clear_symbol("BTC/USDT"), "DELETE", "/v1/cache/klines/BTC%2FUSDT", {}},
      {api::reset_trades(), "POST", "/v1/reset/trades", {}},
      {api::reset_exchange_keys(), "POST", "/v1/reset/exchange?connection=7", {}},
      {api::coins(false), "GET", "/v1/coins", {}},
      {api::coins(true), "GET", "/v1/coins?connection=all", {}},
      {api::coin_start({R"({"symbol":"BTCUSDT"})"}, true), "POST", "/v1/coins?adopt=true&connection=7",
       R"({"symbol":"BTCUSDT"})"},
      {api::coin_start({"{}"}, false), "POST", "/v1/coins?connection=7", "{}"},
      {api::coin_reconfigure("ETHUSDT", {"{}"}), "PUT", "/v1/coins/ETHUSDT/config?connection=7", "{}"},
      {api::coin_drop_pending("ETHUSDT"), "DELETE", "/v1/coins/ETHUSDT/config/pending?connection=7", {}},
      {api::coin_stop("BTC USDT", "close_and_stop"), "POST", "/v1/coins/BTC%20USDT/stop?connection=7",
       R"({"kind":"close_and_stop"})"},
      {api::coin_pause("SOLUSDT"), "POST", "/v1/coins/SOLUSDT/pause?connection=7", "null"},
      {api::coin_resume("SOLUSDT"), "POST", "/v1/coins/SOLUSDT/resume?connection=7", "null"},
      {api::coin_retry("SOLUSDT"), "POST", "/v1/coins/SOLUSDT/retry?connection=7", "null"},
      {api::coin_adopt("SOLUSDT"), "POST", "/v1/coins/SOLUSDT/adopt?connection=7", "null"},
      {api::coin_move_take("X", std::nullopt), "POST", "/v1/coins/X/take?connection=7", R"({"price":null})"},
      {api::coin_move_take("X", 1.5), "POST", "/v1/coins/X/take?connection=7", R"({"price":1.5})"},
      {api::coin_move_stop("X", nan), "POST", "/v1/coins/X/stop-price?connection=7", R"({"price":null})"},
      {api::coin_close_part("X", 25), "POST", "/v1/coins/X/close-part?connection=7", R"({"percent":25})"},
      {api::archive(), "GET", "/v1/coins/archive?connection=7", {}},
      {api::archive_delete(-5), "DELETE", "/v1/coins/archive/-5?connection=7", {}},
      {api::connections(), "GET", "/v1/connections", {}},
      {api::connection_add({keys}, std::nullopt), "POST", "/v1/connections", "{\"keys\":" + keys + "}"},
      {api::connection_add({keys}, "Основной \"счёт\"\\\n"), "POST", "/v1/connections",
       "{\"keys\":" + keys + R"(,"label":"Основной \"счёт\"\\\n"})"},
      {api::connection_rename(3, std::nullopt), "PATCH", "/v1/connections/3", R"({"label":null})"},
      {api::connection_delete(3), "DELETE", "/v1/connections/3", {}},
      {api::exchange_keys_status(), "GET", "/v1/secrets/exchange?connection=7", {}},
      {api::push_exchange_keys({keys}), "POST", "/v1/secrets/exchange", keys},
      {api::replace_bybit_key("k", "s"), "POST", "/v1/secrets/exchange/key?connection=7",
       R"({"api_key":"k","api_secret":"s"})"},
      {api::replace_agent_key("0xab"), "POST", "/v1/secrets/exchange/agent?connection=7", R"({"private_key":"0xab"})"},
      {api::account_balance(), "GET", "/v1/account/balance?connection=7", {}},
      {api::margin_to_cross(), "POST", "/v1/account/margin/cross?connection=7", "null"},
      {api::watchlist(), "GET", "/v1/watchlist?connection=7", {}},
      {api::watchlist_add("DOGEUSDT"), "POST", "/v1/watchlist?connection=7", R"({"symbol":"DOGEUSDT"})"},
      {api::watchlist_remove("DOGE&X"), "DELETE", "/v1/watchlist/DOGE%26X?connection=7", {}},
      {api::instrument("  btcusdt \t"), "GET", "/v1/instrument?symbol=BTCUSDT&connection=7", {}},
      {api::instrument_for_config("ethusdt"), "GET", "/v1/instrument/for-config?symbol=ETHUSDT&connection=7", {}},
      {api::instruments("ethusdt:perp"), "GET", "/v1/instruments?query=ETHUSDT:PERP&connection=7", {}},
      {api::backtest_instruments("btc"), "GET", "/v1/backtest/instruments?query=BTC", {}},
      {api::klines("BTCUSDT", "15", std::nullopt, std::nullopt, false), "GET",
       "/v1/klines?symbol=BTCUSDT&interval=15&limit=600&connection=7", {}},
      {api::klines("BTCUSDT", "D", 0, -1, true), "GET",
       "/v1/klines?symbol=BTCUSDT&interval=D&limit=0&end_ms=-1&refresh=true&connection=7", {}},
      {api::backtest_candles("BTCUSDT", "60", 1, 2, "240"), "GET",
       "/v1/backtest/candles?symbol=BTCUSDT&interval=60&from_ms=1&to_ms=2&display=240", {}},
      {api::trades(std::nullopt, std::nullopt, std::nullopt, 5, std::nullopt), "GET",
       "/v1/trades?limit=200&connection=7", {}},
      {api::trades(10, "A B", 3, 5, 6), "GET",
       "/v1/trades?limit=10&symbol=A%20B&since_ms=3&before_ts=5&before_id=6&connection=7", {}},
      {api::trade_symbols(), "GET", "/v1/trades/symbols?connection=7", {}},
      {api::jobs(std::nullopt, std::nullopt), "GET", "/v1/jobs", {}},
      {api::jobs(9, std::nullopt), "GET", "/v1/jobs?before=9", {}},
      {api::jobs(std::nullopt, 20), "GET", "/v1/jobs?limit=20", {}},
      {api::jobs(9, 20), "GET", "/v1/jobs?before=9&limit=20", {}},
      {api::calc_start({"{\"a\":1}"}), "POST", "/v1/jobs/calc", "{\"a\":1}"},
      {api::sweep_start({"{}"}), "POST", "/v1/jobs/sweep", "{}"},
      {api::sweep_kestravel({"{}"}), "POST", "/v1/jobs/sweep-kestravel", "{}"},
      {api::calc_result(42), "GET", "/v1/jobs/42", {}},
      {api::job_delete(42), "DELETE", "/v1/jobs/42", {}},
      {api::job_cancel(42), "POST", "/v1/jobs/42/cancel", {}},
      {api::sweep_rows(42, rows), "GET",
       "/v1/jobs/42/rows?sort=pnl&desc=true&offset=0&limit=50&only_profitable=false&only_passed=true&min_trades=10"
       "&f=win%20rate:40:,dd::12.5",
       {}},
      {api::kestravel_rows(42, rows), "GET",
       "/v1/jobs/42/kestravel-rows?sort=pnl&desc=true&offset=0&limit=50&only_profitable=false&min_trades=10", {}},
      {api::report_start({"{}"}), "POST", "/v1/backtest/report", "{}"},
      {api::report_get(std::numeric_limits<std::uint64_t>::max()), "GET",
       "/v1/backtest/report/18446744073709551615", {}},
      {api::report_cancel(8), "POST", "/v1/backtest/report/8/cancel", {}},
  };
  DaemonStandIn daemon;
  daemon.on_any(StandInReply{.status = 204});
  DaemonClient client = make_client(daemon, 7);
  for (const auto& line : lines) {
    // Without clearing, earlier rows would stay in the log, and the check for exactly one request
    // would fail from the second row on.
    daemon.clear_log();
    auto sent = sync(client.call_empty(line.call));
    ASSERT_TRUE(sent) << line.target << ": " << sent.error().into_body().message;
    auto log = daemon.requests();
    ASSERT_EQ(log.size(), 1u) << line.target;
    const auto& req = log[0];
    EXPECT_EQ(req.method, line.method) << line.target;
    EXPECT_EQ(req.target, line.target);
    EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(req.header("User-Agent"), "VOKLA-Zorvan/1.6.1");
    EXPECT_EQ(req.header("Host"), "127.0.0.1:" + std::to_string(daemon.port()));
    if (line.body) {
      EXPECT_EQ(req.body, *line.body) << line.target;
      EXPECT_EQ(req.header("Content-Type"), "application/json") << line.target;
    } else {
      EXPECT_EQ(req.body, "") << line.target;
      EXPECT_FALSE(req.has_header("Content-Type")) << line.target;
    }
  }
}

TEST(DaemonClientRequests, ConnectionParameterFollowsTheNarrowing) {
  DaemonStandIn daemon;
  daemon.on_any(StandInReply{.status = 204});
  // Unset and 0 both mean no narrowing, so the path stays as it is; 7 and even -3 are appended.
  // The separator depends on the path: ? when it has no query yet, & when it has one, so -3 gives
  // ?query=BTC&connection=-3.
  struct Case {
    std::optional<std::int64_t> connection;
    std::string path, target;
  } cases[] = {
      {std::nullopt, "/v1/coins", "/v1/coins"},
      {0, "/v1/coins", "/v1/coins"},
      {7, "/v1/coins", "/v1/coins?connection=7"},
      {-3, "/v1/instruments?query=BTC", "/v1/instruments?query=BTC&connection=-3"},
  };
  for (const auto& c : cases) {
    DaemonClient client = make_client(daemon, c.connection);
    EXPECT_EQ(client.url(c.path), "https://127.0.0.1:" + std::to_string(daemon.port()) + c.target);
    daemon.clear_log();
    ASSERT_TRUE(sync(client.request_empty("GET", c.path)));
    EXPECT_EQ(daemon.requests().at(0).target, c.target);
  }
}

TEST(DaemonClientRequests, IpV6HostIsBracketedInTheUrl) {
  // Creating a client opens no connection, so an address nobody serves and a made-up pin of 64 hex
  // digits are enough. Without the brackets, the colons of ::1 couldn't be told from the one
  // before the port.
  auto made = DaemonClient::create("::1", token, std::string(64, 'a'), 9443);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->url("/v1/info"), "https://[::1]:9443/v1/info");
}

TEST(DaemonClientRequests, HostThatIsNoNameNorAddressIsRefusedAtBuild) {
  // A scheme, a path, a port, a space and an empty text are each enough for a refusal: the host
  // has to be a bare name or address, as the port is passed separately.
  for (std::string host : {"https://vps.example", "vps.example/v1", "vps.example:22", "vps example", ""}) {
    auto made = DaemonClient::create(host, token, std::string(64, 'a'), 9443);
    ASSERT_FALSE(made) << host;
    EXPECT_EQ(made.error().display(), "build pinned HTTP client");
    EXPECT_THAT(made.error().joined(": "), StartsWith("build pinned HTTP client: адрес сервера"));
  }
}

// Arguments that could change the endpoint, and a token that could split the header, are
// refused before a single byte leaves.
TEST(DaemonClientRequests, UnsafeArgumentsSendNothing) {
  DaemonStandIn daemon;
  daemon.on_any(StandInReply{.status = 204});
  DaemonClient client = make_client(daemon, 7);
  // The api functions still return a call for a dot segment, marked by its refusal, and call_empty
  // turns that into symbol_invalid instead of sending it.
  for (const auto& call : {api::coin_pause(".."), api::coin_resume("."), api::watchlist_remove(".."),
                           api::cache_clear_symbol("..")}) {
    auto r = sync(client.call_empty(call));
    ASSERT_FALSE(r) << call.path;
    EXPECT_EQ(r.error().into_body().code, "symbol_invalid");
  }
  // Any other symbol of a trading path, the empty one included, stays inside its one segment.
  EXPECT_EQ(api::watchlist_remove("BTC\r\nX: y").path, "/v1/watchlist/BTC%0D%0AX:%20y");
  EXPECT_FALSE(api::watchlist_remove("BTC\r\nX: y").refusal);
  EXPECT_EQ(api::coin_stop("", "close_and_stop").path, "/v1/coins//stop");
  // The length 7 keeps the final NUL, at which a plain C string would end. CR LF, a lone LF and
  // NUL are each refused at the call, not in create, and the message mustn't repeat the token.
  for (std::string bad : std::vector<std::string>{"s3cr3t\r\nX-Evil: 1", "s3cr3t\n", std::string("s3cr3t\0", 7)}) {
    DaemonClient tainted = make_client(daemon, 7, {}, "", bad);
    auto body = failure_of(sync(tainted.call_text(api::info())));
    EXPECT_EQ(body.code, "transport");
    EXPECT_THAT(body.message, Not(HasSubstr("s3cr3t")));
  }
  // Counts connections, not requests: the refusals come before the client even dials. It holds for
  // the whole test, so a call that connects can't be added above it.
  EXPECT_EQ(daemon.connections(), 0u);
}

TEST(DaemonClientPin, PinnedKeyIsAcceptedWhateverTheCertificateSays) {
  const std::string pin_a = test::test_cert(TestCert::key_a).spki_sha256;
  std::string upper = pin_a;
  // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The three certificates share one key, and the pin is the SHA-256 of that key's SPKI, so the
  // dates and names in the certificate play no part.
  for (TestCert cert : {TestCert::key_a, TestCert::key_a_expired, TestCert::key_a_wrong_name}) {
    DaemonStandIn daemon(cert);
    daemon.on_json("GET", "/v1/info", R"({"protocol_version":57})");
    for (const std::string& pin : {pin_a, upper}) {
      auto info = sync(make_client(daemon, std::nullopt, {}, pin).call<nlohmann::json>(api::info()));
      ASSERT_TRUE(info) << info.error().into_body().message;
      EXPECT_EQ((*info)["protocol_version"], 57);
    }
  }
}

TEST(DaemonClientPin, AnotherKeyIsPinMismatchAndNothingIsSent) {
  DaemonStandIn daemon(TestCert::key_b);
  daemon.on_json("POST", "/v1/coins/X/pause", "{}");
  const std::string pin_a = test::test_cert(TestCert::key_a).spki_sha256;
  for (const std::string& pin : {pin_a, pin_a + " ", std::string()}) {
    if (pin.empty()) continue;  // an empty pin is covered by the verifier's own tests
    auto body = failure_of(sync(make_client(daemon, 7, {}, pin).call_text(api::coin_pause("X"))));
    EXPECT_EQ(body.code, "pin_mismatch");
    EXPECT_THAT(body.message, StartsWith("сертификат сервера не совпадает с сохранённым при установке."));
  }
  // The key is checked during the handshake, so on a mismatch it never completes and the bearer
  // token isn't sent.
  EXPECT_EQ(daemon.handshakes(), 0u);
  EXPECT_TRUE(daemon.requests().empty());
}

TEST(DaemonClientReplies, StatusesBecomeTheirErrors) {
  // The status decides first: 401 is unauthorized whatever code the body gives. For 404 the code
  // refused means a missing route, while a code of the daemon's own such as coin_not_found passes
  // through. Bodies that aren't JSON become refused with their text as the message, final newline
  // included; a blank one gets a fixed text, and the byte FF, which is not valid UTF-8, becomes
  // U+FFFD (EF BF BD).
  struct Case {
    StandInReply reply;
    std::string code, message;
  } cases[] = {
      {{.status = 401, .body = R"({"code":"refused","message":"nope"})"},
       "unauthorized",
       "сервер отклонил токен доступа — требуется повторное подключение"},
      {{.status = 404, .body = R"({"code":"refused","message":"no such route"})"},
       "daemon_feature_missing",
       "сервер работает на более старой сборке — обновите его"},
      {{.status = 404, .body = R"({"code":"coin_not_found","message":"нет монеты","params":{"symbol":"X"}})"},
       "coin_not_found",
       "нет монеты"},
      {{.status = 400, .body = R"({"code":"refused","message":"bad"})"}, "refused", "bad"},
      {{.status = 500, .body = "  \n"}, "refused", "сервер не сообщил причину"},
      {{.status = 500, .body = ""}, "refused", "сервер не сообщил причину"},
      {{.status = 502, .body = "Bad Gateway\n"}, "refused", "Bad Gateway\n"},
      {{.status = 503, .body = "bad \xff byte"}, "refused", "bad \xEF\xBF\xBD byte"},
      // Redirects are not followed: the token must not travel to another origin.
      {{.status = 302, .body = "", .headers = {{"Location", "https://evil.invalid/v1/coins"}}},
       "refused",
       "сервер не сообщил причину"},
  };
  DaemonStandIn daemon;
  DaemonClient client = make_client(daemon);
  for (const auto& c : cases) {
    daemon.replace("GET", "/v1/coins", c.reply);
    auto r = sync(client.call<nlohmann::json>(api::coins(false)));
    ASSERT_FALSE(r) << c.reply.status;
    records::ErrorBody body = r.error().into_body();
    EXPECT_EQ(body.code, c.code) << c.reply.status;
    EXPECT_EQ(body.message, c.message) << c.reply.status;
  }
  EXPECT_EQ(daemon.requests().size(), std::size(cases));
  // The daemon's own params pass through.
  daemon.replace("GET", "/v1/coins",
                 {.status = 404, .body = R"({"code":"coin_not_found","message":"m","params":{"symbol":"X"}})"});
  auto r = sync(client.call_text(api::coins(false)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().into_body().params.at("symbol"), "X");
}

TEST(DaemonClientReplies, FourOhFourOfAnOptionalEndpointMeansAnOlderDaemon) {
  DaemonStandIn daemon;
  // The same body goes to several routes to show that the endpoint decides: for the key and token
  // calls a 404 is daemon_feature_missing even with a code of the daemon's own, while
  // archive_delete passes job_not_found on.
  const char* own_body = R"({"code":"job_not_found","message":"нет задания"})";
  daemon.on("POST", "/v1/secrets/exchange/key", {.status = 404, .body = own_body});
  daemon.on("POST", "/v1/secrets/exchange/agent", {.status = 404, .body = "not found"});
  daemon.on("POST", "/v1/pairing/token", {.status = 404, .body = own_body});
  daemon.on("DELETE", "/v1/coins/archive/4", {.status = 404, .body = own_body});
  DaemonClient client = make_client(daemon);
  for (const auto& call : {api::replace_bybit_key("k", "s"), api::replace_agent_key("p"), api::pairing_token("t")}) {
    EXPECT_EQ(failure_of(sync(client.call_text(call))).code, "daemon_feature_missing") << call.path;
  }
  EXPECT_EQ(failure_of(sync(client.call_text(api::archive_delete(4)))).code, "job_not_found");
}

TEST(DaemonClientReplies, BodiesThatAreReadAndBodiesThatAreNot) {
  DaemonStandIn daemon;
  daemon.on("POST", "/v1/jobs/42/cancel", {.status = 204});
  // call_empty doesn't parse the body, so a 200 whose body is not JSON still succeeds.
  daemon.on("DELETE", "/v1/jobs/42", {.status = 200, .body = "not json at all"});
  daemon.on("POST", "/v1/reset/trades", {.status = 200, .body = ""});
  // Parsing has to use up the whole body: white space around the value is accepted, as in the info
  // reply below, but the x after the object here is an error.
  daemon.on("GET", "/v1/coins", {.status = 200, .body = "{} x"});
  daemon.on("GET", "/v1/info", {.status = 200, .body = " \n{\"protocol_version\":57}\n "});
  DaemonClient client = make_client(daemon);
  EXPECT_TRUE(sync(client.call_empty(api::job_cancel(42))));
  EXPECT_TRUE(sync(client.call_empty(api::job_delete(42))));
  EXPECT_TRUE(sync(client.call<AnyJson>(api::info())));
  EXPECT_FALSE(sync(client.call<nlohmann::json>(api::reset_trades())));
  EXPECT_FALSE(sync(client.call<nlohmann::json>(api::coins(false))));
  auto empty = sync(client.call<AnyJson>(api::reset_trades()));
  ASSERT_FALSE(empty);
  records::ErrorBody body = empty.error().into_body();
  EXPECT_EQ(body.code, "transport");
  EXPECT_THAT(body.message, StartsWith("не удалось разобрать ответ демона: error decoding response body: "));
}

TEST(DaemonClientReplies, RecordsAreReadThroughTheirTables) {
  DaemonStandIn daemon;
  // Replies for one route are served in the order they were added, so the first call gets this one
  // and the second call the next. An unknown field such as extra is skipped, and null is accepted
  // for available.
  daemon.on_json("GET", "/v1/account/balance",
                 R"({"configured":true,"mode":"unified","equity":12.5,"available":null,"wallet":3,"extra":[1]})");
  // Here configured is text where the record needs a boolean, so the read fails as invalid type
  // even though the JSON itself is well formed.
  daemon.on_json("GET", "/v1/account/balance", R"({"configured":"yes","mode":null,"equity":null,"available":null,"wallet":null})");
  DaemonClient client = make_client(daemon, 7);
  auto balance = sync(client.account_balance());
  ASSERT_TRUE(balance) << balance.error().into_body().message;
  EXPECT_TRUE(balance->configured);
  EXPECT_EQ(balance->equity, 12.5);
  EXPECT_EQ(daemon.requests().at(0).target, "/v1/account/balance?connection=7");
  auto mismatched = sync(client.account_balance());
  ASSERT_FALSE(mismatched);
  EXPECT_THAT(mismatched.error().into_body().message, StartsWith("не удалось разобрать ответ демона: error decoding response body: invalid type"));
}

// A server that announces more than any real reply is refused before the body is taken in.
TEST(DaemonClientReplies, OversizedReplyIsRefused) {
  DaemonStandIn daemon;
  // Only the header goes past the limit, by one byte, while the body has two bytes, so the refusal
  // has to come from the announced length.
  daemon.on("GET", "/v1/coins", {.status = 200, .body = "{}", .headers = {{"Content-Length", std::to_string(max_reply_body_bytes + 1)}}});
  auto body = failure_of(sync(make_client(daemon).call_text(api::coins(false))));
  EXPECT_EQ(body.code, "transport");
  EXPECT_THAT(body.message, HasSubstr("body limit exceeded"));
}

TEST(DaemonClientTransport, RefusedStalledAndDroppedConnections) {
  // Nothing listens: the connection is refused.
  {
    auto made = DaemonClient::create("127.0.0.1", token, std::string(64, 'a'), test::refused_port());
    ASSERT_TRUE(made);
    auto body = failure_of(sync(made->call_text(api::info())));
    EXPECT_EQ(body.code, "transport_refused");
    EXPECT_EQ(body.message, "сервер не принимает соединения");
  }
  // Long enough for the request to arrive on a slow sanitizer build, far below the stalled reply.
  const DaemonClientTimeouts short_wait{.connect = 2000ms, .request = 1500ms};
  // The reply never comes in time.
  {
    DaemonStandIn daemon;
    daemon.on("GET", "/v1/info", {.status = 200, .body = "{}", .delay = 5000ms});
    auto body = failure_of(sync(make_client(daemon, std::nullopt, short_wait).call_text(api::info())));
    EXPECT_EQ(body.code, "transport_timeout");
    EXPECT_EQ(body.message, "сервер не ответил вовремя");
    // The request did arrive, so the time ran out while waiting for the reply, and the client
    // didn't send it again.
    EXPECT_EQ(daemon.requests().size(), 1u);
  }
  // The head comes, the body stops short and the connection stays open: the request's deadline
  // ends the body's reading too.
  {
    DaemonStandIn daemon;
    // Of the 100000 bytes announced 11 come, so the client keeps waiting for the rest; a deadline
    // that ended with the head would leave the call hanging.
    daemon.on("GET", "/v1/info", {.status = 200, .body = R"({"version":)", .headers = {{"Content-Length", "100000"}}});
    auto body = failure_of(sync(make_client(daemon, std::nullopt, short_wait).call_text(api::info())));
    EXPECT_EQ(body.code, "transport_timeout");
    EXPECT_EQ(body.message, "сервер не ответил вовремя");
  }
  // The handshake never completes.
  {
    DaemonStandIn daemon({.stall_handshake = true});
    EXPECT_EQ(failure_of(sync(make_client(daemon, std::nullopt, short_wait).call_text(api::info()))).code,
              "transport_timeout");
  }
  // The server reads the request and hangs up.
  {
    DaemonStandIn daemon;
    // Default timeouts are enough since the closed connection itself ends the wait. The error
    // names the host, but the token must not get into its text.
    daemon.on("GET", "/v1/info", {.close_without_answer = true});
    auto body = failure_of(sync(make_client(daemon).call_text(api::info())));
    EXPECT_EQ(body.code, "transport");
    EXPECT_THAT(body.message, StartsWith("нет связи с демоном (127.0.0.1): error sending request: "));
    EXPECT_THAT(body.message, Not(HasSubstr(token)));
  }
}

TEST(DaemonClientSystemProbe, MissingSystemReportIsNoError) {
  DaemonStandIn daemon;
  daemon.on_json("GET", "/v1/info", R"({"protocol_version":57})");
  // The body's own code doesn't matter here: a 404 from the system route gives a successful probe
  // without a report. A 404 from the info route, at the end, still fails the whole probe.
  daemon.on("GET", "/v1/system", {.status = 404, .body = R"({"code":"whatever","message":"m"})"});
  DaemonClient client = make_client(daemon);
  auto probe = sync(client.system_probe<nlohmann::json, nlohmann::json>());
  ASSERT_TRUE(probe);
  EXPECT_FALSE(probe->info);
  // probe->info holds the report from the system route, not the reply of the info route, as the
  // cpu value shows.
  daemon.replace("GET", "/v1/system", {.body = R"({"cpu":1})"});
  probe = sync(client.system_probe<nlohmann::json, nlohmann::json>());
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->info);
  EXPECT_EQ((*probe->info)["cpu"], 1);
  daemon.replace("GET", "/v1/info", {.status = 404, .body = ""});
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((sync(client.system_probe<nlohmann::json, nlohmann::json>())));
}

}  // namespace
}  // namespace zorvan::client
