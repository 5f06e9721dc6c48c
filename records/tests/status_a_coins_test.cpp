// The coin list reply: coin status records with their targets, bands and warm-up, and the coins
// the daemon did not resume.
#include <gtest/gtest.h>

#include "records/daemon/coins_response.h"
#include "records/errors/error_chain.h"
#include "records/tests/status_a_support.h"

namespace zorvan::records {
namespace {

using namespace status_a_test;

// Every key a coin must carry in the object form.
std::string coin_with(std::string_view extra) {
    // The extra members go after config, the last required key, and must start with a comma.
    // Because the required keys come first, repeating one of them in extra produces a
    // duplicate-field failure rather than an override; coin_setting is the way to change one.
    std::string s = R"({"symbol":"BTCUSDT","state":"running","in_position":false,"grid_prices":[],)"
                    R"("realized_pnl":0,"grid_filled":0,"grid_total":0,"config":)";
    s += kMinConfig;
    s += extra;
    s += "}";
    return s;
}

// coin_with("") with the value of one of its own keys replaced.
std::string coin_setting(std::string_view key, std::string_view value) {
    // Finds the quoted key and replaces everything up to the next comma that is followed by a
    // quote. For grid_total the old value 0 ends where ,"config" begins. The key must be one of
    // the simple ones ahead of config, and its old value must not itself contain a comma and a
    // quote.
    std::string s = coin_with("");
    const std::string k = "\"" + std::string(key) + "\":";
    auto p = s.find(k) + k.size();
    s.replace(p, s.find(",\"", p) - p, value);
    return s;
}

TEST(StatusACoins, RealisticReplyAndItsReplyForm) {
    auto r = coins_response_from_reader(fixture("coins_reply.json"));
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The sizes are asserted before indexing, since operator[] on a vector does no bounds check.
    ASSERT_EQ(r->coins.size(), 3u);
    ASSERT_EQ(r->not_resumed.size(), 2u);
    const CoinStatusView& eth = r->coins[1];
    EXPECT_EQ(eth.side, Side::Short);  // {"short": null}
    EXPECT_EQ(eth.targets.size(), 2u);
    EXPECT_EQ(eth.config.kestravel->targets[1], (TakeProfitStep{6, 25}));
    EXPECT_EQ(r->coins[2].config.grid_shape, GridShape::Power);
    EXPECT_EQ(r->not_resumed[1].reason.code, "coin_resuming");
    // Compares the complete text, so a change in key order, number form or omitted keys shows up
    // here even if the records are equal.
    EXPECT_EQ(write_coins_response(*r), fixture("coins_reply.expected.json"));
}

TEST(StatusACoins, CoinWithOnlyRequiredKeys) {
    auto r = coins_response_from_reader(R"({"coins":[)" + coin_with("") + "]}");
    ASSERT_TRUE(r.ok()) << r.error().text();
    const CoinStatusView& c = r->coins.at(0);
    // A coin without a connection key belongs to connection 0.
    EXPECT_EQ(c.connection, 0);
    EXPECT_FALSE(c.trail_armed || c.stop_manual || c.close_unconfirmed || c.stop_after_cycle ||
                 c.tp_manual);
    // Targets may be left out on reading, as may grid_qty, but grid_prices is required even when
    // empty.
    EXPECT_TRUE(c.targets.empty() && c.grid_qty.empty());
    EXPECT_EQ(c.reinvested, 0.0);
    EXPECT_EQ(c.grid_unplaced, 0u);
    EXPECT_FALSE(c.avg_entry || c.qty || c.tp_price || c.tp_error || c.tp_refusal ||
                 c.pending_config || c.side || c.stop_price || c.stop_error || c.stop_refusal ||
                 c.entry_error || c.entry_refusal || c.warmup || c.targets_error ||
                 c.targets_refusal || c.awaiting_side || c.bands || c.breakeven_price ||
                 c.realized_total || c.grid_refusal || c.liq_price);
    EXPECT_TRUE(r->not_resumed.empty());
    // Reply form: the plain optionals are null, the others left out, `config` always there.
    const std::string out = write_coins_response(*r);
    // Only the part ahead of config is compared. Here tp_error is written as null, while
    // tp_refusal, side and the empty targets are missing altogether; the empty grid_qty is still
    // written.
    EXPECT_EQ(out.substr(0, out.find(R"(,"config")")),
              R"({"coins":[{"connection":0,"symbol":"BTCUSDT","state":"running",)"
              R"("in_position":false,"avg_entry":null,"qty":null,"tp_price":null,)"
              R"("tp_error":null,"trail_armed":false,"pending_config":null,"stop_manual":false,)"
              R"("grid_prices":[],"grid_qty":[],"breakeven_price":null,"realized_pnl":0.0,)"
              R"("reinvested":0.0,"grid_filled":0,"grid_total":0,"grid_unplaced":0,)"
              R"("close_unconfirmed":false,"stop_after_cycle":false,"tp_manual":false)");
    // The last 21 characters begin with the two braces that close config and the coin. Nothing
    // stands between them, so the absent liq_price was left out and not written as null.
    EXPECT_EQ(out.substr(out.size() - 21), R"(}}],"not_resumed":[]})");
}

TEST(StatusACoins, CoinStatusFailures) {
    // The coin is a std::string because most rows are assembled at run time; the message is the
    // expected text without its position.
    struct Case {
        std::string coin;
        const char* message;
    };
    // The second row cuts the coin from ,"config" onwards and closes it again, leaving only that
    // key missing. In arrays the reported length is the position that stayed empty: [] gives 1
    // because connection at position 0 has a default and symbol does not. Eight elements run on
    // through defaults to grid_prices at position 24, while seven stop at tp_error, position 7,
    // which the array must carry. The number 4294967296 is one more than a u32 can hold.
    const Case cases[] = {
        {"{}", "missing field `symbol`"},
        {coin_with("").replace(coin_with("").find(R"(,"config")"), std::string::npos, "}"),
         "missing field `config`"},
        {coin_with(R"(,"connection":null)"), "invalid type: null, expected i64"},
        {coin_with(R"(,"side":"buy")"), "unknown variant `buy`, expected `long` or `short`"},
        {coin_with(R"(,"tp_error":null,"tp_error":"x")"), "duplicate field `tp_error`"},
        {coin_setting("grid_total", "4294967296"),
         "invalid value: integer `4294967296`, expected u32"},
        {coin_setting("grid_filled", "2.0"), "invalid type: floating point `2.0`, expected u32"},
        {coin_with(R"(,"grid_unplaced":4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {coin_with(R"(,"grid_unplaced":-1)"), "invalid value: integer `-1`, expected u32"},
        {coin_with(R"(,"grid_unplaced":2.0)"), "invalid type: floating point `2.0`, expected u32"},
        {coin_with(R"(,"targets":null)"), "invalid type: null, expected a sequence"},
        {coin_with(R"(,"targets":[{"price":1.5}])"), "missing field `qty`"},
        {coin_with(R"(,"targets":[[1.5]])"),
         "invalid length 1, expected struct TargetView with 2 elements"},
        {coin_with(R"(,"bands":{"sma":100,"upper":101})"), "missing field `lower`"},
        {coin_with(R"(,"bands":[1,2])"), "invalid length 2, expected struct BandsView with 3 elements"},
        {coin_with(R"(,"warmup":[10])"), "invalid length 1, expected struct WarmupView with 3 elements"},
        {coin_with(R"(,"warmup":{"have":10,"need":200,"series":null})"),
         "invalid type: null, expected a sequence"},
        {coin_with(R"(,"warmup":{"have":-1,"need":2})"), "invalid value: integer `-1`, expected u32"},
        {coin_with(R"(,"warmup":{"have":10.0,"need":2})"),
         "invalid type: floating point `10.0`, expected u32"},
        {coin_with(R"(,"warmup":{"have":1,"need":2,"series":[["60",3]]})"),
         "invalid length 2, expected struct SeriesWarmupView with 4 elements"},
        {coin_with(R"(,"warmup":{"have":1,"need":2,"series":[{"tf":null,"have":1,"need":1}]})"),
         "expected value"},
        {coin_with(R"(,"warmup":{"have":1,"need":2,"series":[{"tf":60,"have":1,"need":1}]})"),
         "expected value"},
        {coin_with(R"(,"warmup":{"have":1,"need":2,"series":[{"tf":"2h","have":1,"need":1}]})"),
         "unknown variant `2h`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, `D`"},
        {coin_with(R"(,"warmup":{"have":1,"need":2,"series":[{"tf":"60","have":1,"need":1,"seeding":1}]})"),
         "invalid type: integer `1`, expected a boolean"},
        {coin_with(R"(,"stop_refusal":{"code":"x"})"), "missing field `message`"},
        {coin_with(R"(,"stop_refusal":{"code":"x","params":null,"message":"m"})"),
         "invalid type: null, expected a map"},
        {coin_with(R"(,"stop_refusal":["x","m"])"), "invalid type: string \"m\", expected a map"},
        {coin_with(R"(,"stop_refusal":["x"])"),
         "invalid length 2, expected struct ErrorBody with 3 elements"},
        {"[]", "invalid length 1, expected struct CoinStatusView with 39 elements"},
        {R"([0,"BTCUSDT","running",false,null,null,null,null])",
         "invalid length 24, expected struct CoinStatusView with 39 elements"},
        {R"([0,"BTCUSDT","running",false,null,null,null])",
         "invalid length 7, expected struct CoinStatusView with 39 elements"},
        {"5", "invalid type: integer `5`, expected struct CoinStatusView"},
    };
    for (const auto& c : cases) {
        // Every coin is placed in a list of one, so the failure has to travel out through the list
        // and the reply unchanged.
        EXPECT_EQ(message<CoinsResponse>(R"({"coins":[)" + c.coin + "]}"), c.message) << c.coin;
    }
}

TEST(StatusACoins, CoinStatusAcceptedVariants) {
    // A failed read is recorded with EXPECT, and an empty coin is returned so that the remaining
    // checks still run.
    auto read_coin = [](const std::string& coin) {
        auto r = coins_response_from_reader(R"({"coins":[)" + coin + "]}");
        EXPECT_TRUE(r.ok()) << coin << ": " << r.error().text();
        return r ? r->coins.at(0) : CoinStatusView{};
    };
    auto read = [&](std::string_view extra) { return read_coin(coin_with(extra)); };
    EXPECT_FALSE(read(R"(,"side":null)").side.has_value());
    // The state is free text: a word the reader has never seen is kept, unlike side, which accepts
    // only its known variants.
    EXPECT_EQ(read_coin(coin_setting("state", R"("hibernating")")).state, "hibernating");
    EXPECT_EQ(read_coin(coin_setting("realized_pnl", "3")).realized_pnl, 3.0);
    // The largest u32 value is accepted, the counterpart of the refused 4294967296.
    EXPECT_EQ(read_coin(coin_setting("grid_total", "4294967295")).grid_total, 4294967295u);
    // The key differs in case, so it is unknown; its number is skipped without a type error and
    // the real symbol stays.
    EXPECT_EQ(read(R"(,"SYMBOL":7)").symbol, "BTCUSDT");
    // Inserting at index 1 puts grid_qty right after the opening brace, ahead of grid_prices. The
    // lists have one and three elements and are both kept, since their lengths are not compared on
    // reading.
    auto q = read_coin(coin_setting("grid_prices", "[1,2,3]").insert(1, R"("grid_qty":[0.5],)"));
    EXPECT_EQ(q.grid_qty.size(), 1u);
    EXPECT_EQ(q.grid_prices.size(), 3u);
    EXPECT_EQ(read(R"(,"warmup":{"have":10,"need":200})").warmup->series.size(), 0u);
    // The same series is given once by position and once by key, with the interval as a string and
    // as a map. Both leave out seeding, so both take its default and must be equal.
    auto s = read(R"(,"warmup":[1,2,[["60",3,50],{"tf":{"60":null},"have":3,"need":50}]])");
    ASSERT_EQ(s.warmup->series.size(), 2u);
    EXPECT_EQ(s.warmup->series[0], s.warmup->series[1]);
    // The positional order is code, params, message, so an empty params object is needed to reach
    // the message.
    EXPECT_EQ(read(R"(,"stop_refusal":["x",{},"m"])").stop_refusal->message, "m");
    EXPECT_TRUE(read(R"(,"stop_refusal":{"code":"x","message":"m"})").stop_refusal->params.empty());
    // A refusal text without its refusal, and the other way round, are read unchanged.
    auto t = read(R"(,"targets_refusal":{"code":"c","message":"m"},"tp_error":"e")");
    EXPECT_FALSE(t.targets_error.has_value());
    EXPECT_EQ(t.tp_error, "e");
    EXPECT_FALSE(t.tp_refusal.has_value());
    // The array form: 38 positions, the last one cut off; positions that may be cut off take
    // their defaults.
    const std::string arr = std::string(R"([3,"ETHUSDT","paused",true,1.5,2,null,null,null,true,null,"long",)"
                                        R"(null,null,null,false,null,null,null,null,null,null,[],null,)"
                                        R"([1],[],null,4,null,0,1,2,0,null,false,false,false,)") +
                            std::string(kMinConfig) + "]";
    auto a = coins_response_from_reader(R"({"coins":[)" + arr + "]}");
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->coins[0].connection, 3);
    EXPECT_EQ(a->coins[0].side, Side::Long);
    // Position 38 was cut off after config, so the liquidation price takes its empty default.
    EXPECT_FALSE(a->coins[0].liq_price.has_value());
    EXPECT_EQ(coin_status_field_id("connection"), 0u);
    EXPECT_EQ(coin_status_field_id("liq_price"), 38u);
    // The result 39 equals the number of fields and means that no field has this name.
    EXPECT_EQ(coin_status_field_id("Symbol"), 39u);
}

TEST(StatusACoins, ListAndReplyShape) {
    // The text "<read>" is what the helper gives when the body was accepted. Columns depend on how
    // far the reader had got: a null is consumed first, so it is reported at its last letter,
    // column 33, whereas the unexpected map is reported at column 10, before its opening brace. A
    // duplicate key is reported at its closing quote, before its value is read.
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {R"({"coins": []})", "<read>"},
        {"[[]]", "<read>"},
        {R"({"coins": [], "x": {"deep": [[{}], null, "s", 1e5]}})", "<read>"},
        {"{}", "missing field `coins` at line 1 column 2"},
        {R"({"not_resumed": []})", "missing field `coins` at line 1 column 19"},
        {"[]", "invalid length 0, expected struct CoinsResponse with 2 elements at line 1 column 2"},
        {R"({"coins": [], "not_resumed": null})",
         "invalid type: null, expected a sequence at line 1 column 33"},
        {R"({"coins": {}})", "invalid type: map, expected a sequence at line 1 column 10"},
        {R"({"coins": [], "coins": []})", "duplicate field `coins` at line 1 column 21"},
        {R"({"coins": [],})", "trailing comma at line 1 column 14"},
        {R"({"coins": []} x)", "trailing characters at line 1 column 15"},
        {"[[],[],1]", "trailing characters at line 1 column 8"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"null", "invalid type: null, expected struct CoinsResponse at line 1 column 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure<CoinsResponse>(c.body), c.text) << c.body;
    }
}

TEST(StatusACoins, OneBadElementFailsTheWholeReplyWithTheTransportChain) {
    // The third coin's warm-up series has a `have` written as text, deep inside the list.
    std::string body = fixture("coins_reply.json");
    // This run must match the fixture's spacing exactly. The assertion after it stops the test
    // with a clear failure if the fixture is reformatted, where replace would throw.
    const std::string good = R"("have": 0, "need": 30, "seeding": true)";
    ASSERT_NE(body.find(good), std::string::npos);
    body.replace(body.find(good), good.size(), R"("have": "0", "need": 30, "seeding": true)");
    auto r = coins_response_from_reader(body);
    ASSERT_FALSE(r.ok());  // no partial list: the result holds only the failure
    // The position refers to the whole reply body, not to the coin, so editing the fixture above
    // this place changes the expected line.
    EXPECT_EQ(r.error().text(),
              "invalid type: string \"0\", expected u32 at line 95 column 76");
    // Each context wraps the chain from outside, so the one added last is printed first and the
    // reader's own error ends the line.
    ErrorChain chain = ErrorChain(r.error().text())
                           .context("error decoding response body")
                           .context("не удалось разобрать ответ демона");
    EXPECT_EQ(chain.joined(": "),
              "не удалось разобрать ответ демона: error decoding response body: "
              "invalid type: string \"0\", expected u32 at line 95 column 76");
}

// The coin list as the coin list command carries it: each coin written as soon as it is read.
struct CoinsAsText {
    // Holds the list already in written form instead of a vector of records. Writing the reply
    // then has to give the same bytes as writing the records.
    CoinListText coins;
    std::vector<NotResumedCoin> not_resumed;

    // Takes the name of the record reply rather than its own. Failures quote the struct name, as
    // in "expected struct CoinsResponse with 2 elements", and both readers are expected to fail
    // with the same text.
    static constexpr std::string_view json_name = "CoinsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        // The order here is also the order of positions in the array form. Only not_resumed has a
        // default, so a reply without coins is refused just as it is for the records.
        return fields(field("coins", &CoinsAsText::coins).with<CoinListTextCodec>(),
                      field("not_resumed", &CoinsAsText::not_resumed).or_default());
    }
};

TEST(StatusACoins, CoinsCarriedAsTextAreWhatTheRecordsWrite) {
    // Every coin is read over the one before it: nothing of a coin, a refusal's params least of
    // all, may reach the next one.
    const std::string rich = coin_with(
        R"(,"tp_error":"e","tp_refusal":{"code":"a","params":{"symbol":"X","min_qty":0.001},"message":"объём"},)"
        R"("pending_config":)" + config_with(R"(,"entry":[{"kind":"rsi","period":14,"entry_below":30},)"
                                             R"({"kind":"macd","fast":12,"slow":26,"signal":9,"hist_below_pct":0,"tf":"60"}])") +
        R"(,"side":"long","stop_refusal":{"code":"exchange","message":"m"},)"
        R"("warmup":{"have":1,"need":2,"series":[{"tf":"60","have":1,"need":1,"seeding":true}]},)"
        R"("targets":[{"price":1.5,"qty":2}],"bands":{"sma":1,"upper":2,"lower":0.5},"grid_qty":[1,2],)"
        R"("grid_refusal":{"code":"g","params":{"level":3},"message":"n"},"liq_price":5)");
    // Chosen to expose leftovers from the rich coin: its grid_refusal has no params where the rich
    // one has level 3, its warm-up has no series, and its pending configuration is null. The
    // tp_refusal repeats the key level and has a null member, so both routes must also agree on
    // how params treat those.
    const std::string other = coin_with(
        R"(,"tp_refusal":{"code":"b","params":{"level":3,"level":4,"a":null},"message":"n"},)"
        R"("pending_config":null,"warmup":{"have":3,"need":4},"grid_refusal":{"code":"g","message":"n"})");
    const std::string bare = coin_with("");
    // The third body puts the coins in the order rich, bare, other, rich, other. That covers going
    // from full to empty, from empty to partly filled, and from full straight to partly filled.
    const std::string bodies[] = {
        fixture("coins_reply.json"),
        R"({"coins":[]})",
        R"({"coins":[)" + rich + "," + bare + "," + other + "," + rich + "," + other + "]}",
    };
    for (const auto& body : bodies) {
        auto records = coins_response_from_reader(body);
        ASSERT_TRUE(records.ok()) << records.error().text();
        auto text = json::read_text<CoinsAsText>(body);
        ASSERT_TRUE(text.ok()) << text.error().text();
        // The record route serves as the reference: the text route must match it byte for byte,
        // including the coins that were not resumed.
        EXPECT_EQ(json::write_compact(*text), write_coins_response(*records)) << body;
    }

    // It fails where the list of records fails, with the same failure.
    std::string bad_have = fixture("coins_reply.json");
    const std::string good = R"("have": 0, "need": 30, "seeding": true)";
    bad_have.replace(bad_have.find(good), good.size(), R"("have": "0", "need": 30, "seeding": true)");
    // The faults sit at different depths: inside a coin, in the type of the list or of an element,
    // after a trailing comma, at a truncated end, and in a repeated coins key. In the last body
    // the rich coin has a complete tp_refusal and the next one lacks a message, so a message left
    // over from the first would hide the failure.
    const std::string bad[] = {
        bad_have,
        R"({"coins": {}})",
        R"({"coins": [1]})",
        R"({"coins": [)" + bare + ",]}",
        R"({"coins": [)" + bare,
        R"({"coins": [)" + bare + R"(], "coins": []})",
        R"({"coins": [)" + rich + "," + coin_with(R"(,"tp_refusal":{"code":"x"})") + "]}",
    };
    for (const auto& body : bad) {
        const std::string expected = failure<CoinsResponse>(body);
        // Without this check a body that both readers accept would pass the comparison while
        // testing no failure at all.
        ASSERT_NE(expected, "<read>") << body;
        EXPECT_EQ(failure<CoinsAsText>(body), expected) << body;
    }
}

TEST(StatusACoins, NotResumedCoin) {
    // The closing brace is left off so that a case can append members before closing the object
    // itself.
    const std::string base =
        R"({"symbol":"BTCUSDT","state":"any","reason":{"code":"coin_resuming","message":"m"},)"
        R"("retrying":true,"since_ms":1,"attempts":0)";
    // Returns the failure text with its position, or "<read>" when the reply is accepted; callers
    // strip or search around the position.
    auto read = [](const std::string& coin) {
        return failure<CoinsResponse>(R"({"coins":[],"not_resumed":[)" + coin + "]}");
    };
    auto ok = coins_response_from_reader(R"({"coins":[],"not_resumed":[)" + base + "}]}");
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    const NotResumedCoin& n = ok->not_resumed.at(0);
    EXPECT_EQ(n.connection, 0);
    EXPECT_FALSE(n.config.has_value());
    EXPECT_EQ(n.realized_pnl, 0.0);
    EXPECT_TRUE(n.reason.params.empty());
    // An absent config is written as null here, whereas empty params are left out of the reason.
    // The absent realized_pnl is written as 0.0.
    EXPECT_EQ(write_coins_response(*ok),
              R"({"coins":[],"not_resumed":[{"connection":0,"symbol":"BTCUSDT","config":null,)"
              R"("state":"any","reason":{"code":"coin_resuming","message":"m"},"retrying":true,)"
              R"("since_ms":1,"attempts":0,"realized_pnl":0.0}]})");

    // Removes a member together with the comma in front of it. For retrying the cut starts at the
    // comma before the key and ends just before ,"since_ms", so the rest stays valid JSON. The key
    // therefore needs a neighbour on both sides and a value without a comma followed by a quote,
    // which rules out symbol, reason and attempts.
    auto without = [&](std::string_view key) {
        std::string s = base;
        auto p = s.find(std::string("\"") + std::string(key) + "\"");
        auto e = s.find(",\"", p + 1);
        s.erase(p - 1, e - p + 1);
        return s;
    };
    // Searches for the message only, because the column depends on the length of the base text.
    EXPECT_NE(read(without("retrying") + "}").find("missing field `retrying`"), std::string::npos);
    EXPECT_NE(read(base + R"(,"retrying":null})").find("duplicate field `retrying`"),
              std::string::npos);
    // The second row lacks both state and retrying and reports state, the earlier one in declared
    // order. Seven elements stop at attempts, position 7, and ten leave one element over after a
    // complete record, which the text reader calls trailing characters.
    const std::string cases[][2] = {
        {R"({"symbol":"S","state":"s","reason":{"code":"c","message":"m"},"retrying":null,"since_ms":1,"attempts":0})",
         "invalid type: null, expected a boolean"},
        {R"({"symbol":"S","reason":{"code":"c","message":"m"},"since_ms":1,"attempts":0})",
         "missing field `state`"},
        {base + R"(,"config":null,"config":null})", "duplicate field `config`"},
        {R"({"symbol":"S","state":"s","reason":{"code":"c","message":"m"},"retrying":true,"since_ms":1,"attempts":-1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"symbol":"S","state":"s","reason":{"code":"c","message":"m"},"retrying":true,"since_ms":1.5,"attempts":1})",
         "invalid type: floating point `1.5`, expected i64"},
        {base + R"(,"connection":null})", "invalid type: null, expected i64"},
        {R"([0,"S",null,"s",["c",{},"m"],true,1])",
         "invalid length 7, expected struct NotResumedCoin with 9 elements"},
        {R"([0,"S",null,"s",["c",{},"m"],true,1,2,0.5,null])", "trailing characters"},
        {"[]", "invalid length 1, expected struct NotResumedCoin with 9 elements"},
    };
    for (const auto& c : cases) {
        std::string t = read(c[0]);
        // Cuts the position off; a text without one is compared whole, since substr then receives
        // npos.
        EXPECT_EQ(t.substr(0, t.find(" at line")), c[1]) << c[0];
    }
    // Eight elements end with attempts, and only realized_pnl at position 8 is cut off, so it
    // becomes 0.0. The params may hold any JSON value, here a list.
    auto eight = coins_response_from_reader(R"([[],[[5,"S",null,"s",["other",{"k":[1]},"m"],false,1,2]]])");
    ASSERT_TRUE(eight.ok()) << eight.error().text();
    EXPECT_EQ(eight->not_resumed[0].realized_pnl, 0.0);
    EXPECT_EQ(eight->not_resumed[0].reason.code, "other");
    EXPECT_EQ(not_resumed_coin_field_id("attempts"), 7u);
    // Close spelling does not count as a match: the result 9 is the number of fields.
    EXPECT_EQ(not_resumed_coin_field_id("reasons"), 9u);
}

}  // namespace
}  // namespace zorvan::records
