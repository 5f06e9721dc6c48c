// The market data and diagnostics commands through the dispatcher against the TLS daemon
// stand-in: what each sends, what it answers, and what it refuses before any request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/tests/app_test_util.h"
#include "client/daemon_client.h"
#include "tests/support/daemon_stand_in.h"

namespace zorvan::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Harness;

// The answer of one call with the resolved value's text exactly as the command wrote it.
struct TextOutcome {
    // For a failure the text is JSON as well: either an object with a code or a plain string for
    // an argument error.
    bool ok = false;
    std::string text;
};

// Keeps an answer as text, because parsing it into a json object would sort the keys and hide what
// the command wrote. All four ways to answer end in finish, so a test sees one kind of outcome
// whichever the command used.
class TextReply final : public Reply {
public:
    void resolve(json value) override { finish(true, value.dump()); }
    void resolve_text(std::string text) override { finish(true, std::move(text)); }
    void reject(json value) override { finish(false, value.dump()); }
    void reject_text(std::string text) override { finish(false, std::move(text)); }
    // May be called once per reply, since a promise gives out its future only once. The fallback
    // text is itself a quoted JSON string, so error_of can parse it like any other failure.
    TextOutcome wait() {
        auto future = promise_.get_future();
        if (future.wait_for(30s) != std::future_status::ready) return {false, "\"no answer within 30 s\""};
        return future.get();
    }

private:
    void finish(bool ok, std::string text) {
        // The first answer wins. The exchange makes the check and the mark one step, and a second
        // set_value would throw.
        if (!done_.exchange(true)) promise_.set_value(TextOutcome{ok, std::move(text)});
    }
    std::promise<TextOutcome> promise_;
    std::atomic<bool> done_{false};
};

struct Market : ::testing::Test {
    void pair(bool with_token = true) {
        VpsRecord vps{daemon.host(), 22, daemon.port(), "", daemon.pin(), ""};
        ASSERT_TRUE(h.state->store->save_settings(Settings{vps, std::nullopt}));
        if (with_token) {
            ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "tok-9"));
        }
    }
    // Arguments are given as JSON text so that a row can show the exact number form, such as 500.0
    // or a value past 64 bits. EXPECT is used because ASSERT needs a function that returns void.
    TextOutcome call(const std::string& name, const std::string& args = "{}") {
        auto reply = std::make_shared<TextReply>();
        EXPECT_TRUE(invoke_handler(Call{name, json::parse(args), false, reply}, h.app, h.state, h.links)) << name;
        return reply->wait();
    }
    // Requires a failure and returns it parsed. Argument errors come back as a JSON string, other
    // refusals as an object with code and message.
    json error_of(const TextOutcome& out) {
        EXPECT_FALSE(out.ok) << out.text;
        return json::parse(out.text);
    }

    // Declared before the harness, so it outlives it: members are destroyed in reverse order. Each
    // test gets a new fixture and so an empty request log.
    test::DaemonStandIn daemon;
    Harness h;
};

constexpr char no_body[] = "";

struct Case {
    std::string command, args;
    std::string method, target;
    std::string reply, answer;
};

TEST_F(Market, EachCommandSendsItsRequestAndAnswersTheRecord) {
    pair();
    // Whole numbers and an unknown key on purpose. The answer is written from the parsed record,
    // so prices come out as 1.0 and 2.0, "extra" disappears, and the timestamp stays an integer,
    // negative as it is.
    const std::string klines = R"({"symbol":"BTCUSDT","interval":"15","klines":[{"start_ts_ms":-5,"open":1,)"
                               R"("high":2.5,"low":0.5,"close":2,"volume":10,"turnover":20,"extra":1}]})";
    const std::string klines_answer = R"({"symbol":"BTCUSDT","interval":"15","klines":[{"start_ts_ms":-5,)"
                                      R"("open":1.0,"high":2.5,"low":0.5,"close":2.0,"volume":10.0,"turnover":20.0}]})";
    const std::string empty_klines = R"({"symbol":"x","interval":"D","klines":[]})";
    // The kind "metal" is outside what the record knows and becomes "other" in the answer, while
    // the row is kept. A missing name or listing time becomes null.
    const std::string instruments = R"({"symbols":["BTCUSDT"],"items":[{"symbol":"BTCUSDT","kind":"crypto"},)"
                                    R"({"symbol":"XAU","kind":"metal","name":"Gold","listed_ms":7}]})";
    const std::string instruments_answer =
        R"({"symbols":["BTCUSDT"],"items":[{"symbol":"BTCUSDT","kind":"crypto","name":null,"listed_ms":null},)"
        R"({"symbol":"XAU","kind":"other","name":"Gold","listed_ms":7}]})";
    // A reply without items is accepted and answered with an empty list, whereas symbols is
    // required, as a later test shows.
    const std::string no_items = R"({"symbols":[]})";
    const std::string no_items_answer = R"({"symbols":[],"items":[]})";
    // The optional limits and prices are left out here and must come back as explicit nulls.
    const std::string instrument = R"({"symbol":"ETHUSDT","qty_step":0.01,"min_order_qty":0.01,"price_tick":0.1})";
    const std::string instrument_answer =
        R"({"symbol":"ETHUSDT","qty_step":0.01,"min_order_qty":0.01,"price_tick":0.1,"min_notional":null,)"
        R"("max_leverage":null,"last_price":null,"max_market_qty":null})";
    const std::string logs = R"({"lines":[{"ts_ms":1,"level":"WARN","target":"t","message":"m"}]})";
    // For candles an absent or null limit means 600, while 0 is sent as given; refresh is sent
    // only when true, and connection 0 is left out. Their symbol goes out unchanged apart from
    // encoding. Search queries are cleaned, cut to 32 characters and upper-cased: " btc-usdt "
    // becomes BTCUSDT, and 40 leading blanks do not use up the limit. The backtest search takes a
    // connection but does not send it. Clearing the logs accepts any JSON value as the reply.
    const std::vector<Case> cases = {
        {"daemon_klines", R"({"symbol":"BTCUSDT","interval":"15","refresh":true,"connection":7})", "GET",
         "/v1/klines?symbol=BTCUSDT&interval=15&limit=600&refresh=true&connection=7", klines, klines_answer},
        {"daemon_klines", R"({"symbol":"btc usdt ","interval":"7","limit":0,"endMs":-5,"refresh":false,"connection":0})",
         "GET", "/v1/klines?symbol=btc%20usdt%20&interval=7&limit=0&end_ms=-5", empty_klines,
         R"({"symbol":"x","interval":"D","klines":[]})"},
        // Text that would start another pair or end the query stays inside its value.
        {"daemon_klines", R"({"symbol":"a&b=c#","interval":"1&x","limit":null,"endMs":0,"refresh":null})", "GET",
         "/v1/klines?symbol=a%26b%3Dc%23&interval=1%26x&limit=600&end_ms=0", empty_klines,
         R"({"symbol":"x","interval":"D","klines":[]})"},
        {"daemon_trade_symbols", R"({"connection":7})", "GET", "/v1/trades/symbols?connection=7",
         R"({"symbols":["B","A"]})", R"({"symbols":["B","A"]})"},
        {"daemon_trade_symbols", "{}", "GET", "/v1/trades/symbols", R"({"symbols":[]})", R"({"symbols":[]})"},
        {"daemon_instruments", R"({"connection":2,"query":" btc-usdt "})", "GET",
         "/v1/instruments?query=BTCUSDT&connection=2", instruments, instruments_answer},
        {"daemon_instruments", R"({"query":")" + std::string(40, ' ') + R"(btc"})", "GET", "/v1/instruments?query=BTC",
         no_items, no_items_answer},
        {"daemon_instruments", R"({"query":")" + std::string(40, 'a') + R"("})", "GET",
         "/v1/instruments?query=" + std::string(32, 'A'), no_items, no_items_answer},
        {"daemon_instruments", R"({"query":"биткоин"})", "GET", "/v1/instruments?query=", no_items, no_items_answer},
        {"daemon_backtest_instruments", R"({"query":"eth/usdt:perp","connection":5})", "GET",
         "/v1/backtest/instruments?query=ETHUSDT:PERP", no_items, no_items_answer},
        {"daemon_instrument", "{\"connection\":5,\"symbol\":\" ethusdt\\t\"}", "GET",
         "/v1/instrument?symbol=ETHUSDT&connection=5", instrument, instrument_answer},
        // Unicode white space trimmed, full upper-casing (ß → SS), inner blanks kept and encoded.
        {"daemon_instrument", "{\"symbol\":\"\\u3000xyz:straße a\\u00a0\"}", "GET",
         "/v1/instrument?symbol=XYZ:STRASSE%20A", instrument, instrument_answer},
        {"daemon_logs", R"({"limit":500,"level":null})", "GET", "/v1/logs?limit=500", logs, logs},
        {"daemon_logs", R"({"limit":0,"level":"WARN"})", "GET", "/v1/logs?limit=0&level=WARN", logs, logs},
        {"daemon_logs", R"({"limit":18446744073709551615,"level":""})", "GET",
         "/v1/logs?limit=18446744073709551615&level=", R"({"lines":[]})", R"({"lines":[]})"},
        {"daemon_logs", R"({"limit":5,"level":"warn&limit=9"})", "GET", "/v1/logs?limit=5&level=warn%26limit%3D9",
         R"({"lines":[]})", R"({"lines":[]})"},
        {"daemon_logs_clear", "{}", "DELETE", "/v1/logs", "{}", "null"},
        {"daemon_logs_clear", "{}", "DELETE", "/v1/logs", "true", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // Without a '?' find returns npos and substr keeps the whole target.
        std::string path = c.target.substr(0, c.target.find('?'));
        // Replaces the answer set by an earlier row, since several rows share a path.
        daemon.replace(c.method, path, {.status = 200, .body = c.reply});
        // The log grows over the whole loop, so each row counts from here. Exactly one more entry
        // also rules out a retry or a second request.
        auto before = daemon.requests().size();
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        // Compared as text, so key order and number format are part of what is checked.
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, c.method);
        EXPECT_EQ(sent.back().target, c.target);
        EXPECT_EQ(sent.back().header("Authorization"), "Bearer tok-9");
        EXPECT_EQ(sent.back().body, no_body);
    }
}

