/*
 * Checks the log lines and candle cache figures the daemon reports, by reading a reply and writing
 * it out again. Fixture pairs cover realistic replies, and the short tables pair an input with
 * either its written form or the full error text with its position. The written form is
 * normalized: array input comes out as objects, unknown keys disappear and defaults are filled in.
 */
#include <gtest/gtest.h>

#include "records/daemon/diagnostics.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

TEST(LogsReply, LatestLinesInTheDaemonsOrder) {
    // Objects and arrays mixed, a message with a line break and quotes, an unknown key.
    EXPECT_EQ(reply_form<LogsResponse>(fixture("logs.json")), fixture("logs.reply.json"));
    // Read a second time to look at the record itself: the message must hold a real line break,
    // which the text comparison above shows only in escaped form.
    auto read = logs_response_from_reader(fixture("logs.json"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->lines[0].message, "ws reconnect in 5s\nlast error: timeout");
}

TEST(LogsReply, LinesAndFailures) {
    expect_reply_forms<LogsResponse>({
        {R"({"lines":[]})", R"({"lines":[]})"},
        {R"([[]])", R"({"lines":[]})"},
        {R"({"lines":[{"ts_ms":5,"level":"TRACE","target":"t","message":"a\nb\u00e9\/"}]})",
         R"({"lines":[{"ts_ms":5,"level":"TRACE","target":"t","message":"a\nbé/"}]})"},
        {R"({})", "missing field `lines` at line 1 column 2"},
        {R"([])",
         "invalid length 0, expected struct LogsResponse with 1 element at line 1 column 2"},
        {R"({"lines":[{"ts_ms":5,"level":"INFO","message":"m"}]})",
         "missing field `target` at line 1 column 50"},
        {R"({"lines":[{"ts_ms":5,"level":null,"target":"t","message":"m"}]})",
         "invalid type: null, expected a string at line 1 column 33"},
        {R"({"lines":[{"ts_ms":1.7e12,"level":"I","target":"t","message":"m"}]})",
         "invalid type: floating point `1700000000000.0`, expected i64 at line 1 column 25"},
        {R"({"lines":[[5,"INFO","t"]]})",
         "invalid length 3, expected struct LogLineView with 4 elements at line 1 column 24"},
        {R"({"lines":[[5,"INFO","t","m"],"x"]})",
         "invalid type: string \"x\", expected struct LogLineView at line 1 column 32"},
        {R"({"lines":null})", "invalid type: null, expected a sequence at line 1 column 13"},
    });
}

// backtest_bytes is the one total that may be absent; it then reads as 0 and is written out. An
// explicit null is still an error.
TEST(CacheStatsReply, SeriesOfTheCandleCache) {
    EXPECT_EQ(reply_form<CacheStats>(fixture("cache.json")), fixture("cache.reply.json"));
    // The reader checks types, not sense: total_rows of -1 passes, as does a series whose
    // oldest_ms 5 is later than its newest_ms 2. The interval must be one of the listed words,
    // given plainly or as `{"1":null}`; a value other than null inside that object is refused. An
    // unknown word is reported at its closing quote, column 46 for "4h", but a null interval at
    // its first letter, column 43.
    expect_reply_forms<CacheStats>({
        {R"({"series":[],"total_rows":0,"db_bytes":0})",
         R"({"series":[],"total_rows":0,"db_bytes":0,"backtest_bytes":0})"},
        {R"([[],0,0])", R"({"series":[],"total_rows":0,"db_bytes":0,"backtest_bytes":0})"},
        {R"([[],-1,2,3])", R"({"series":[],"total_rows":-1,"db_bytes":2,"backtest_bytes":3})"},
        {R"([[],0])",
         "invalid length 2, expected struct CacheStats with 4 elements at line 1 column 6"},
        {R"([[],0,0,0,0])", "trailing characters at line 1 column 11"},
        {R"({"series":[],"total_rows":0})", "missing field `db_bytes` at line 1 column 28"},
        {R"({"total_rows":0,"db_bytes":0})", "missing field `series` at line 1 column 29"},
        {R"({"series":[],"total_rows":0,"db_bytes":0,"backtest_bytes":null})",
         "invalid type: null, expected i64 at line 1 column 62"},
        {R"({"series":[],"total_rows":9223372036854775808,"db_bytes":0})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 45"},
        {R"({"series":[{"symbol":"BTCUSDT","interval":"240","rows":10,"oldest_ms":0,"newest_ms":0}],"total_rows":0,"db_bytes":0})",
         R"({"series":[{"symbol":"BTCUSDT","interval":"240","rows":10,"oldest_ms":0,"newest_ms":0}],"total_rows":0,"db_bytes":0,"backtest_bytes":0})"},
        {R"({"series":[["ETHUSDT",{"1":null},1,5,2]],"total_rows":0,"db_bytes":0})",
         R"({"series":[{"symbol":"ETHUSDT","interval":"1","rows":1,"oldest_ms":5,"newest_ms":2}],"total_rows":0,"db_bytes":0,"backtest_bytes":0})"},
        {R"({"series":[{"symbol":"BTCUSDT","interval":"4h","rows":10,"oldest_ms":0,"newest_ms":0}],"total_rows":0,"db_bytes":0})",
         "unknown variant `4h`, expected one of `1`, `3`, `5`, `15`, `30`, `60`, `120`, `240`, `D` "
         "at line 1 column 46"},
        {R"({"series":[{"symbol":"BTCUSDT","interval":null,"rows":10,"oldest_ms":0,"newest_ms":0}],"total_rows":0,"db_bytes":0})",
         "expected value at line 1 column 43"},
        {R"({"series":[{"symbol":"BTCUSDT","interval":{"240":1},"rows":10,"oldest_ms":0,"newest_ms":0}],"total_rows":0,"db_bytes":0})",
         "invalid type: integer `1`, expected unit at line 1 column 50"},
        {R"({"series":[{"symbol":"BTCUSDT","interval":"240","rows":10,"oldest_ms":0}],"total_rows":0,"db_bytes":0})",
         "missing field `newest_ms` at line 1 column 72"},
        {R"({"series":[["ETHUSDT","1",1,5]],"total_rows":0,"db_bytes":0})",
         "invalid length 4, expected struct CacheSeries with 5 elements at line 1 column 30"},
    });
}

}  // namespace
}  // namespace zorvan::records
