// Reading and writing in one pass against reading into the record and writing it: the same text
// for everything that reads, the same failure (text, line and column) for everything that does not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/coins_fixture.h"
#include "records/daemon/coins_response.h"
#include "records/errors/error_body.h"
#include "records/json/json.h"
#include "records/json/pass_through.h"
#include "records/strategy/entry_filters.h"
#include "records/tests/status_a_support.h"

namespace zorvan::records::json {
namespace {

// "ok:<text>" or "err:<failure with its position>".
template <class T>
std::string general(std::string_view text) {
    auto r = read_text<T>(text);
    if (!r) return "err:" + r.error().text();
    return "ok:" + write_compact(*r);
}

template <class T>
std::string passed(std::string_view text) {
    try {
        TextReader r(text);
        Writer w;
        PassScratch s;
        PassThrough<T>::run(r, w, s);
        r.finish();
        return "ok:" + w.take();
    } catch (ReadFailure& f) {
        return "err:" + f.error().text();
    }
}

template <class T>
void expect_same(std::string_view text) {
    EXPECT_EQ(passed<T>(text), general<T>(text)) << "text: " << text;
}

TEST(JsonPassThrough, CoinListsGiveTheTextsOfTheirRecords) {
    for (const std::string& body : {test::body(), status_a_test::fixture("coins_reply.json")}) {
        const auto records = read_text<CoinsResponse>(body);
        ASSERT_TRUE(records.ok()) << records.error().text();
        const std::string expected = write_compact(records->coins);
        TextReader r(body);
        r.begin_object();
        bool first = true;
        std::string_view key;
        ASSERT_TRUE(r.next_key(first, key));
        ASSERT_EQ(key, "coins");
        r.colon();
        CoinListText text;
        CoinListTextCodec::read(r, text);
        EXPECT_EQ(text.json, expected);
    }
}

// A long list is read in parts side by side: the same text, or the same failure, as reading it
// into records, wherever the list holds something unusual.
TEST(JsonPassThrough, LongListsReadInPartsGiveWhatTheRecordsGive) {
    auto as_records = [](const std::string& body) -> std::string {
        const auto records = read_text<CoinsResponse>(body);
        if (!records) return "err:" + records.error().text();
        return "ok:" + write_compact(records->coins);
    };
    auto as_text = [](const std::string& body) -> std::string {
        try {
            TextReader r(body);
            r.begin_object();
            bool first = true;
            std::string_view key;
            if (!r.next_key(first, key) || key != "coins") return "no coins";
            r.colon();
            CoinListText text;
            CoinListTextCodec::read(r, text);
            while (r.next_key(first, key)) {
                r.colon();
                r.skip_value();
            }
            r.close_object();
            r.finish();
            return "ok:" + text.json;
        } catch (ReadFailure& f) {
            return "err:" + f.error().text();
        }
    };
    const std::string body = test::body();
    auto at_coin = [&](int i, std::string_view from, std::string_view to) {
        std::string s = body;
        const std::size_t coin = s.find("\"COIN" + std::to_string(i) + "USDT\"");
        const std::size_t p = s.find(from, coin);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) s.replace(p, from.size(), to);
        return s;
    };
    const std::vector<std::string> bodies = {
        body,
        // failures early, in the middle and in the last coin, and between coins
        at_coin(3, R"("realized_pnl": 42.75)", R"("realized_pnl": "x")"),
        at_coin(251, R"("qty": )", R"("qty": -)"),
        at_coin(499, R"("symbol": "COIN", "interval": "15")", R"("symbol": "COIN", "interval": "7")"),
        at_coin(300, R"("liq_price": 71210.4
    })", R"("liq_price": 71210.4
    } x)"),
        at_coin(120, R"("liq_price": 71210.4
    })", R"("liq_price": 71210.4
    },)"),
        at_coin(400, R"("state": "running")", R"("state": "run)" "\xff" R"(ning")"),
        at_coin(260, "\"tp_manual\": false,", "\"tp_manual\": false, \"tp_manual\": true,"),
        // texts that look like the end of a coin, escapes, members out of order, unknown ones
        at_coin(125, R"("state": "running")", R"("state": "run}, {\"ning\\")"),
        at_coin(374, R"("tp_error": "take-profit order rejected")", R"("tp_error": "\"}]}, {\"connection\": 1")"),
        at_coin(250, R"("connection": 1,)", R"("extra": [{"a": "]"}], "connection": 1,)"),
        at_coin(375, R"("side": "long",)", ""),
        // cut inside a coin, and the list's end
        body.substr(0, body.size() / 2),
        // every coin holding a whole coin in a list of its own, where a part may take it for
        // the first of its coins
        [&] {
            std::string s = body;
            const std::string inner = "\"extra\": [{\"x\": 1}, " + test::coin(9) + "],\n      \"connection\"";
            for (std::size_t p = s.find("\"connection\""); p != std::string::npos;
                 p = s.find("\"connection\"", p + inner.size())) {
                s.replace(p, 12, inner);
            }
            return s;
        }(),
        body.substr(0, body.rfind(']')),
    };
    for (const std::string& b : bodies) EXPECT_EQ(as_text(b), as_records(b));
}