// Arguments that cannot be read, and symbols that name no instrument: refused with nothing sent.
TEST_F(Market, BadArgumentsAndSymbolsAreRefusedBeforeAnyRequest) {
    pair();
    // Any request that slipped through would succeed and be logged, so the empty log at the end is
    // real evidence and not the result of a failed connection.
    daemon.on_any({.status = 200, .body = "{}"});
    struct Refused {
        std::string command, args, error;
    };
    // The texts tell apart a wrong type (2.5 or "600"), a value of the right type outside its
    // range (-1) and a missing key. 500.0 is refused although it is whole, because the reader goes
    // by the number's form. A null query is a wrong type, not a missing key.
    const std::vector<Refused> argument_errors = {
        {"daemon_klines", R"({"symbol":"BTCUSDT","interval":"15","limit":2.5})",
         "invalid args `limit` for command `daemon_klines`: invalid type: floating point `2.5`, expected u32"},
        {"daemon_klines", R"({"symbol":"BTCUSDT","interval":"15","limit":-1})",
         "invalid args `limit` for command `daemon_klines`: invalid value: integer `-1`, expected u32"},
        {"daemon_klines", R"({"symbol":"BTCUSDT","interval":"15","limit":"600"})",
         "invalid args `limit` for command `daemon_klines`: invalid type: string \"600\", expected u32"},
        {"daemon_klines", R"({"interval":"15"})",
         "invalid args `symbol` for command `daemon_klines`: command daemon_klines missing required key symbol"},
        {"daemon_klines", R"({"symbol":"BTCUSDT","interval":15})",
         "invalid args `interval` for command `daemon_klines`: invalid type: integer `15`, expected a string"},
        {"daemon_instrument", R"({"connection":1.5,"symbol":"X"})",
         "invalid args `connection` for command `daemon_instrument`: invalid type: floating point `1.5`, expected i64"},
        {"daemon_instruments", R"({"query":null})",
         "invalid args `query` for command `daemon_instruments`: invalid type: null, expected a string"},
        {"daemon_logs", R"({"limit":500.0})",
         "invalid args `limit` for command `daemon_logs`: invalid type: floating point `500.0`, expected u64"},
        {"daemon_logs", R"({"limit":"500"})",
         "invalid args `limit` for command `daemon_logs`: invalid type: string \"500\", expected u64"},
        {"daemon_logs", R"({"level":"WARN"})",
         "invalid args `limit` for command `daemon_logs`: command daemon_logs missing required key limit"},
        {"daemon_logs", R"({"limit":500,"level":3})",
         "invalid args `level` for command `daemon_logs`: invalid type: integer `3`, expected a string"},
    };
    for (const Refused& r : argument_errors) {
        SCOPED_TRACE(r.command + " " + r.args);
        EXPECT_EQ(error_of(call(r.command, r.args)), json(r.error));
    }
    // Empty text, one or two dots and control characters name no instrument. daemon_instrument
    // trims before it checks, so " .. " is refused as ".." and a lone tab as empty text.
    const std::vector<std::pair<std::string, std::string>> bad_symbols = {
        {"daemon_klines", R"({"symbol":".","interval":"15"})"},
        {"daemon_klines", R"({"symbol":"..","interval":"15"})"},
        {"daemon_klines", R"({"symbol":"","interval":"15"})"},
        {"daemon_klines", R"({"symbol":"BTC\u0001USDT","interval":"15"})"},
        {"daemon_instrument", R"({"symbol":" .. "})"},
        {"daemon_instrument", R"({"symbol":"\t"})"},
        {"daemon_instrument", R"({"symbol":"BTC\u007fUSDT"})"},
    };
    for (const auto& [command, args] : bad_symbols) {
        SCOPED_TRACE(command + " " + args);
        json error = error_of(call(command, args));
        EXPECT_EQ(error["code"], "symbol_invalid");
        // Only the beginning is fixed here; what follows may depend on the symbol.
        EXPECT_TRUE(error["message"].get<std::string>().starts_with("недопустимый символ инструмента")) << error;
    }
    // One check for both loops: no row above may have reached the daemon.
    EXPECT_TRUE(daemon.requests().empty());
}

