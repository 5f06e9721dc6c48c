/*
 * Checks how candle replies, in row and column layout, and the watchlist are read from JSON and
 * written back, with failures compared down to the column. Accepted bodies may be objects or
 * positional arrays, and both come out as objects. Two further tests build records directly, to
 * cover values JSON cannot carry, and query the key lookups on their own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "records/daemon/market_data.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

TEST(KlinesReply, ChartCandlesInBothFormsAreWrittenBackAsObjects) {
    EXPECT_EQ(reply_form<KlinesResponse>(fixture("klines.json")), fixture("klines.reply.json"));
}

// The first three bodies are accepted, among them an interval given as {"D":null}, which is
// written back as plain "D". No candle field has a default, so a six-element array reports length
// 6, its real size. Numbers in quotes are refused for both timestamps and prices, and
// 9223372036854775808 is one above the largest i64. A null after a good candle still fails the
// whole reply.
TEST(KlinesReply, CandleFailures) {
    expect_reply_forms<KlinesResponse>({
        {R"({"symbol":"X","interval":"1","klines":[]})",
         R"({"symbol":"X","interval":"1","klines":[]})"},
        {R"(["X","1",[[1,1,1,1,1,1,1]]])",
         R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":1,"open":1.0,"high":1.0,"low":1.0,"close":1.0,"volume":1.0,"turnover":1.0}]})"},
        {R"({"symbol":"X","interval":{"D":null},"klines":[]})",
         R"({"symbol":"X","interval":"D","klines":[]})"},
        {R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":1,"open":1,"high":1,"low":1,"close":1,"volume":1}]})",
         "missing field `turnover` at line 1 column 103"},
        {R"({"symbol":"X","interval":"1","klines":[[1,1,1,1,1,1]]})",
         "invalid length 6, expected struct WireKline with 7 elements at line 1 column 52"},
        {R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":1.5}]})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 57"},
        {R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":"1"}]})",
         "invalid type: string \"1\", expected i64 at line 1 column 57"},
        {R"({"symbol":"X","interval":"1","klines":[[1,"97000.5",1,1,1,1,1]]})",
         "invalid type: string \"97000.5\", expected f64 at line 1 column 51"},
        {R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":9223372036854775808}]})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 73"},
        {R"({"symbol":"X","interval":"1","klines":[{"start_ts_ms":1,"open":1,"high":1,"low":1,"close":1,"volume":1,"turnover":1},null]})",
         "invalid type: null, expected struct WireKline at line 1 column 121"},
        {R"({"symbol":"X","interval":"4h","klines":[]})",
         "unknown variant `4h`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, `D` "
         "at line 1 column 29"},
        {R"({"symbol":"X","interval":"1","klines":null})",
         "invalid type: null, expected a sequence at line 1 column 42"},
        {R"({"symbol":"X","interval":"1"})", "missing field `klines` at line 1 column 29"},
        {R"(["X","1"])",
         "invalid length 2, expected struct KlinesResponse with 3 elements at line 1 column 9"},
    });
}

// Column lengths are not compared on reading: three timestamps with two closes and empty o, h and
// l pass unchanged, so code that walks the columns together cannot rely on equal sizes. Keys are
// case-sensitive, which makes "T" and "close" unknown and skipped. A repeated key fails as soon as
// its name is read, before the missing columns are noticed.
TEST(CandleColumnsReply, BacktestCandles) {
    EXPECT_EQ(reply_form<CandleColumns>(fixture("candle_columns.json")),
              fixture("candle_columns.reply.json"));
    expect_reply_forms<CandleColumns>({
        {R"({"symbol":"X","interval":"5","display":"5","T":[1],"close":[2],"t":[],"o":[],"h":[],"l":[],"c":[]})",
         R"({"symbol":"X","interval":"5","display":"5","t":[],"o":[],"h":[],"l":[],"c":[]})"},
        {R"({"symbol":"X","interval":"5","display":"5","t":[1,2,3],"o":[],"h":[],"l":[],"c":[1,2]})",
         R"({"symbol":"X","interval":"5","display":"5","t":[1,2,3],"o":[],"h":[],"l":[],"c":[1.0,2.0]})"},
        {R"(["X","5","15",[7],[1.5],[2],[1],[1.25]])",
         R"({"symbol":"X","interval":"5","display":"15","t":[7],"o":[1.5],"h":[2.0],"l":[1.0],"c":[1.25]})"},
        {R"({"symbol":"X","interval":"5","t":[],"o":[],"h":[],"l":[],"c":[]})",
         "missing field `display` at line 1 column 64"},
        {R"({"symbol":"X","interval":"5","display":"5","t":[1.0],"o":[],"h":[],"l":[],"c":[]})",
         "invalid type: floating point `1.0`, expected i64 at line 1 column 51"},
        {R"({"symbol":"X","interval":"5","display":"5","t":[],"o":[null],"h":[],"l":[],"c":[]})",
         "invalid type: null, expected f64 at line 1 column 59"},
        {R"({"symbol":"X","interval":"5","display":"5","t":[],"t":[]})",
         "duplicate field `t` at line 1 column 53"},
        {R"(["X","5","15",[],[],[],[]])",
         "invalid length 7, expected struct CandleColumns with 8 elements at line 1 column 26"},
    });
}

// NaN and infinity have no JSON form, so the writer puts null in their place. This does not
// round-trip: the reader refuses a null inside a price column, as the "o":[null] case shows. The
// unset interval and display come out as "1", their defaults.
TEST(CandleColumnsReply, NonFiniteCandleIsWrittenAsNull) {
    CandleColumns c;
    c.symbol = "X";
    c.t = {1, 2};
    c.c = {1.5, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(
        json::write_compact(c),
        R"({"symbol":"X","interval":"1","display":"1","t":[1,2],"o":[],"h":[],"l":[],"c":[1.5,null]})");
    // Values follow the field order, so infinity lands in volume and 3 in turnover.
    WireKline k{7, 1, 2, 0.5, 1.5, std::numeric_limits<double>::infinity(), 3};
    EXPECT_EQ(
        json::write_compact(k),
        R"({"start_ts_ms":7,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":null,"turnover":3.0})");
}

// A record with one field still needs its own outer array in positional form: [["SOLUSDT"]] is a
// list of one symbol, [] lacks the list, and [[],[]] has one element too many.
TEST(WatchlistReply, SymbolList) {
    expect_reply_forms<WatchlistResponse>({
        {R"({"symbols":["BTCUSDT","ETHUSDT"]})", R"({"symbols":["BTCUSDT","ETHUSDT"]})"},
        {R"({"symbols":[]})", R"({"symbols":[]})"},
        {R"([["SOLUSDT"]])", R"({"symbols":["SOLUSDT"]})"},
        {R"([])",
         "invalid length 0, expected struct WatchlistResponse with 1 element at line 1 column 2"},
        {R"([[],[]])", "trailing characters at line 1 column 5"},
        {R"({"symbols":[],"symbols":[]})", "duplicate field `symbols` at line 1 column 23"},
        {R"({"symbols":null})", "invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"symbols":[1]})", "invalid type: integer `1`, expected a string at line 1 column 13"},
        {R"({"Symbols":[]})", "missing field `symbols` at line 1 column 14"},
    });
}

TEST(MarketDataReply, KeyMatchers) {
    EXPECT_EQ(wire_kline_field_id("start_ts_ms"), 0u);
    EXPECT_EQ(wire_kline_field_id("turnover"), 6u);
    // A difference in case alone makes the key unknown, giving 7, the number of candle fields.
    EXPECT_EQ(wire_kline_field_id("Turnover"), 7u);
    EXPECT_EQ(candle_columns_field_id("display"), 2u);
    EXPECT_EQ(candle_columns_field_id("c"), 7u);
    // "T" must not match "t", nor "close" match "c"; both give 8, one past the last column.
    EXPECT_EQ(candle_columns_field_id("T"), 8u);
    EXPECT_EQ(candle_columns_field_id("close"), 8u);
}

}  // namespace
}  // namespace zorvan::records