// One coin of full status, pretty-printed, and the same coin with its members reordered, left
// out, repeated, added to and given other values.
TEST(JsonPassThrough, ChangedCoinsReadAndFailAlike) {
    const std::string coin = test::coin(7);
    auto with = [&](std::string_view from, std::string_view to) {
        std::string s = coin;
        auto p = s.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) s.replace(p, from.size(), to);
        return s;
    };
    const std::vector<std::pair<std::string_view, std::string_view>> changes = {
        {"", ""},
        // order: a member early, one at the very end, the configuration first
        {R"("realized_pnl": 42.75,)", ""},
        {R"("liq_price": 71210.4)", R"("liq_price": 71210.4, "realized_pnl": 1)"},
        {R"("connection": 1,)", R"("config": {"symbol": "X", "interval": "15", "margin": 1, "leverage": 2, "rsi_period": 3, "rsi_entry": 4, "tp_pct": 5, "adx_period": 0, "adx_threshold": 0, "orders": 2, "coverage_pct": 1, "multiplier_pct": 1, "log_coef": 1}, "connection": 1,)"},
        // left out: members with defaults, plain optionals, a required one
        {R"("tp_refusal": {"code": "exchange_below_min_order", "params": {"symbol": "COIN", "min_qty": 0.001}, "message": "объём ниже минимального"},)", ""},
        {R"("tp_error": "take-profit order rejected",)", ""},
        {R"("symbol": "COIN7USDT",)", ""},
        {R"("grid_unplaced": 1,)", ""},
        {R"("strategy": "zorvan", )", ""},
        // a member after one taken to be absent: `kestravel` after `margin`
        {R"("margin": 250,)", R"("margin": 250, "kestravel": null,)"},
        {R"("margin": 250,)", R"("margin": 250, "kestravel": {"sma_period": 20, "band_pct": 1, "stop_pct": 2},)"},
        {R"("margin": 250,)", R"("margin_usdt": 250,)"},
        // members passed over as absent, and one of them coming after all
        {R"("margin": 150, "leverage": 3,)", R"("leverage": 3,)"},
        {R"("margin": 150, "leverage": 3,)", R"("margin": 150, "leverage": 3, "strategy": "zorvan",)"},
        {R"("margin": 150, "leverage": 3,)", R"("leverage": 3, "margin": 150,)"},
        {R"("orders": 6, "coverage_pct": 9,)", R"("orders": 6, "coverage_pct": 9, "exit_base": "breakeven",)"},
        {R"("tp_pct": 1.0, "adx_period": 0,)", R"("adx_period": 0, "tp_pct": 1.0,)"},
        // keys in other spellings and lines in other layouts
        {R"("state": "running",)", R"("st\u0061te" : "running",)"},
        {"\n      \"side\"", "\n\t\t\"side\""},
        {"\n      \"side\"", "\n                  \"side\""},
        {"\n      \"side\"", "\r\n\"side\""},
        {R"("tp_error": "take-profit order rejected",)", R"("trail_armed": false, "tp_error": "take-profit order rejected",)"},
        // repeated and unknown keys
        {R"("state": "running",)", R"("state": "running", "state": "stopped",)"},
        {R"("side": "long",)", R"("side": "long", "side": "short",)"},
        {R"("state": "running",)", R"("state": "running", "extra": {"a": [1, {"b": null}]},)"},
        // values: nulls for members left out when none, empty lists, escapes, other forms
        {R"("side": "long")", R"("side": null)"},
        {R"("targets": [{"price": 97500.5, "qty": 0.006}, {"price": 98200, "qty": 0.006}])", R"("targets": [])"},
        {R"("targets": [{"price": 97500.5, "qty": 0.006},)", R"("targets": [[97500.5, 0.006],)"},
        {R"("state": "running")", R"("state": "run\"ning\u00e9\/")"},
        {R"("side": "long")", R"("side": {"long": null})"},
        {R"("pending_config": {)", R"("pending_config": null, "x": {)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 4.275e1)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": -0)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 0.0000001)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 1234567890123456)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 42.7500000000000000001)"},
        {R"("grid_filled": 2)", R"("grid_filled": 2.0)"},
        {R"("grid_filled": 2)", R"("grid_filled": -2)"},
        // failures inside members
        {R"("realized_pnl": 42.75)", R"("realized_pnl": "42.75")"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 42.)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 042.75)"},
        {R"("realized_pnl": 42.75)", R"("realized_pnl": 1e999)"},
        {R"("grid_prices": [)", R"("grid_prices": [,)"},
        {R"("state": "running")", R"("state": "run)" "\x01" R"(ning")"},
        {R"("symbol": "COIN", "interval": "15")", R"("symbol": "COIN", "interval": "7")"},
        {R"("in_position": true)", R"("in_position": 1)"},
        {R"("entry_error": null,)", R"("entry_error": null,,)"},
    };
    for (const auto& [from, to] : changes) expect_same<CoinStatusView>(with(from, to));
    // Cut anywhere, or with one byte changed anywhere: the same failures.
    for (std::size_t n = 0; n < coin.size(); ++n) {
        expect_same<CoinStatusView>(std::string_view(coin).substr(0, n));
        for (char c : {'"', '}', ']', ',', '0', 'n', '\\'}) {
            std::string s = coin;
            s[n] = c;
            expect_same<CoinStatusView>(s);
        }
    }
}