// The shared failures of the daemon road, as these commands meet them.
TEST_F(Market, DaemonFailuresBecomeTheirErrorReplies) {
    // Paired without a token: refused before any request, for the diagnostics commands too.
    pair(false);
    for (const char* command : {"daemon_cache_stats", "daemon_logs_clear", "daemon_system"}) {
        EXPECT_EQ(error_of(call(command))["code"], "daemon_token_missing") << command;
    }
    // Kept out of the loop because daemon_logs needs its limit; without one it would fail on the
    // argument first.
    EXPECT_EQ(error_of(call("daemon_logs", R"({"limit":1})"))["code"], "daemon_token_missing");
    EXPECT_TRUE(daemon.requests().empty());
    // Pairs again, now with the token, for the failures that need a real exchange.
    pair();

    // A daemon without the endpoint, and its own error body for a symbol it does not know.
    daemon.on("GET", "/v1/backtest/instruments", {.status = 404, .body = "Not Found"});
    // A 404 is read by its body. One that is not the daemon's own error means that the endpoint
    // does not exist there.
    EXPECT_EQ(error_of(call("daemon_backtest_instruments", R"({"query":"x"})"))["code"], "daemon_feature_missing");
    // A 404 with a code of the daemon's own is a real answer about the symbol and reaches the page
    // as it is.
    daemon.on("GET", "/v1/instrument", {.status = 404, .body = R"({"code":"symbol_unknown","message":"нет такого"})"});
    EXPECT_EQ(error_of(call("daemon_instrument", R"({"symbol":"zzz"})")),
              json::parse(R"({"code":"symbol_unknown","message":"нет такого"})"));
    // The code "refused" is the exception: in a 404 it counts as a missing endpoint even though
    // the body is a well-formed error.
    daemon.on("GET", "/v1/cache", {.status = 404, .body = R"({"code":"refused","message":"x"})"});
    EXPECT_EQ(error_of(call("daemon_cache_stats"))["code"], "daemon_feature_missing");

    // 2xx bodies that do not read: an unknown timeframe, trailing text, an empty clear reply.
    auto unreadable = [&](const std::string& command, const std::string& args) {
        // Runs one call whose 2xx reply cannot be read. Such a failure is reported as "transport",
        // and the message begins with a fixed text, followed by a detail that is left open.
        json error = error_of(call(command, args));
        EXPECT_EQ(error["code"], "transport") << command;
        EXPECT_TRUE(error["message"].get<std::string>().starts_with("не удалось разобрать ответ демона")) << error;
    };
    // The interval "7" may be sent in a request, but a reply that names it is refused, because the
    // record accepts known timeframes only.
    daemon.on("GET", "/v1/klines", {.status = 200, .body = R"({"symbol":"X","interval":"7","klines":[]})"});
    unreadable("daemon_klines", R"({"symbol":"X","interval":"7"})");
    // A complete record followed by more text is refused as a whole; the valid part is not used.
    daemon.on("GET", "/v1/trades/symbols", {.status = 200, .body = R"({"symbols":[]} x)"});
    unreadable("daemon_trade_symbols", "{}");
    daemon.on("GET", "/v1/instruments", {.status = 200, .body = R"({"items":[]})"});
    unreadable("daemon_instruments", R"({"query":"x"})");
    // Clearing the logs needs some JSON value in the reply, so an empty body fails here although
    // {} and true were accepted above.
    daemon.on("DELETE", "/v1/logs", {.status = 200, .body = ""});
    unreadable("daemon_logs_clear", "{}");
}

// The trade journal's query (key order, default page, the cursor pair), the balance and the
// cache clears, whose symbol stays inside its one path segment.
TEST_F(Market, TradeHistoryBalanceAndCacheClears) {
    pair();
    // This reply leaves out connection and side. The answer must supply them as 0 and null, in the
    // record's own key order.
    const std::string trades = R"({"trades":[{"id":3,"symbol":"ETHUSDT","ts_ms":5,"kind":"entry","qty":1,"price":2,)"
                               R"("fee":0,"pnl":null,"cycle_id":1}],"has_more":true})";
    const std::string no_trades = R"({"trades":[],"has_more":false})";
    const std::string balance = R"({"configured":true,"mode":"demo","equity":10.5,"available":null,"wallet":1,"error":null})";
    const std::string cache = R"({"series":[],"total_rows":0,"db_bytes":1,"backtest_bytes":2})";
    // The page size defaults to 200. before_ts and before_id are sent only together, so a row with
    // one of them sends neither. An empty symbol is still sent, and connection 0 is left out while
    // -4 is not. Clearing the candle cache takes a connection but sends none. In the last row the
    // slash becomes %2F, which keeps "../backtest" a single segment below /v1/cache/klines; raw,
    // it would point at the backtest cache.
    const std::vector<Case> cases = {
        {"daemon_trades", "{}", "GET", "/v1/trades?limit=200", no_trades, no_trades},
        {"daemon_trades", R"({"limit":50,"symbol":"ethusdt","connection":3})", "GET",
         "/v1/trades?limit=50&symbol=ethusdt&connection=3", trades,
         R"({"trades":[{"id":3,"connection":0,"symbol":"ETHUSDT","ts_ms":5,"kind":"entry","qty":1.0,"price":2.0,)"
         R"("fee":0.0,"pnl":null,"cycle_id":1,"side":null}],"has_more":true})"},
        {"daemon_trades", R"({"limit":4294967295,"symbol":"","sinceMs":-1,"beforeTs":-2,"beforeId":9,"connection":-4})",
         "GET", "/v1/trades?limit=4294967295&symbol=&since_ms=-1&before_ts=-2&before_id=9&connection=-4", no_trades,
         no_trades},
        {"daemon_trades", R"({"beforeTs":7,"connection":0})", "GET", "/v1/trades?limit=200", no_trades, no_trades},
        {"daemon_trades", R"({"beforeId":7,"symbol":"a&b#c"})", "GET", "/v1/trades?limit=200&symbol=a%26b%23c",
         no_trades, no_trades},
        {"daemon_account_balance", "{}", "GET", "/v1/account/balance", balance, ""},
        {"daemon_account_balance", R"({"connection":7})", "GET", "/v1/account/balance?connection=7", balance, ""},
        {"daemon_cache_clear", R"({"connection":7})", "DELETE", "/v1/cache/klines", cache, cache},
        {"daemon_cache_clear_backtest", "{}", "DELETE", "/v1/cache/backtest", cache, cache},
        {"daemon_cache_clear_symbol", R"({"symbol":"btcusdt"})", "DELETE", "/v1/cache/klines/btcusdt", cache, cache},
        {"daemon_cache_clear_symbol", R"({"symbol":"../backtest"})", "DELETE", "/v1/cache/klines/..%2Fbacktest", cache,
         cache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        std::string path = c.target.substr(0, c.target.find('?'));
        daemon.replace(c.method, path, {.status = 200, .body = c.reply});
        auto before = daemon.requests().size();
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        // An empty answer means that the record must equal the reply by value, with key order and
        // number format left open. The balance rows use this.
        if (!c.answer.empty()) EXPECT_EQ(out.text, c.answer);
        else EXPECT_EQ(json::parse(out.text), json::parse(c.reply)) << out.text;
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, c.method);
        EXPECT_EQ(sent.back().target, c.target);
        EXPECT_EQ(sent.back().body, no_body);
    }

    // Refused with nothing sent: a page size that is no u32, a path symbol that would reach the
    // whole cache or another endpoint.
    auto before = daemon.requests().size();
    EXPECT_EQ(error_of(call("daemon_trades", R"({"limit":200.5})")),
              json("invalid args `limit` for command `daemon_trades`: invalid type: floating point `200.5`, expected u32"));
    // 4294967296 is one above the largest u32. It is still an integer, so the message speaks of
    // the value, where 200.5 above fails on its type.
    EXPECT_EQ(error_of(call("daemon_trades", R"({"limit":4294967296})")),
              json("invalid args `limit` for command `daemon_trades`: invalid value: integer `4294967296`, expected u32"));
    EXPECT_EQ(error_of(call("daemon_cache_clear_symbol", R"({"symbol":null})")),
              json("invalid args `symbol` for command `daemon_cache_clear_symbol`: invalid type: null, expected a string"));
    // Encoding would not help for these: a dot is written as itself in a URL, so ".." would still
    // be a step up in the path. They have to be refused.
    for (const char* symbol : {"", ".", ".."}) {
        EXPECT_EQ(error_of(call("daemon_cache_clear_symbol", json({{"symbol", symbol}}).dump()))["code"],
                  "symbol_invalid")
            << symbol;
    }
    EXPECT_EQ(daemon.requests().size(), before);

    // The daemon's own refusal reaches the page unchanged.
    daemon.replace("DELETE", "/v1/cache/backtest",
                   {.status = 409, .body = R"({"code":"backtest_cache_busy","message":"идёт перебор"})"});
    EXPECT_EQ(error_of(call("daemon_cache_clear_backtest")),
              json::parse(R"({"code":"backtest_cache_busy","message":"идёт перебор"})"));
}

