// The trading commands through the dispatcher against the TLS daemon stand-in: what each one
// sends, what it answers, how it refuses bad arguments, and the error replies of the daemon road.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/tests/app_test_util.h"
#include "records/daemon/coins_response.h"
#include "tests/support/daemon_stand_in.h"

namespace zorvan::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::Harness;

// The answer of one call with the resolved value's text as the command wrote it.
struct TextOutcome {
    bool ok = false;
    std::string text;  // resolved: the JSON text; rejected: the value written compactly
    // Parsing sorts the members by key, so comparing value() ignores their order, while comparing
    // text checks it. It throws when the text is not JSON.
    json value() const { return json::parse(text); }
};

// Takes the place of the page's reply and hands the answer to the waiting test thread through a
// promise. Text given to resolve_text or reject_text is kept byte for byte, so tests can check
// member order and number spelling that a parsed value would lose.
class TextReply final : public Reply {
public:
    void resolve(json value) override { finish(true, value.dump()); }
    void resolve_text(std::string text) override { finish(true, std::move(text)); }
    void reject(json value) override { finish(false, value.dump()); }
    void reject_text(std::string text) override { finish(false, std::move(text)); }
    // May be called once per reply, because a promise gives out its future only once. The time
    // limit turns a command that never answers into a failed outcome instead of a hanging test;
    // its text carries its own quotes so that value() can still parse it.
    TextOutcome wait() {
        auto future = promise_.get_future();
        if (future.wait_for(30s) != std::future_status::ready) return {false, "\"no answer within 30 s\""};
        return future.get();
    }

private:
    void finish(bool ok, std::string text) {
        // Only the caller that flips the flag sets the promise. Setting it a second time would
        // throw, so a later answer is dropped and the first one stands.
        if (!done_.exchange(true)) promise_.set_value(TextOutcome{ok, std::move(text)});
    }
    std::promise<TextOutcome> promise_;
    std::atomic<bool> done_{false};
};

struct Trading : ::testing::Test {
    void pair(std::string host = "", std::string pin = "") {
        VpsRecord vps{host.empty() ? daemon.host() : host, 22, daemon.port(), "", pin.empty() ? daemon.pin() : pin, ""};
        ASSERT_TRUE(h.state->store->save_settings(Settings{vps, std::nullopt}));
        // The token that must come back as "Bearer tok-5" in each request.
        ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "tok-5"));
    }
    // Starts the command without waiting, which lets a test have several in flight. The reply is
    // shared: the command may keep it and answer from another thread after this function has
    // returned. A false result from invoke_handler fails the test under the command's name.
    std::shared_ptr<TextReply> start(const std::string& name, json args) {
        auto reply = std::make_shared<TextReply>();
        EXPECT_TRUE(invoke_handler(Call{name, std::move(args), false, reply}, h.app, h.state, h.links)) << name;
        return reply;
    }
    // The usual form: start the command and block until its answer or the time limit.
    TextOutcome call(const std::string& name, json args = json::object()) { return start(name, std::move(args))->wait(); }

    // Declared before the harness and so destroyed after it; the app is gone before the daemon it
    // talks to.
    test::DaemonStandIn daemon;
    Harness h;
};

// A configuration as the page may send it: the old name of the margin, defaults left out, the
// optional blocks null, a member the record does not know.
const json page_config = json::parse(R"({"note":"x","symbol":"BTCUSDT","interval":{"15":null},"margin_usdt":50,
    "leverage":3,"rsi_period":14,"rsi_entry":30,"tp_pct":1.5,"adx_period":14,"adx_threshold":20,"orders":5,
    "coverage_pct":10,"multiplier_pct":120,"log_coef":1,"kestravel":null,"entry":null})");
// The same configuration as it goes to the daemon: every member in the record's order.
constexpr char sent_config[] =
    R"({"symbol":"BTCUSDT","interval":"15","strategy":"zorvan","margin":50.0,"leverage":3.0,"rsi_period":14,)"
    R"("rsi_entry":30.0,"tp_pct":1.5,"adx_period":14,"adx_threshold":20.0,"exit_mode":"fixed",)"
    R"("trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,)"
    R"("multiplier_pct":120.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"reinvest":false,"reinvest_pct":100})";