// A list of entry filters is put in kind order, and written as the per-kind object where that
// holds it; anything unusual in it is left to the general reading.
TEST(JsonPassThrough, EntryListsReadAndFailAlike) {
    const std::string rsi = R"({"kind": "rsi", "period": 14, "entry_below": 30})";
    const std::string macd = R"({"kind": "macd", "fast": 12, "slow": 26, "signal": 9, "hist_below_pct": 0, "tf": "60"})";
    const std::string macd_here = R"({"kind": "macd", "fast": 12, "slow": 26, "signal": 9, "hist_below_pct": -0.5})";
    const std::string adx = R"({"kind": "adx", "period": 14, "threshold": 25})";
    const std::string atr = R"({"kind": "atr_pct", "period": 14, "entry_below": 2.5, "above": false})";
    const std::string atr_above = R"({"kind": "atr_pct", "period": 14, "entry_below": 2.5, "above": true})";
    auto list = [](std::initializer_list<std::string> items) {
        std::string s = "[";
        for (const auto& i : items) s += (s.size() > 1 ? ", " : "") + i;
        return s + "]";
    };
    std::vector<std::string> texts = {
        // in kind order or not, with a timeframe or not, legacy-shaped or not
        list({}), list({rsi}), list({rsi, macd}), list({macd, rsi}), list({macd_here, rsi}),
        list({rsi, macd_here}), list({rsi, rsi}), list({adx, rsi}), list({atr}), list({atr_above, rsi}),
        list({macd, adx, rsi, macd_here, rsi}), list({rsi, rsi, rsi, rsi, rsi, rsi, rsi, rsi}),
        // a ninth filter, another form, other spellings and members
        list({rsi, rsi, rsi, rsi, rsi, rsi, rsi, rsi, rsi}), R"({"rsi": {"period": 14, "entry_below": 30}})",
        R"([{"period": 14, "kind": "rsi", "entry_below": 30}])", R"([{"kind": "rsi", "period": 14, "entry_below": 30}])",
        R"([{"kind": "rsi", "tf": "240", "period": 14, "entry_below": 30}])",
        R"([{"kind": "rsi", "period": 14, "tf": null, "entry_below": 30}])",
        R"([{"kind": "rsi", "period": 14, "entry_below": 30, "x": [1, "é"]}])",
        R"([{"kind": "rsi", "entry_below": 30, "period": 14}])",
        // failures
        R"([{"kind": "rsi", "period": 14}])", R"([{"kind": "rsi", "period": 14, "entry_below": 30, "kind": "rsi"}])",
        R"([{"kind": "rsi", "tf": "60", "period": 14, "entry_below": 30, "tf": "60"}])",
        R"([{"kind": "rsi", "period": 14, "period": 15, "entry_below": 30}])", R"([{"kind": "xyz", "period": 14}])",
        R"([{"kind": 1, "period": 14}])", R"([{"kind": "rsi", "period": -14, "entry_below": 30}])",
        R"([{"kind": "rsi", "period": 14, "entry_below": 30, "tf": "7"}])", R"([{"kind": "rsi", "period": 14, "entry_below": 30}, 5])",
        "[{\"kind\": \"rsi\", \"period\": 14, \"entry_below\": 30, \"x\": \"\xff\"}]", R"([{"kind": "rsi",)", R"([)", R"(null)", R"(5)"};
    for (const std::string& text : texts) {
        expect_same<EntryFilters>(text);
        expect_same<std::optional<EntryFilters>>(text);
        for (std::size_t n = 0; n < text.size(); ++n) expect_same<EntryFilters>(std::string_view(text).substr(0, n));
    }
}