// The job list's query, stopping and deleting a job, and a report's state by its u64 id.
TEST_F(Market, JobListJobActionsAndReportState) {
    pair();
    const std::string jobs = R"({"jobs":[],"has_more":true})";
    const std::string running = R"({"state":"running","stage":"загрузка","pct":12.5})";
    // The job list has no defaults: absent or null keys are left out, 0 and negative values are
    // sent. Stopping and deleting ignore the reply's body, so empty text and "x" both answer null.
    // Job ids are signed and report ids unsigned, each tried at its upper end, where a detour
    // through a double would change the digits. A report's state is written first wherever it
    // stood in the reply, and unknown keys are dropped.
    const std::vector<Case> cases = {
        {"daemon_jobs", R"({"limit":50})", "GET", "/v1/jobs?limit=50", jobs, jobs},
        {"daemon_jobs", R"({"before":812})", "GET", "/v1/jobs?before=812", jobs, jobs},
        {"daemon_jobs", R"({"before":-3,"limit":0})", "GET", "/v1/jobs?before=-3&limit=0", jobs, jobs},
        {"daemon_jobs", R"({"before":null,"limit":null})", "GET", "/v1/jobs", jobs, jobs},
        {"daemon_job_cancel", R"({"id":-7})", "POST", "/v1/jobs/-7/cancel", "", "null"},
        {"daemon_job_delete", R"({"id":9223372036854775807})", "DELETE", "/v1/jobs/9223372036854775807", "x", "null"},
        {"daemon_report_get", R"({"id":18446744073709551615})", "GET", "/v1/backtest/report/18446744073709551615",
         running, running},
        {"daemon_report_get", R"({"id":4})", "GET", "/v1/backtest/report/4", R"({"state":"gone"})",
         R"({"state":"gone"})"},
        {"daemon_report_get", R"({"id":0})", "GET", "/v1/backtest/report/0", R"({"error":"нет данных","state":"failed"})",
         R"({"state":"failed","error":"нет данных"})"},
        {"daemon_report_get", R"({"id":1})", "GET", "/v1/backtest/report/1", R"({"state":"cancelled","x":1})",
         R"({"state":"cancelled"})"},
        {"daemon_report_cancel", R"({"id":18446744073709551615})", "POST",
         "/v1/backtest/report/18446744073709551615/cancel", "", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        std::string path = c.target.substr(0, c.target.find('?'));
        daemon.replace(c.method, path, {.status = 200, .body = c.reply});
        auto before = daemon.requests().size();
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, c.method);
        EXPECT_EQ(sent.back().target, c.target);
        EXPECT_EQ(sent.back().body, no_body);
    }

    // Baseline for the refusals below, none of which may add a request.
    auto before = daemon.requests().size();
    // One above u64: the JSON reader holds it as a float, and the id refuses floats.
    EXPECT_EQ(error_of(call("daemon_report_get", R"({"id":18446744073709551616})")),
              json("invalid args `id` for command `daemon_report_get`: invalid type: floating point "
                   "`1.8446744073709552e+19`, expected u64"));
    EXPECT_EQ(error_of(call("daemon_job_delete", "{}")),
              json("invalid args `id` for command `daemon_job_delete`: command daemon_job_delete missing required key id"));
    // The limit is optional, but one that is present and unreadable is refused, not treated as
    // absent.
    EXPECT_EQ(error_of(call("daemon_jobs", R"({"limit":2.5})")),
              json("invalid args `limit` for command `daemon_jobs`: invalid type: floating point `2.5`, expected u32"));
    EXPECT_EQ(daemon.requests().size(), before);

    // A state the reader refuses is an unreadable reply.
    daemon.replace("GET", "/v1/backtest/report/5", {.status = 200, .body = R"({"state":"paused"})"});
    // The record knows a fixed set of states and "paused" is not among them. The command fails
    // instead of handing the page a state it could not handle.
    json error = error_of(call("daemon_report_get", R"({"id":5})"));
    EXPECT_EQ(error["code"], "transport");
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("не удалось разобрать ответ демона")) << error;
}

// A request with a body: the start commands send the record as read, defaults applied and the
// page's own keys dropped.
struct BodyCase {
    // As in Case, with the exact request body added. The body is compared as text, so its key
    // order and number format matter as well.
    std::string command, args;
    std::string method, target, body;
    std::string reply, answer;
};

// Each axis is given in its short form, an array of min, max and step, and just the required axes
// are present.
const std::string axes_in = R"({"rsi_period":[14,14,1],"rsi_entry":[30,30,1],"tp_pct":[1,1,1],"orders":[5,5,1],)"
                            R"("coverage_pct":[10,10,1],"multiplier_pct":[0,0,1],"log_coef":[1,1,1]})";
// The same axes as the daemon gets them: objects with named bounds, numbers written as floats, and
// every optional axis or mode filled in with its default, from grid_shape to exit_base.
const std::string axes_out =
    R"({"rsi_period":{"min":14.0,"max":14.0,"step":1.0},"rsi_entry":{"min":30.0,"max":30.0,"step":1.0},)"
    R"("tp_pct":{"min":1.0,"max":1.0,"step":1.0},"orders":{"min":5.0,"max":5.0,"step":1.0},)"
    R"("coverage_pct":{"min":10.0,"max":10.0,"step":1.0},"multiplier_pct":{"min":0.0,"max":0.0,"step":1.0},)"
    R"("log_coef":{"min":1.0,"max":1.0,"step":1.0},"grid_shape":"offset",)"
    R"("power_coef":{"min":0.0,"max":0.0,"step":1.0},"exit_mode":"fixed",)"
    R"("trail_activation_pct":{"min":0.0,"max":0.0,"step":1.0},)"
    R"("trail_distance_pct":{"min":0.0,"max":0.0,"step":1.0},"trail_linked":false,"exit_base":"average"})";