// Paired with coins_answer: the unknown member is dropped and the absent last_entry_ms comes back
// as null. The reply is therefore read into a record and written again, not passed through.
constexpr char coins_reply[] = R"({"coins":[],"not_resumed":[],"unknown":1})";
constexpr char coins_answer[] = R"({"coins":[],"not_resumed":[],"last_entry_ms":null})";
// Leaves out most of the members on purpose. In keys_answer the missing flags become false, the
// other missing members become null, and x disappears.
constexpr char keys_reply[] = R"({"configured":true,"restarting":false,"api_key_masked":null,"mode":null,"x":0})";
constexpr char keys_answer[] =
    R"({"configured":true,"restarting":false,"api_key_masked":null,"agent_valid_until_ms":null,)"
    R"("agent_rejected":false,"key_rejected_reason":null,"key_ip_bound":null,"key_replace":false,)"
    R"("margin_isolated":false,"keys_unreadable":false,"mode":null,"exchange":null})";
// The first entry lacks account and label, which are answered as null. The second has an empty
// label, which must stay an empty string: "no label" and "empty label" are kept apart.
constexpr char connections_reply[] =
    R"({"connections":[{"id":0,"exchange":"bybit","mode":"demo","primary":true,"quote_asset":"USDT","x":1},)"
    R"({"id":4,"exchange":"hyperliquid","mode":"mainnet","account":"0xab","label":"","primary":false,"quote_asset":"USDC"}]})";
constexpr char connections_answer[] =
    R"({"connections":[{"id":0,"exchange":"bybit","mode":"demo","account":null,"label":null,"primary":true,)"
    R"("quote_asset":"USDT"},{"id":4,"exchange":"hyperliquid","mode":"mainnet","account":"0xab","label":"",)"
    R"("primary":false,"quote_asset":"USDC"}]})";
// Already has the exact form the record's writer gives, so the same text serves as reply and as
// expected answer.
constexpr char watchlist_reply[] = R"({"symbols":["BTCUSDT","spot:ETHUSDT"]})";
constexpr char no_body[] = "";  // marks a request without content and without a content type

// One row of the table: the command with its arguments, the request the daemon must see, the reply
// it gives, and the text the command must resolve with.
struct Case {
    std::string command;
    // JSON text as the page would send it; it is parsed just before the call.
    std::string args;
    // The target is the path with its query, percent-encoded as it goes over the wire.
    std::string method, target;
    std::string body;  // no_body, or the exact bytes sent with the JSON content type
    std::string reply, answer;
};