// A refusal's parameters are a map: copied when the text holds them in the map's own order,
// read into the map otherwise.
TEST(JsonPassThrough, ParametersReadAndFailAlike) {
    for (std::string_view params :
         {R"({})", R"({"symbol": "COIN", "min_qty": 0.001})", R"({"min_qty": 0.001, "symbol": "COIN"})",
          R"({"a": 1, "a": 2})", R"({"a": 1, "b": 2, "a": 3})", R"({"c": 1, "a": "x", "b": 2.5, "a": 3})",
          R"({"p": 1, "o": 2, "n": 3, "m": 4, "l": 5, "k": 6, "j": 7, "i": 8, "h": 9, "g": 10, "f": 11, "e": 12, "d": 13, "c": 14, "b": 15, "a": 16})",
          R"({"p": 1, "o": 2, "n": 3, "m": 4, "l": 5, "k": 6, "j": 7, "i": 8, "h": 9, "g": 10, "f": 11, "e": 12, "d": 13, "c": 14, "b": 15, "a": 16, "q": 17})",
          R"({"level": 3, "b": "\n", "a": true})", R"({"b": 1, "a": 2})", R"({"": 1, "a": 2})",
          R"({"e": 1, "é": 2})", R"({"é": 1, "e": 2})", R"({"\u0061": 1})", R"({"a": "x\"y"})",
          R"({"a": "объём"})", "{\"a\": \"\xff\"}", "{\"a\": \"\xd0\"}", R"({"a": true, "b": false, "c": null})",
          R"({"a": 0, "b": 7, "c": 123456789012345678, "d": 1234567890123456789, "e": 18446744073709551615})",
          R"({"a": 18446744073709551616})", R"({"a": -5})", R"({"a": -0})", R"({"a": -0.0})", R"({"a": 0.0})",
          R"({"a": 1.50})", R"({"a": 2.0})", R"({"a": 1e5})", R"({"a": 1.5E-3})", R"({"a": 0012})",
          R"({"a": 0.0000001})", R"({"a": 12345678901234567.5})", R"({"a": [1, "x"]})",
          R"({"a": {"z": 1, "b": 2}})", R"({"a": tru})", R"({"a": nul})", R"({"a": 1,})", R"({"a" 1})",
          R"({"a": 1)", R"({"a": 1.})", R"({"a": -})", R"({"a": x})", R"({"a": "x)", R"({"a)", R"({)",
          R"({"a": 1} )", R"([])", R"(null)", R"("a")", R"(1)"}) {
        expect_same<ErrorBody>(R"({"code": "c", "params": )" + std::string(params) + R"(, "message": "m"})");
        expect_same<Params>(params);
    }
}

TEST(JsonPassThrough, NumbersAreWrittenAsTheirDoubles) {
    for (std::string_view text :
         {"0", "-0", "0.0", "-0.000", "7", "-7", "42.75", "42.7500", "96250.50", "0.00001", "0.000010",
          "0.000001", "0.00009999", "-0.00001", "999999999999999", "1000000000000000", "99999999999999.9",
          "999999999999999.0", "123456789012345", "1234567890123456", "0.123456789012345",
          "0.1234567890123456", "1.23456789012345", "12345678901234.5", "9007199254740993",
          "0.30000000000000004", "1e5", "1E-5", "2.5e+3", "1.", "01", "-", "-a", "1.e5", "0.5x",
          "18446744073709551616", "1e400", "1e-400", "5e-324", "00", "1.0e", "0.0000100000"}) {
        expect_same<double>(text);
        expect_same<std::vector<double>>("[" + std::string(text) + "]");
        expect_same<std::vector<double>>("[" + std::string(text) + ",                 0]");
    }
    // Decimals of every shape around the limits of the copied form.
    std::mt19937_64 rng(20261216);
    auto digits = [&](int n, bool lead) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            int d = static_cast<int>(rng() % 10);
            if (i == 0 && lead && d == 0) d = 1 + static_cast<int>(rng() % 9);
            s += static_cast<char>('0' + d);
        }
        return s;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string s = rng() % 4 == 0 ? "-" : "";
        const int whole = static_cast<int>(rng() % 18);
        s += whole == 0 ? "0" : digits(whole, true);
        if (rng() % 5 != 0) {
            s += '.';
            s += std::string(rng() % 3 == 0 ? rng() % 7 : 0, '0');
            s += digits(1 + static_cast<int>(rng() % 17), false);
            s += std::string(rng() % 3 == 0 ? rng() % 4 : 0, '0');
        }
        if (rng() % 10 == 0) s += "e" + std::to_string(static_cast<int>(rng() % 40) - 20);
        expect_same<double>(s);
        // With the text going on past it: the literal is looked at sixteen bytes at a time, and
        // ends anywhere in those bytes or past them.
        expect_same<std::vector<double>>("[" + s + std::string(rng() % 3, ' ') + ",                 0]");
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace zorvan::records::json