// The array form is read by position. The two nulls stand at optional fields and leave no key in
// the output. The array ends after the log coefficient, so the four fields after it take their
// defaults.
const std::string coin_in = R"(["BTCUSDT","15","zorvan",null,100,3,14,30,null,1,0,0,"fixed",0,0,"average",5,10,50,1.1])";
const std::string coin_out =
    R"({"symbol":"BTCUSDT","interval":"15","strategy":"zorvan","margin":100.0,"leverage":3.0,)"
    R"("rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"adx_period":0,"adx_threshold":0.0,)"
    R"("exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average",)"
    R"("orders":5,"coverage_pct":10.0,"multiplier_pct":50.0,"log_coef":1.1,"grid_shape":"offset",)"
    R"("power_coef":0.0,"reinvest":false,"reinvest_pct":100})";

TEST_F(Market, JobStartsSendTheRequestRecordAndAnswerTheDaemonsId) {
    pair();
    // The records are written anew: "note", "filters" and "extra" vanish, and missing fields get
    // their defaults. The sweep takes margin_usdt as another name for margin. A null deposit is
    // left out, while 80 or 150 is sent. The last row gives the report request itself as an array:
    // config, from, to, deposit. The replied ids include -5, 0 and the largest signed and unsigned
    // 64-bit values, all of which must come through digit for digit.
    const std::vector<BodyCase> cases = {
        // A period running backwards goes to the daemon as it came: it is the daemon's to judge.
        {"daemon_calc_start",
         R"({"request":{"note":1,"symbol":"btcusdt","interval":"15","from_ms":2000,"to_ms":1000,"margin":1000,)"
         R"("max_orders":24}})",
         "POST", "/v1/jobs/calc",
         R"({"symbol":"btcusdt","interval":"15","from_ms":2000,"to_ms":1000,"margin":1000.0,"max_orders":24,)"
         R"("min_gap_pct":0.0})",
         R"({"id":-5,"queued":true})", R"({"id":-5})"},
        {"daemon_sweep_start",
         R"({"request":{"symbol":"BTCUSDT","interval":"15","from_ms":1,"to_ms":2,"axes":)" + axes_in +
             R"(,"adx_period":0,"adx_threshold":0,"leverage":1,"min_trade_days":2.5,"margin_usdt":100,)"
             R"("filters":[1],"deposit":null}})",
         "POST", "/v1/jobs/sweep",
         R"({"symbol":"BTCUSDT","interval":"15","from_ms":1,"to_ms":2,"axes":)" + axes_out +
             R"(,"adx_period":0,"adx_threshold":0.0,"margin":100.0,"leverage":1.0,"min_trade_days":2.5,)"
             R"("min_gap_pct":0.0,"oos_pct":0.0,"reinvest":false,"reinvest_pct":100,"mmr_fallback":false,)"
             R"("row_rules":0})",
         R"({"id":0})", R"({"id":0})"},
        {"daemon_sweep_kestravel",
         R"({"request":{"symbol":"ETHUSDT","interval":"D","from_ms":1,"to_ms":2,"axes":{"sma_period":[20,20,1],)"
         R"("band_pct":[1,1,1],"stop_pct":[0,0,1]},"margin":50,"leverage":3,"deposit":80,"oos_pct":30}})",
         "POST", "/v1/jobs/sweep-kestravel",
         R"({"symbol":"ETHUSDT","interval":"D","from_ms":1,"to_ms":2,"axes":{"sma_period":{"min":20.0,)"
         R"("max":20.0,"step":1.0},"band_pct":{"min":1.0,"max":1.0,"step":1.0},"stop_pct":{"min":0.0,)"
         R"("max":0.0,"step":1.0},"sides":[],"candle_types":[],"line_types":[],"target_sets":[],)"
         R"("first_entry":"any_signal"},"margin":50.0,"leverage":3.0,"oos_pct":30.0,"deposit":80.0,)"
         R"("mmr_fallback":false,"row_rules":0})",
         R"({"id":9223372036854775807})", R"({"id":9223372036854775807})"},
        {"daemon_report_start",
         R"({"request":{"config":)" + coin_in + R"(,"from_ms":1,"to_ms":2,"deposit":null,"extra":true}})", "POST",
         "/v1/backtest/report", R"({"config":)" + coin_out + R"(,"from_ms":1,"to_ms":2})",
         R"({"report_id":18446744073709551615,"queued":1})", R"({"report_id":18446744073709551615})"},
        {"daemon_report_start", R"({"request":[)" + coin_in + R"(,5,-1,150]})", "POST", "/v1/backtest/report",
         R"({"config":)" + coin_out + R"(,"from_ms":5,"to_ms":-1,"deposit":150.0})", R"({"report_id":0})",
         R"({"report_id":0})"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // These targets carry no query, so the whole target serves as the path.
        daemon.replace(c.method, c.target, {.status = 200, .body = c.reply});
        auto before = daemon.requests().size();
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, c.method);
        EXPECT_EQ(sent.back().target, c.target);
        EXPECT_EQ(sent.back().body, c.body);
        EXPECT_EQ(sent.back().header("Content-Type"), "application/json");
        EXPECT_EQ(sent.back().header("Authorization"), "Bearer tok-9");
    }

    // A 2xx reply that is not the expected record is a failure, not an id of 0.
    auto unreadable = [&](const std::string& command, const std::string& args) {
        // The same check as for the reading commands: an unreadable 2xx reply must fail with
        // "transport" and the fixed beginning of the message.
        json error = error_of(call(command, args));
        EXPECT_EQ(error["code"], "transport") << command;
        EXPECT_TRUE(error["message"].get<std::string>().starts_with("не удалось разобрать ответ демона")) << error;
    };
    daemon.replace("POST", "/v1/jobs/calc", {.status = 200, .body = R"({"job":7})"});
    // The rows are reused by position here and below (0, 4, 1 and 2), so a row inserted into the
    // table shifts these indices.
    unreadable("daemon_calc_start", cases[0].args);
    // Jobs answer with id and reports with report_id; one does not stand in for the other.
    daemon.replace("POST", "/v1/backtest/report", {.status = 200, .body = R"({"id":7})"});
    unreadable("daemon_report_start", cases[4].args);
    // The daemon's own refusal of a sweep reaches the page unchanged.
    daemon.replace("POST", "/v1/jobs/sweep", {.status = 409, .body = R"({"code":"sweep_busy","message":"занято"})"});
    EXPECT_EQ(error_of(call("daemon_sweep_start", cases[1].args)),
              json::parse(R"({"code":"sweep_busy","message":"занято"})"));
    // A 404 without a readable error body means the daemon has no such job kind, the same rule as
    // for the reading commands.
    daemon.replace("POST", "/v1/jobs/sweep-kestravel", {.status = 404, .body = "Not Found"});
    EXPECT_EQ(error_of(call("daemon_sweep_kestravel", cases[2].args))["code"], "daemon_feature_missing");
}