// Every command once or more: method, target, body, and the answer written back.
TEST_F(Trading, EachCommandSendsItsRequestAndAnswersTheRecord) {
    pair();
    // dump() writes the members sorted by key. The order in sent_config can therefore only come
    // from the record's own writer, not from the order the page used.
    const std::string config = page_config.dump();
    // Where a command forwards the connection, 0 and null leave the parameter out, while 7 and
    // even -1 are sent. Some commands accept the argument and send nothing for it, such as
    // daemon_coins with 3 or reset_trades with 2. Symbols in a path keep their case and are only
    // escaped: "a/b?c#d" becomes a%2Fb%3Fc%23d and the colon of "spot:BTCUSDT" stays. The
    // instrument lookup instead trims and uppercases by Unicode rules first, so "ß" turns into
    // "SS" and a symbol made only of wide spaces turns into an empty one.
    const std::vector<Case> cases = {
        {"daemon_coins", R"({"connection":3})", "GET", "/v1/coins", no_body, coins_reply, coins_answer},
        {"daemon_coins", R"({"all":true})", "GET", "/v1/coins?connection=all", no_body, coins_reply, coins_answer},
        {"daemon_coins", R"({"all":false})", "GET", "/v1/coins", no_body, R"({"coins":[],"last_entry_ms":7})",
         R"({"coins":[],"not_resumed":[],"last_entry_ms":7})"},
        {"daemon_coin_start", R"({"config":)" + config + "}", "POST", "/v1/coins", sent_config, coins_reply,
         coins_answer},
        {"daemon_coin_start", R"({"connection":7,"adopt":true,"config":)" + config + "}", "POST",
         "/v1/coins?adopt=true&connection=7", sent_config, coins_reply, coins_answer},
        {"daemon_coin_start", R"({"connection":0,"adopt":null,"config":)" + config + "}", "POST", "/v1/coins",
         sent_config, coins_reply, coins_answer},
        {"daemon_coin_reconfigure", R"({"symbol":"btcusdt","connection":2,"config":)" + config + "}", "PUT",
         "/v1/coins/btcusdt/config?connection=2", sent_config, coins_reply, coins_answer},
        {"daemon_coin_drop_pending", R"({"symbol":"BTC USDT"})", "DELETE", "/v1/coins/BTC%20USDT/config/pending",
         no_body, coins_reply, coins_answer},
        {"daemon_coin_adopt", R"({"symbol":"spot:BTCUSDT","connection":-1})", "POST",
         "/v1/coins/spot:BTCUSDT/adopt?connection=-1", "null", coins_reply, coins_answer},
        {"daemon_instrument_for_config", "{\"symbol\":\"  btcusdt\\t\",\"connection\":7}", "GET",
         "/v1/instrument/for-config?symbol=BTCUSDT&connection=7", no_body, R"({"symbol":"BTCUSDT","kind":"x"})",
         R"({"symbol":"BTCUSDT"})"},
        {"daemon_instrument_for_config", R"({"symbol":"xyz:tsla ß&a=b"})", "GET",
         "/v1/instrument/for-config?symbol=XYZ:TSLA%20SS%26A%3DB", no_body, R"({"symbol":"XYZ:TSLA"})",
         R"({"symbol":"XYZ:TSLA"})"},
        {"daemon_instrument_for_config", "{\"symbol\":\" \\u3000\"}", "GET", "/v1/instrument/for-config?symbol=",
         no_body, R"({"symbol":""})", R"({"symbol":""})"},
        {"daemon_coin_stop", R"({"symbol":"ETHUSDT","kind":"keep_position"})", "POST", "/v1/coins/ETHUSDT/stop",
         R"({"kind":"keep_position"})", coins_reply, coins_answer},
        {"daemon_coin_stop", R"({"symbol":"a/b?c#d","kind":{"after_cycle":null},"connection":1})", "POST",
         "/v1/coins/a%2Fb%3Fc%23d/stop?connection=1", R"({"kind":"after_cycle"})", coins_reply, coins_answer},
        {"daemon_coin_move_take", R"({"symbol":"ETHUSDT"})", "POST", "/v1/coins/ETHUSDT/take", R"({"price":null})",
         coins_reply, coins_answer},
        {"daemon_coin_move_take", R"({"symbol":"ETHUSDT","price":0})", "POST", "/v1/coins/ETHUSDT/take",
         R"({"price":0})", coins_reply, coins_answer},
        {"daemon_coin_move_stop", R"({"symbol":"ETHUSDT","price":2500})", "POST", "/v1/coins/ETHUSDT/stop-price",
         R"({"price":2500})", coins_reply, coins_answer},
        {"daemon_coin_close_part", R"({"symbol":"ETHUSDT","percent":150,"connection":2})", "POST",
         "/v1/coins/ETHUSDT/close-part?connection=2", R"({"percent":150})", coins_reply, coins_answer},
        {"daemon_coin_close_part", R"({"symbol":"ETHUSDT","percent":12.5})", "POST", "/v1/coins/ETHUSDT/close-part",
         R"({"percent":12.5})", coins_reply, coins_answer},
        {"daemon_coin_retry", R"({"symbol":"ETHUSDT"})", "POST", "/v1/coins/ETHUSDT/retry", "null", coins_reply,
         coins_answer},
        {"daemon_coin_resume", R"({"symbol":"ETHUSDT"})", "POST", "/v1/coins/ETHUSDT/resume", "null", coins_reply,
         coins_answer},
        {"daemon_coin_pause", R"({"symbol":"ethusdt","connection":null})", "POST", "/v1/coins/ethusdt/pause", "null",
         coins_reply, coins_answer},
        {"daemon_archive", R"({"connection":0})", "GET", "/v1/coins/archive", no_body, R"({"coins":[]})",
         R"({"coins":[]})"},
        {"daemon_archive", R"({"connection":2})", "GET", "/v1/coins/archive?connection=2", no_body,
         std::string(R"({"coins":[{"id":17,"symbol":"BTCUSDT","config":)") + sent_config +
             R"(,"started_at_ms":1,"stopped_at_ms":2,"stop_kind":"manual","realized_pnl":-1.5,"x":[]}]})",
         std::string(R"({"coins":[{"id":17,"connection":0,"symbol":"BTCUSDT","config":)") + sent_config +
             R"(,"started_at_ms":1,"stopped_at_ms":2,"stop_kind":"manual","realized_pnl":-1.5}]})"},
        {"daemon_archive_delete", R"({"id":17,"connection":2})", "DELETE", "/v1/coins/archive/17?connection=2",
         no_body, R"({"coins":[]})", R"({"coins":[]})"},
        {"daemon_archive_delete", R"({"id":-3})", "DELETE", "/v1/coins/archive/-3", no_body, R"({"coins":[]})",
         R"({"coins":[]})"},
        {"daemon_exchange_keys_status", R"({"connection":3})", "GET", "/v1/secrets/exchange?connection=3", no_body,
         keys_reply, keys_answer},
        {"daemon_push_exchange_keys",
         R"({"privateKey":"pk","accountAddress":"0xab","mode":"testnet","exchange":"hyperliquid","connection":2})",
         "POST", "/v1/secrets/exchange",
         R"({"api_key":"","api_secret":"","private_key":"pk","account_address":"0xab","mode":"testnet","exchange":"hyperliquid"})",
         keys_reply, keys_answer},
        {"daemon_push_exchange_keys", R"({"apiKey":"k","apiSecret":"s","mode":"demo","exchange":"Hyperliquid"})",
         "POST", "/v1/secrets/exchange",
         R"({"api_key":"k","api_secret":"s","private_key":"","account_address":"","mode":"demo","exchange":"bybit"})",
         keys_reply, keys_answer},
        {"daemon_replace_bybit_key", R"({"apiKey":"k","apiSecret":"s","connection":4})", "POST",
         "/v1/secrets/exchange/key?connection=4", R"({"api_key":"k","api_secret":"s"})", keys_reply, keys_answer},
        {"daemon_replace_agent_key", R"({"privateKey":""})", "POST", "/v1/secrets/exchange/agent",
         R"({"private_key":""})", keys_reply, keys_answer},
        {"daemon_margin_to_cross", R"({"connection":4})", "POST", "/v1/account/margin/cross?connection=4", "null",
         keys_reply, keys_answer},
        {"daemon_connections", R"({"connection":2})", "GET", "/v1/connections", no_body, connections_reply,
         connections_answer},
        {"daemon_connection_add", R"({"keys":{"mode":"demo","extra":1}})", "POST", "/v1/connections",
         R"({"keys":{"api_key":"","api_secret":"","private_key":"","account_address":"","mode":"demo","exchange":"bybit"}})",
         connections_reply, connections_answer},
        {"daemon_connection_add", R"({"keys":["k","s","","","mainnet"],"label":""})", "POST", "/v1/connections",
         R"({"keys":{"api_key":"k","api_secret":"s","private_key":"","account_address":"","mode":"mainnet","exchange":"bybit"},"label":""})",
         connections_reply, connections_answer},
        {"daemon_connection_rename", R"({"id":0})", "PATCH", "/v1/connections/0", R"({"label":null})",
         connections_reply, connections_answer},
        {"daemon_connection_rename", R"({"id":5,"label":"Основной"})", "PATCH", "/v1/connections/5",
         R"({"label":"Основной"})", connections_reply, connections_answer},
        {"daemon_connection_delete", R"({"id":-3,"connection":2})", "DELETE", "/v1/connections/-3", no_body,
         connections_reply, connections_answer},
        {"daemon_watchlist", R"({"connection":3})", "GET", "/v1/watchlist?connection=3", no_body, watchlist_reply,
         watchlist_reply},
        {"daemon_watchlist_add", R"({"symbol":" ethusdt "})", "POST", "/v1/watchlist", R"({"symbol":" ethusdt "})",
         watchlist_reply, watchlist_reply},
        {"daemon_watchlist_remove", R"({"symbol":"spot:BTCUSDT","connection":2})", "DELETE",
         "/v1/watchlist/spot:BTCUSDT?connection=2", no_body, watchlist_reply, watchlist_reply},
        {"daemon_watchlist_remove", R"({"symbol":""})", "DELETE", "/v1/watchlist/", no_body, watchlist_reply,
         watchlist_reply},
        {"reset_exchange_keys", R"({"connection":2})", "POST", "/v1/reset/exchange?connection=2", no_body, "true",
         "null"},
        {"reset_exchange_keys", "{}", "POST", "/v1/reset/exchange", no_body, "{}", "null"},
        {"reset_trades", R"({"connection":2})", "POST", "/v1/reset/trades", no_body, "null", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // Clears the previous row's request, so that the count below covers this call alone.
        daemon.clear_log();
        daemon.on_any({.status = 200, .body = c.reply});
        TextOutcome out = call(c.command, json::parse(c.args));
        EXPECT_TRUE(out.ok) << out.text;
        EXPECT_EQ(out.text, c.answer);
        auto sent = daemon.requests();
        // One command is one request, with no probe before it and no retry after it. The assertion
        // also stops the test before sent[0] is read from an empty list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].target, c.target);
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-5");
        // Compared as bytes. Configuration numbers go through the record and come out as floating
        // point, a margin of 50 as 50.0, while a price of 2500 or a percent of 150 is sent just as
        // the page wrote it.
        EXPECT_EQ(sent[0].body, c.body);
        // Tells two kinds of empty request apart: retry and pause send the JSON text null with a
        // content type, while the reset commands send neither content nor type.
        EXPECT_EQ(sent[0].has_header("Content-Type"), c.body != no_body);
        if (c.body != no_body) {
            EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        }
    }
}

// A bad argument ends the call with its plain text before the target is loaded: nothing is sent.
TEST_F(Trading, TheCoinListIsAnsweredAsItsRecordsWriteIt) {
    pair();
    // The path starts at the source tree, so the test does not depend on the directory it is run
    // from. Binary mode keeps the recorded reply unchanged.
    std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/records/tests/fixtures/status_a/coins_reply.json",
                     std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto records = records::coins_response_from_reader(reply);
    ASSERT_TRUE(records.ok()) << records.error().text();
    // With an empty list the comparison below would hold without checking a single coin record.
    ASSERT_FALSE(records->coins.empty());
    // The expectation comes from the record's own writer, so the test follows changes to the
    // record. The extra member is then inserted one character before the end, just inside the
    // closing brace.
    std::string expected = records::write_coins_response(*records);
    // The coin list command also answers when the last entry was made.
    expected.insert(expected.size() - 1, R"(,"last_entry_ms":1765771300000)");
    daemon.on_any({.status = 200, .body = reply});
    TextOutcome out = call("daemon_coins");
    EXPECT_TRUE(out.ok) << out.text;
    EXPECT_EQ(out.text, expected);
}

TEST_F(Trading, ArgumentErrorsNameTheFirstBadKeyAndSendNothing) {
    // With a working server and token in place, only the argument check can keep a request from
    // going out.
    pair();
    // Two spoiled configurations: one without its required symbol, and one that carries the margin
    // under both names. The page's configuration already has margin_usdt, so adding margin gives
    // the same field twice and must be refused rather than letting one of them win.
    json config = page_config;
    config.erase("symbol");
    json both = page_config;
    both["margin"] = 50;
    struct Bad {
        std::string command;
        json args;
        std::string text;
    };
    // Each text starts with the argument and the command, followed by the reason: a missing key, a
    // wrong type with the value found, or an unknown variant with the accepted ones. The first
    // daemon_coin_stop row shows the reading order: symbol is missing and kind is misspelled, yet
    // connection is named, so it is read before both. The symbols "." and ".." are refused because
    // a URL path would treat them as steps between folders, and percent-encoding does not prevent
    // that.
    const std::vector<Bad> cases = {
        {"daemon_watchlist_add", json::object(),
         "invalid args `symbol` for command `daemon_watchlist_add`: command daemon_watchlist_add missing required key "
         "symbol"},
        {"daemon_watchlist", {{"connection", 1.5}},
         "invalid args `connection` for command `daemon_watchlist`: invalid type: floating point `1.5`, expected i64"},
        {"daemon_archive", {{"connection", "7"}},
         "invalid args `connection` for command `daemon_archive`: invalid type: string \"7\", expected i64"},
        {"daemon_coins", {{"all", "true"}},
         "invalid args `all` for command `daemon_coins`: invalid type: string \"true\", expected a boolean"},
        {"daemon_coin_start", {{"config", page_config}, {"adopt", 1}},
         "invalid args `adopt` for command `daemon_coin_start`: invalid type: integer `1`, expected a boolean"},
        {"daemon_coin_start", {{"config", config}},
         "invalid args `config` for command `daemon_coin_start`: missing field `symbol`"},
        {"daemon_coin_start", {{"config", both}},
         "invalid args `config` for command `daemon_coin_start`: duplicate field `margin`"},
        // The first bad argument in reading order is named.
        {"daemon_coin_stop", {{"connection", true}, {"kind", "Keep_position"}},
         "invalid args `connection` for command `daemon_coin_stop`: invalid type: boolean `true`, expected i64"},
        {"daemon_coin_stop", {{"symbol", "ETHUSDT"}, {"kind", "Keep_position"}},
         "invalid args `kind` for command `daemon_coin_stop`: unknown variant `Keep_position`, expected one of "
         "`close_and_continue`, `close_and_stop`, `keep_position`, `after_cycle`"},
        {"daemon_coin_move_stop", {{"symbol", "ETHUSDT"}},
         "invalid args `price` for command `daemon_coin_move_stop`: command daemon_coin_move_stop missing required "
         "key price"},
        {"daemon_coin_move_take", {{"symbol", "ETHUSDT"}, {"price", "1"}},
         "invalid args `price` for command `daemon_coin_move_take`: invalid type: string \"1\", expected f64"},
        {"daemon_coin_pause", {{"symbol", ".."}},
         "invalid args `symbol` for command `daemon_coin_pause`: invalid value: string \"..\", expected a symbol "
         "other than \".\" and \"..\""},
        {"daemon_watchlist_remove", {{"symbol", "."}},
         "invalid args `symbol` for command `daemon_watchlist_remove`: invalid value: string \".\", expected a "
         "symbol other than \".\" and \"..\""},
        {"daemon_archive_delete", {{"connection", 2}, {"id", 2.5}},
         "invalid args `id` for command `daemon_archive_delete`: invalid type: floating point `2.5`, expected i64"},
        {"daemon_connection_delete", {{"id", nullptr}},
         "invalid args `id` for command `daemon_connection_delete`: invalid type: null, expected i64"},
        {"daemon_connection_rename", {{"id", 1}, {"label", 5}},
         "invalid args `label` for command `daemon_connection_rename`: invalid type: integer `5`, expected a string"},
        {"daemon_connection_add", {{"keys", {{"api_key", "k"}}}},
         "invalid args `keys` for command `daemon_connection_add`: missing field `mode`"},
        {"daemon_connection_add", {{"keys", {{"mode", "demo"}, {"exchange", "okx"}}}},
         "invalid args `keys` for command `daemon_connection_add`: unknown variant `okx`, expected `bybit` or "
         "`hyperliquid`"},
        // A secret one place off in the array form is never quoted.
        {"daemon_connection_add", {{"keys", {"k", "sec-1", "", "", "demo", "sec-2"}}},
         "invalid args `keys` for command `daemon_connection_add`: unknown variant `***`, expected `bybit` or "
         "`hyperliquid`"},
        {"daemon_push_exchange_keys", {{"apiKey", "k"}},
         "invalid args `mode` for command `daemon_push_exchange_keys`: command daemon_push_exchange_keys missing "
         "required key mode"},
        // Key material of the wrong JSON type is named by its kind, never by its value.
        {"daemon_push_exchange_keys", {{"apiKey", 5}, {"mode", "demo"}},
         "invalid args `apiKey` for command `daemon_push_exchange_keys`: invalid type: integer, expected a string"},
        {"daemon_push_exchange_keys", {{"accountAddress", 0.5}, {"mode", "demo"}},
         "invalid args `accountAddress` for command `daemon_push_exchange_keys`: invalid type: floating point, "
         "expected a string"},
        {"daemon_replace_bybit_key", {{"apiKey", "k-1"}, {"apiSecret", 918273645}},
         "invalid args `apiSecret` for command `daemon_replace_bybit_key`: invalid type: integer, expected a string"},
        {"daemon_replace_bybit_key", {{"apiKey", true}, {"apiSecret", "s"}},
         "invalid args `apiKey` for command `daemon_replace_bybit_key`: invalid type: boolean, expected a string"},
        {"daemon_replace_agent_key", {{"privateKey", -918273645}},
         "invalid args `privateKey` for command `daemon_replace_agent_key`: invalid type: integer, expected a string"},
        {"daemon_connection_add", {{"keys", {{"api_secret", 918273645}, {"mode", "demo"}}}},
         "invalid args `keys` for command `daemon_connection_add`: invalid type: integer, expected a string"},
        {"daemon_replace_agent_key", json::object(),
         "invalid args `privateKey` for command `daemon_replace_agent_key`: command daemon_replace_agent_key missing "
         "required key privateKey"},
        {"reset_exchange_keys", {{"connection", "2"}},
         "invalid args `connection` for command `reset_exchange_keys`: invalid type: string \"2\", expected i64"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        TextOutcome out = call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        // The rejection is a JSON string, so the expected text is dumped as well; that adds the
        // outer quotes and escapes the inner ones.
        EXPECT_EQ(out.text, json(c.text).dump());
    }
    // Checked once after the loop, so it covers all rows together.
    EXPECT_EQ(daemon.requests().size(), 0u);
    // Stricter than counting requests: not even a connection was opened, so the arguments are
    // refused before the daemon is dialled.
    EXPECT_EQ(daemon.connections(), 0u);
}

// The road's failures, once for all trading commands: the target, the client, the transport,
// the status and the reply.
TEST_F(Trading, DaemonRoadFailuresBecomeTheirErrorReplies) {
    // Gives an empty string when the code member is missing, so such an answer fails the
    // comparison instead of throwing.
    auto code_of = [&](const TextOutcome& out) { return out.value().value("code", std::string()); };
    // No server record, even without a token; then no token.
    TextOutcome none = call("daemon_watchlist");
    EXPECT_EQ(none.text, R"({"code":"vps_not_connected","message":"сервер ещё не подключён — запустите мастер установки"})");
    // Saved directly instead of through pair(), which would store a token too. The server is known
    // now, and the token is the next thing missing.
    ASSERT_TRUE(h.state->store->save_settings(
        Settings{VpsRecord{daemon.host(), 22, daemon.port(), "", daemon.pin(), ""}, std::nullopt}));
    // A credential store that cannot be read is a different failure from a token that is not
    // there, and must not tell the user to reconnect the server.
    h.credentials->fail_read = true;
    EXPECT_EQ(code_of(call("daemon_watchlist")), "client_internal");
    // The failed read was not remembered, so the same call now finds out that the token is absent.
    h.credentials->fail_read = false;
    EXPECT_EQ(call("daemon_watchlist").text,
              R"({"code":"daemon_token_missing","message":"нет токена доступа к серверу — переподключите VPS"})");
    // All the failures so far were settled locally, before any request.
    EXPECT_EQ(daemon.requests().size(), 0u);

    // From here on the record and the token are complete, and what goes wrong comes from the
    // daemon's reply or from the connection.
    pair();
    struct Status {
        unsigned status;
        std::string body, answer;
    };
    // A 401 always becomes unauthorized, whatever code its body carries. A 404 means an older
    // daemon when the body is empty, is plain text or has only the general code refused; a
    // specific code such as coin_not_found is passed on with its params. Plain text under another
    // status becomes refused, with the text kept untrimmed in both detail and message, so " boom "
    // keeps its spaces. A body of nothing but spaces is replaced by a fixed sentence.
    const std::vector<Status> statuses = {
        {401, R"({"code":"exchange","message":"x"})",
         R"({"code":"unauthorized","message":"сервер отклонил токен доступа — требуется повторное подключение"})"},
        {404, "", R"({"code":"daemon_feature_missing","message":"сервер работает на более старой сборке — обновите его"})"},
        {404, "no such route",
         R"({"code":"daemon_feature_missing","message":"сервер работает на более старой сборке — обновите его"})"},
        {404, R"({"code":"refused","message":"x"})",
         R"({"code":"daemon_feature_missing","message":"сервер работает на более старой сборке — обновите его"})"},
        {404, R"({"code":"coin_not_found","params":{"symbol":"X"},"message":"нет"})",
         R"({"code":"coin_not_found","params":{"symbol":"X"},"message":"нет"})"},
        {500, " boom ", R"({"code":"refused","params":{"detail":" boom "},"message":" boom "})"},
        {502, "   ",
         R"({"code":"refused","params":{"detail":"сервер не сообщил причину"},"message":"сервер не сообщил причину"})"},
        {409, R"({"code":"position_exists","params":{"size":1.5,"avg":100},"message":"есть позиция"})",
         R"({"code":"position_exists","params":{"size":1.5,"avg":100},"message":"есть позиция"})"},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(std::to_string(s.status) + " " + s.body);
        // The content type says plain text even for the JSON bodies, so the error is recognised by
        // its content and not by the header.
        daemon.on_any({.status = s.status, .body = s.body, .headers = {{"Content-Type", "text/plain"}}});
        TextOutcome out = call("daemon_watchlist");
        EXPECT_FALSE(out.ok);
        // Compared as parsed values; the order of the members is not checked here.
        EXPECT_EQ(out.value(), json::parse(s.answer));
    }

    // A 2xx reply that is not the record: transport, without the URL.
    for (std::string body : {"", R"({"symbols":"BTC"})"}) {
        // Two ways to miss the record under a good status: no body at all, and valid JSON whose
        // symbols member is a string instead of a list.
        daemon.on_any({.status = 200, .body = body});
        json out = call("daemon_watchlist").value();
        EXPECT_EQ(out["code"], "transport");
        // Only the start is fixed; the rest is the parser's own explanation.
        EXPECT_TRUE(out["message"].get<std::string>().starts_with("не удалось разобрать ответ демона: ")) << out;
        EXPECT_EQ(out["params"]["detail"], out["message"]);
        // Searches the whole answer, so an address hidden in the params would be found as well as
        // one in the message.
        EXPECT_EQ(out.dump().find("https://"), std::string::npos) << out;
    }
    daemon.on_any({.status = 204, .body = ""});
    // The reset commands ignore what the reply says, and the table above accepts true, {} and
    // null. It still has to be JSON, so an empty 204 counts as a failure although its status is a
    // success.
    EXPECT_EQ(code_of(call("reset_trades")), "transport");

    // A foreign certificate, a client that cannot be built, a refused port.
    pair("", std::string(64, 'b'));
    EXPECT_EQ(code_of(call("daemon_watchlist")), "pin_mismatch");
    // A host with a space and a slash cannot be part of a URL, so the failure comes while the
    // client is being built and nothing is dialled.
    pair("bad host/x");
    json build = call("daemon_watchlist").value();
    EXPECT_EQ(build["code"], "client_internal");
    // This code is shared with the unreadable credential store above; the start of the message is
    // what tells the two apart.
    EXPECT_TRUE(build["message"].get<std::string>().starts_with("build pinned HTTP client: ")) << build;
    // A port on this machine where nothing listens, so the system refuses the connection at once.
    // Only the settings are replaced; the token from the last pair() is still stored.
    VpsRecord refused{"127.0.0.1", 22, test::refused_port(), "", daemon.pin(), ""};
    ASSERT_TRUE(h.state->store->save_settings(Settings{refused, std::nullopt}));
    // A refused connection has its own code, which separates a server that is up but not listening
    // from other transport failures.
    EXPECT_EQ(call("daemon_watchlist").text, R"({"code":"transport_refused","message":"сервер не принимает соединения"})");
}

// The replacement commands take every 404 for an older daemon build; the other commands only a
// 404 without a code of its own.
TEST_F(Trading, KeyReplacementsReportAnyNotFoundAsAnOlderDaemon) {
    pair();
    // The body has a specific code, which the general rule for 404 would pass on unchanged. That
    // makes the difference between the two kinds of command visible.
    daemon.on_any({.status = 404, .body = R"({"code":"exchange","params":{"a":1},"message":"x"})"});
    const std::string missing =
        R"({"code":"daemon_feature_missing","message":"сервер работает на более старой сборке — обновите его"})";
    EXPECT_EQ(call("daemon_replace_bybit_key", {{"apiKey", "k"}, {"apiSecret", "s"}}).text, missing);
    EXPECT_EQ(call("daemon_replace_agent_key", {{"privateKey", "p"}}).text, missing);
    // The same reply to a command outside the replacement pair: its own code comes through.
    EXPECT_EQ(call("daemon_margin_to_cross").value()["code"], "exchange");
    // The same code under status 400 is passed on by a replacement command too, so the special
    // treatment depends on the status and not on the code.
    daemon.on_any({.status = 400, .body = R"({"code":"exchange","message":"x"})"});
    EXPECT_EQ(call("daemon_replace_bybit_key", {{"apiKey", "k"}, {"apiSecret", "s"}}).text,
              R"({"code":"exchange","message":"x"})");
}

// Calls in flight together each open their own connection and get their own answer.
TEST_F(Trading, CallsInFlightTogetherUseTheirOwnConnections) {
    pair();
    // The delay keeps the first call unanswered while the others start, so none of them could take
    // over a connection that has already become free.
    daemon.on_any({.status = 200, .body = watchlist_reply, .delay = 300ms});
    std::vector<std::shared_ptr<TextReply>> replies;
    // All four are started before the first wait. The numbers begin at 1 because 0 would be left
    // out of the query, and each call needs a target of its own to be recognised in the log.
    for (int i = 0; i < 4; ++i) replies.push_back(start("daemon_watchlist", {{"connection", i + 1}}));
    for (auto& r : replies) EXPECT_EQ(r->wait().text, watchlist_reply);
    // One TLS handshake for each call shows that no connection was shared between them.
    EXPECT_EQ(daemon.handshakes(), 4u);
    std::vector<std::string> targets;
    for (const auto& sent : daemon.requests()) targets.push_back(sent.target);
    // The calls run side by side, so the order in which the daemon logs them can change from run
    // to run; only the set of targets is fixed.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/v1/watchlist?connection=1", "/v1/watchlist?connection=2",
                                                 "/v1/watchlist?connection=3", "/v1/watchlist?connection=4"}));
}

}  // namespace
}  // namespace zorvan::app