// The outcome of a calculation: both tags are answers, with "outcome" first; anything else the
// reader refuses is an unreadable reply.
TEST_F(Market, CalcResultPassesBothOutcomesAndRefusesOthers) {
    pair();
    // A refused calculation is a successful call: the page gets it as an answer and not as an
    // error. "outcome" moves to the front wherever the daemon put it, and a null entry is left
    // out. picked is 7 although takes is empty, and it is passed on unjudged.
    const std::vector<Case> cases = {
        {"daemon_calc_result", R"({"id":-3})", "GET", "/v1/jobs/-3",
         R"({"kind":"not_enough_history","bars":10,"need":20,"outcome":"refused"})",
         R"({"outcome":"refused","kind":"not_enough_history","bars":10,"need":20})"},
        {"daemon_calc_result", R"({"id":7})", "GET", "/v1/jobs/7",
         R"({"outcome":"ready","symbol":"A","interval":"1","from_ms":0,"to_ms":1,"bars":2,"cap_bars":3,)"
         R"("entry_points":4,"takes":[],"picked":7,"entry":null})",
         R"({"outcome":"ready","symbol":"A","interval":"1","from_ms":0,"to_ms":1,"bars":2,"cap_bars":3,)"
         R"("entry_points":4,"takes":[],"picked":7})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        daemon.replace(c.method, c.target, {.status = 200, .body = c.reply});
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        EXPECT_EQ(out.text, c.answer);
        EXPECT_EQ(daemon.requests().back().target, c.target);
        // Without a query or a body, the id in the path is all that the daemon is told.
        EXPECT_EQ(daemon.requests().back().body, no_body);
    }
    const std::string job_record = R"({"id":8,"kind":"calc","status":"done"})";
    // Four replies that are no outcome: a plain job record, an unknown outcome, a kind without its
    // outcome, and a valid record with text after it. The explicit std::string wrappers give the
    // braced list a single element type, which the loop needs.
    for (std::string body : {job_record, std::string(R"({"outcome":"done"})"), std::string(R"({"kind":"no_entries"})"),
                             std::string(R"({"outcome":"refused","kind":"no_entries"} x)")}) {
        SCOPED_TRACE(body);
        daemon.replace("GET", "/v1/jobs/8", {.status = 200, .body = body});
        json error = error_of(call("daemon_calc_result", R"({"id":8})"));
        EXPECT_EQ(error["code"], "transport");
        EXPECT_TRUE(error["message"].get<std::string>().starts_with("не удалось разобрать ответ демона")) << error;
    }
    // A job without an outcome yet is whatever the daemon answers for it.
    daemon.replace("GET", "/v1/jobs/8", {.status = 409, .body = R"({"code":"job_running","message":"ещё идёт"})"});
    EXPECT_EQ(error_of(call("daemon_calc_result", R"({"id":8})")),
              json::parse(R"({"code":"job_running","message":"ещё идёт"})"));
}

// Result pages and backtest candles: every text of the page's goes into the query encoded, so it
// cannot add a key, end the target or reach another path.
TEST_F(Market, ResultPagesAndCandlesKeepEveryTextInsideItsValue) {
    pair();
    const std::string page = R"({"rows":[],"filtered":3,"total":9})";
    // The second strategy's page carries its target sets beside the rows, here one empty set,
    // which must survive unchanged.
    const std::string kpage = R"({"rows":[],"filtered":1,"total":2,"target_sets":[[]]})";
    // Candles come as one array per column. The times stay integers, and the price columns are
    // written as floats, so 2 becomes 2.0.
    const std::string candles =
        R"({"symbol":"x","interval":"15","display":"60","t":[1,-2],"o":[1.5,2],"h":[2,3],"l":[1,1],"c":[1.5,2.5]})";
    const std::string candles_answer =
        R"({"symbol":"x","interval":"15","display":"60","t":[1,-2],"o":[1.5,2.0],"h":[2.0,3.0],"l":[1.0,1.0],)"
        R"("c":[1.5,2.5]})";
    // The part of the query shared by the first two rows, from desc to min_trades. Each row puts
    // its own sort before it and its ranges after it.
    const std::string query_head = R"("desc":true,"offset":100,"limit":100,"only_profitable":true,"only_passed":false,)"
                                   R"("min_trades":0)";
    // Ranges share one key, f, as field:min:max joined by commas. A missing bound leaves its place
    // empty: "max_drawdown_pct::25" has no minimum, "win_rate_pct:50.5:" no maximum. Fields are
    // encoded before the colons and commas are added, so a field cannot pose as a separator.
    // Bounds are written without exponents: 1e21 as a 1 with 21 zeros, 1e-7 as 0.0000001. A line
    // break in the sort becomes %0D%0A and stays inside the request line.
    const std::vector<Case> cases = {
        {"daemon_sweep_rows",
         R"({"id":42,"query":{"sort":"total_return_pct",)" + query_head +
             R"(,"ranges":[{"field":"max_drawdown_pct","max":25},{"field":"win_rate_pct","min":50.5}]}})",
         "GET",
         "/v1/jobs/42/rows?sort=total_return_pct&desc=true&offset=100&limit=100&only_profitable=true"
         "&only_passed=false&min_trades=0&f=max_drawdown_pct::25,win_rate_pct:50.5:",
         page, page},
        // Large and small bounds without exponents, a bound-less range, the same field twice,
        // fields outside the safe letters; a sort that would add a key, start a fragment or end
        // the request line.
        {"daemon_sweep_rows",
         "{\"id\":-3,\"query\":{\"sort\":\"p&limit=1#x\\r\\nHost: y\"," + query_head +
             R"(,"ranges":[{"field":"a b/c","min":1e21,"max":-0.25},{"field":"~é"},{"field":"a b/c","min":1e-7}]}})",
         "GET",
         "/v1/jobs/-3/rows?sort=p%26limit%3D1%23x%0D%0AHost%3A%20y&desc=true&offset=100&limit=100"
         "&only_profitable=true&only_passed=false&min_trades=0"
         "&f=a%20b%2Fc:1000000000000000000000:-0.25,%7E%C3%A9::,a%20b%2Fc:0.0000001:",
         page, page},
        // The array form, first seven fields: no ranges.
        {"daemon_sweep_rows", R"({"id":0,"query":["",false,-1,-2,false,true,-4]})", "GET",
         "/v1/jobs/0/rows?sort=&desc=false&offset=-1&limit=-2&only_profitable=false&only_passed=true&min_trades=-4",
         page, page},
        // The second strategy's page: neither only_passed nor the ranges reach the daemon.
        {"daemon_kestravel_rows",
         R"({"id":7,"query":{"sort":"profit","desc":false,"offset":0,"limit":50,"only_profitable":false,)"
         R"("only_passed":true,"min_trades":3,"ranges":[{"field":"x","min":1}]}})",
         "GET", "/v1/jobs/7/kestravel-rows?sort=profit&desc=false&offset=0&limit=50&only_profitable=false&min_trades=3",
         kpage, kpage},
        {"daemon_kestravel_rows",
         R"({"id":7,"query":{"sort":"a&b=c","desc":true,"offset":50,"limit":50,"only_profitable":true,)"
         R"("only_passed":false,"min_trades":0}})",
         "GET", "/v1/jobs/7/kestravel-rows?sort=a%26b%3Dc&desc=true&offset=50&limit=50&only_profitable=true&min_trades=0",
         kpage, kpage},
        // Bounds in either order, display finer than the interval, a symbol kept in its value.
        {"daemon_backtest_candles",
         R"({"symbol":"../backtest","interval":"15","fromMs":5,"toMs":-1,"display":"1"})", "GET",
         "/v1/backtest/candles?symbol=..%2Fbacktest&interval=15&from_ms=5&to_ms=-1&display=1", candles,
         candles_answer},
        {"daemon_backtest_candles",
         R"({"symbol":"ethusdt&display=D","interval":"D","fromMs":0,"toMs":86399999,"display":"D"})", "GET",
         "/v1/backtest/candles?symbol=ethusdt%26display%3DD&interval=D&from_ms=0&to_ms=86399999&display=D", candles,
         candles_answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        std::string path = c.target.substr(0, c.target.find('?'));
        daemon.replace(c.method, path, {.status = 200, .body = c.reply});
        auto before = daemon.requests().size();
        TextOutcome out = call(c.command, c.args);
        EXPECT_TRUE(out.ok) << out.text;
        // Checks the page as text; together with the target below, a row covers both directions of
        // the exchange.
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, c.method);
        EXPECT_EQ(sent.back().target, c.target);
        EXPECT_EQ(sent.back().body, no_body);
    }

    // Pages the reader refuses, and the daemon's answers to a page it cannot give.
    daemon.replace("GET", "/v1/jobs/1/rows", {.status = 200, .body = R"({"rows":[],"filtered":3})"});
    // The reply lacks its total. A page without it is refused, so the page never shows a count it
    // was not given.
    json error = error_of(call("daemon_sweep_rows", R"({"id":1,"query":["x",true,0,100,false,false,0]})"));
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("не удалось разобрать ответ демона")) << error;
    daemon.replace("GET", "/v1/jobs/1/kestravel-rows", {.status = 404, .body = R"({"code":"refused","message":"x"})"});
    // "refused" in a 404 counts as a missing endpoint here too, whereas job_not_found below is
    // passed on as the daemon's own answer.
    EXPECT_EQ(error_of(call("daemon_kestravel_rows", R"({"id":1,"query":["x",true,0,50,false,false,0]})"))["code"],
              "daemon_feature_missing");
    daemon.replace("GET", "/v1/jobs/1/rows", {.status = 404, .body = R"({"code":"job_not_found","message":"нет"})"});
    EXPECT_EQ(error_of(call("daemon_sweep_rows", R"({"id":1,"query":["x",true,0,100,false,false,0]})")),
              json::parse(R"({"code":"job_not_found","message":"нет"})"));
}

// Arguments are read before the daemon target: without a paired server a malformed call gets its
// argument error, a well-formed one vps_not_connected, and nothing is sent either way.
TEST_F(Market, AnalysisArgumentsAreReadBeforeAnythingElse) {
    daemon.on_any({.status = 200, .body = "{}"});
    // Everything a page query requires except limit, which each row adds, once with a value that
    // cannot be read.
    const std::string q7 = R"("sort":"x","desc":true,"offset":0,"only_profitable":false,"only_passed":false,"min_trades":0)";
    struct Refused {
        std::string command, args, error;
    };
    // A missing argument is reported as a missing key, a gap inside a record as a missing field.
    // 9223372036854775808 is one above the largest i64 but still an integer to the JSON reader, so
    // it fails on its value. Null ranges are refused although absent ones are fine, and
    // only_passed is required for the second strategy although it is not sent on. Candles check
    // the interval against the known list, which daemon_klines does not.
    const std::vector<Refused> refused = {
        {"daemon_calc_start", R"({"request":{"interval":"15","from_ms":1,"to_ms":2,"margin":1,"max_orders":1}})",
         "invalid args `request` for command `daemon_calc_start`: missing field `symbol`"},
        {"daemon_report_start", R"({"request":{"from_ms":1,"to_ms":2}})",
         "invalid args `request` for command `daemon_report_start`: missing field `config`"},
        {"daemon_sweep_start", R"({"request":"all"})",
         "invalid args `request` for command `daemon_sweep_start`: invalid type: string \"all\", expected struct "
         "SweepRequest"},
        {"daemon_sweep_rows", R"({"id":1,"query":{)" + q7 + R"(,"limit":2.5}})",
         "invalid args `query` for command `daemon_sweep_rows`: invalid type: floating point `2.5`, expected i64"},
        {"daemon_sweep_rows", R"({"id":"42","query":{)" + q7 + R"(,"limit":1}})",
         "invalid args `id` for command `daemon_sweep_rows`: invalid type: string \"42\", expected i64"},
        {"daemon_sweep_rows", R"({"id":1,"query":{)" + q7 + R"(,"limit":1,"ranges":null}})",
         "invalid args `query` for command `daemon_sweep_rows`: invalid type: null, expected a sequence"},
        {"daemon_kestravel_rows",
         R"({"id":1,"query":{"sort":"x","desc":true,"offset":0,"limit":50,"only_profitable":false,"min_trades":0}})",
         "invalid args `query` for command `daemon_kestravel_rows`: missing field `only_passed`"},
        {"daemon_calc_result", R"({"id":9223372036854775808})",
         "invalid args `id` for command `daemon_calc_result`: invalid value: integer `9223372036854775808`, "
         "expected i64"},
        {"daemon_backtest_candles", R"({"interval":"7","fromMs":1,"toMs":2,"display":"1"})",
         "invalid args `symbol` for command `daemon_backtest_candles`: command daemon_backtest_candles missing "
         "required key symbol"},
        {"daemon_backtest_candles", R"({"symbol":"X","interval":"7","fromMs":1,"toMs":2,"display":"1"})",
         "invalid args `interval` for command `daemon_backtest_candles`: unknown variant `7`, expected one of `1`, "
         "`3`, `5`, `15`, `30`, `60`, `120`, `240`, `D`"},
        {"daemon_backtest_candles", R"({"symbol":"X","interval":"1","fromMs":"5","toMs":2,"display":"1"})",
         "invalid args `fromMs` for command `daemon_backtest_candles`: invalid type: string \"5\", expected i64"},
        {"daemon_backtest_candles", R"({"symbol":"X","interval":"1","fromMs":1.5,"toMs":2,"display":"1"})",
         "invalid args `fromMs` for command `daemon_backtest_candles`: invalid type: floating point `1.5`, "
         "expected i64"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.command + " " + r.args);
        // Were the target looked up first, every row would get vps_not_connected in place of its
        // own text.
        EXPECT_EQ(error_of(call(r.command, r.args)), json(r.error));
    }
    // The same commands with readable arguments. They get past the reader and fail at the next
    // step, the missing server, which fixes the order of the two checks.
    const std::vector<std::pair<std::string, std::string>> well_formed = {
        {"daemon_calc_result", R"({"id":1})"},
        {"daemon_sweep_rows", R"({"id":1,"query":["x",true,0,100,false,false,0]})"},
        {"daemon_backtest_candles", R"({"symbol":"X","interval":"1","fromMs":1,"toMs":2,"display":"1"})"},
        {"daemon_report_start", R"({"request":{"config":)" + coin_in + R"(,"from_ms":1,"to_ms":2}})"},
    };
    for (const auto& [command, args] : well_formed) {
        EXPECT_EQ(error_of(call(command, args))["code"], "vps_not_connected") << command;
    }
    EXPECT_TRUE(daemon.requests().empty());
}

// The terminal asks for every connection's balance at once: each call has its own client and
// gets its own connection's record.
TEST_F(Market, ConcurrentBalanceRequestsEachGetTheirOwnConnection) {
    pair();
    // Answers with the connection read from the request itself, so a reply handed to the wrong
    // caller can be recognised by its mode.
    test::DaemonStandIn by_connection(test::StandInOptions{.handler = [](const test::LoggedRequest& r) {
        std::string target = r.target;
        // A target without a query stands for the primary connection; otherwise the text after '='
        // is the connection's number.
        std::string mode = target == "/v1/account/balance" ? "primary" : target.substr(target.find('=') + 1);
        return std::optional<test::StandInReply>(test::StandInReply{
            .body = R"({"configured":true,"mode":")" + mode + R"(","equity":1,"available":2,"wallet":3})",
            .delay = 50ms});
    }});
    VpsRecord vps{by_connection.host(), 22, by_connection.port(), "", by_connection.pin(), ""};
    ASSERT_TRUE(h.state->store->save_settings(Settings{vps, std::nullopt}));
    std::vector<std::pair<std::string, std::shared_ptr<TextReply>>> calls;
    // All five calls are started before the first is waited for. With each answer delayed by 50
    // ms, they are under way together.
    for (std::string connection : {"0", "1", "2", "3", "-4"}) {
        auto reply = std::make_shared<TextReply>();
        ASSERT_TRUE(invoke_handler(Call{"daemon_account_balance", json::parse(R"({"connection":)" + connection + "}"),
                                        false, reply},
                                   h.app, h.state, h.links));
        // Connection 0 is not put into the query, so its answer must be the primary one.
        calls.emplace_back(connection == "0" ? "primary" : connection, reply);
    }
    for (auto& [mode, reply] : calls) {
        TextOutcome out = reply->wait();
        ASSERT_TRUE(out.ok) << out.text;
        // A mix-up between the clients would show here as another connection's mode.
        EXPECT_EQ(json::parse(out.text)["mode"], mode) << out.text;
    }
    // One request per call: answers are neither shared between calls nor fetched twice.
    EXPECT_EQ(by_connection.requests().size(), calls.size());
}

constexpr char info_reply[] =
    R"({"service":"zivuzav","version":"1.0","protocol_version":1,"quote_asset":"USDT","exchange":"bybit"})";

TEST_F(Market, SystemReportTimesTheInfoRequestAndToleratesOnlyA404OfTheFigures) {
    // Called before pair(), so it fails for want of a server.
    EXPECT_EQ(error_of(call("daemon_system"))["code"], "vps_not_connected");
    pair();
    // The info exchange is slowed: the measured round trip covers it. A protocol version other
    // than the client's changes nothing.
    daemon.on("GET", "/v1/info", {.status = 200, .body = info_reply, .delay = 40ms});
    // This answer has no delay, so the 40 ms below can be credited to the info request.
    daemon.on("GET", "/v1/system", {.status = 200, .body = R"({"cpu_cores":4,"market_connected":true})"});
    TextOutcome out = call("daemon_system", R"({"ignored":1})");
    ASSERT_TRUE(out.ok) << out.text;
    json report = json::parse(out.text);
    EXPECT_EQ(report["info"]["cpu_cores"], 4);
    EXPECT_EQ(report["info"]["market_connected"], true);
    // The measured time is rounded down to whole milliseconds, and a wait of at least 40 ms still
    // gives 40 or more. There is no upper limit, since a slow machine may take longer.
    EXPECT_GE(report["rtt_ms"].get<std::uint32_t>(), 40u);
    EXPECT_TRUE(out.text.starts_with(R"({"info":{)")) << out.text;
    auto sent = daemon.requests();
    // Two requests in a fixed order: the info first, then the figures.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/v1/info");
    EXPECT_EQ(sent[1].target, "/v1/system");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer tok-9");

    // A 404 of the figures, whatever its body: a report without them.
    for (std::string body : {R"({"code":"refused","message":"x"})", ""}) {
        daemon.replace("GET", "/v1/system", {.status = 404, .body = body});
        TextOutcome none = call("daemon_system");
        ASSERT_TRUE(none.ok) << none.text;
        // The missing figures appear as an explicit null, and the round trip is still reported
        // because it comes from the info request.
        EXPECT_TRUE(none.text.starts_with(R"({"info":null,"rtt_ms":)")) << none.text;
    }
    // Every other failure of the figures fails the report.
    daemon.replace("GET", "/v1/system", {.status = 401, .body = ""});
    // Only the 404 is forgiven. A refused token, the daemon's own error and a figure that cannot
    // be read, such as -1 cores, fail the whole report even though the info request succeeded.
    EXPECT_EQ(error_of(call("daemon_system"))["code"], "unauthorized");
    daemon.replace("GET", "/v1/system", {.status = 500, .body = R"({"code":"busy","message":"занят"})"});
    EXPECT_EQ(error_of(call("daemon_system")), json::parse(R"({"code":"busy","message":"занят"})"));
    daemon.replace("GET", "/v1/system", {.status = 200, .body = R"({"cpu_cores":-1})"});
    EXPECT_TRUE(error_of(call("daemon_system"))["message"].get<std::string>().starts_with(
        "не удалось разобрать ответ демона"));

    // A failed info request ends the command: the figures are not asked for.
    const std::vector<std::pair<test::StandInReply, std::string>> info_failures = {
        {{.status = 404, .body = R"({"code":"refused","message":"x"})"}, "daemon_feature_missing"},
        {{.status = 200, .body = R"({"service":"zivuzav"})"}, "transport"},
    };
    // The first reply is a daemon without the endpoint, the second an info record that lacks its
    // other fields. Each gets its own code.
    for (const auto& [reply, code] : info_failures) {
        daemon.replace("GET", "/v1/info", reply);
        auto before = daemon.requests().size();
        EXPECT_EQ(error_of(call("daemon_system"))["code"], code);
        auto sent_now = daemon.requests();
        // One new request, not two: after a failed info the command stops.
        ASSERT_EQ(sent_now.size(), before + 1);
        EXPECT_EQ(sent_now.back().target, "/v1/info");
    }
}

TEST(RoundTrip, WholeMillisecondsRoundedDownAndSaturated) {
    using std::chrono::microseconds;
    // 2900 µs is 2 ms, not 3: the fraction is cut off.
    EXPECT_EQ(client::round_trip_ms(microseconds(2900)), 2u);
    EXPECT_EQ(client::round_trip_ms(microseconds(400)), 0u);
    // A negative duration gives 0 and does not wrap round to a huge unsigned number.
    EXPECT_EQ(client::round_trip_ms(microseconds(-5)), 0u);
    // 200 years are about 6.3 × 10¹² ms, far above the largest u32, so the result stays at that
    // limit. Even in nanoseconds the span still fits 64 bits, so the test input itself does not
    // overflow.
    EXPECT_EQ(client::round_trip_ms(std::chrono::hours(24 * 365 * 200)), 4294967295u);
}

}  // namespace
}  // namespace zorvan::app
