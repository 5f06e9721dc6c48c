// The archive of stopped coins and the trade journal.
#include <gtest/gtest.h>

#include "records/daemon/archive.h"
#include "records/daemon/trades.h"
#include "records/tests/status_a_support.h"

namespace zorvan::records {
namespace {

using namespace status_a_test;

// Reads an archive page and writes it back, so one comparison covers both directions. The second
// coin has no connection and carries an unknown `note` with nested arrays: it comes back with
// connection 0 and without the note. A whole amount such as 18 returns as 18.0 because
// realized_pnl is a floating value.
TEST(StatusAArchive, RealisticReplyAndItsReplyForm) {
    const std::string body = std::string(R"({"coins": [
      {"id": 41, "connection": 2, "symbol": "ETHUSDT", "config": )") + std::string(kMinConfig) +
                             R"(, "started_at_ms": 1765000000000, "stopped_at_ms": 1765700000000,
       "stop_kind": "manual_kept", "realized_pnl": 18},
      {"id": 40, "symbol": "BTCUSDT", "config": )" + std::string(kMinConfig) +
                             R"(, "started_at_ms": 1, "stopped_at_ms": 2,
       "stop_kind": "close_and_stop", "realized_pnl": -3.25, "note": {"x": [[]]}}
    ]})";
    auto r = archive_response_from_reader(body);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The expected configuration comes from the config's own reader and writer, so the comparison
    // pins where it sits in the reply, not how its fields are spelled.
    const std::string cfg = write_coin_config(*coin_config_from_text(kMinConfig));
    EXPECT_EQ(write_archive_response(*r),
              R"({"coins":[{"id":41,"connection":2,"symbol":"ETHUSDT","config":)" + cfg +
                  R"(,"started_at_ms":1765000000000,"stopped_at_ms":1765700000000,)"
                  R"("stop_kind":"manual_kept","realized_pnl":18.0},{"id":40,"connection":0,)"
                  R"("symbol":"BTCUSDT","config":)" + cfg +
                  R"(,"started_at_ms":1,"stopped_at_ms":2,"stop_kind":"close_and_stop",)"
                  R"("realized_pnl":-3.25}]})");
}

// The first problem met decides the message: `{"id":1.0}` lacks other required keys too, yet the
// bad id is reported, since values are checked as they arrive and absent keys at the closing
// brace.
TEST(StatusAArchive, Failures) {
    const std::string cfg(kMinConfig);
    // In `[7]` the 7 is the id, the absent connection falls back to 0, and the symbol at position
    // 2 has no default, hence length 2 although one element was sent. 9223372036854775808 is 2^63,
    // one more than an i64 holds.
    const std::string cases[][2] = {
        {R"({"id":1,"symbol":"S","config":)" + cfg +
             R"(,"started_at_ms":1,"stopped_at_ms":2,"realized_pnl":0})",
         "missing field `stop_kind`"},
        {"[7]", "invalid length 2, expected struct ArchivedCoinView with 8 elements"},
        {R"({"id":1.0})", "invalid type: floating point `1.0`, expected i64"},
        {R"({"id":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"id":1,"config":null})", "invalid type: null, expected struct CoinConfig"},
        {R"({"id":1,"stop_kind":5})", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message<ArchiveResponse>(R"({"coins":[)" + c[0] + "]}"), c[1]) << c[0];
    }
    EXPECT_EQ(message<ArchiveResponse>("{}"), "missing field `coins`");
    EXPECT_EQ(message<ArchiveResponse>("[]"),
              "invalid length 0, expected struct ArchiveResponse with 1 element");
    EXPECT_EQ(message<ArchiveResponse>(R"({"coins":[],"coins":[]})"), "duplicate field `coins`");
    // The array form with the connection cut off reads it as 0.
    auto a = archive_response_from_reader(R"([[[3,0,"S",)" + cfg + R"(,1,2,"kept",0]]])");
    ASSERT_TRUE(a.ok()) << a.error().text();
    // The outer array is the response, the next its `coins`, the inner one the coin, whose
    // stop_kind is at position 6. It is free text: "kept" passes through unchanged.
    EXPECT_EQ(a->coins[0].stop_kind, "kept");
    // A key's id is its position in the array form; an unknown key gets the number of fields, 8
    // here.
    EXPECT_EQ(archived_coin_field_id("stop_kind"), 6u);
    EXPECT_EQ(archived_coin_field_id("x"), 8u);
}

// The four rows differ in how they leave values out: 9006 has a null pnl and no side, 9005 is an
// array ending before side, 9004 has no pnl and a null side. Absent and null read alike, and both
// are written as null.
TEST(StatusATrades, RealisticPageAndItsReplyForm) {
    const char* body = R"({
      "trades": [
        {"id": 9007, "connection": 1, "symbol": "BTCUSDT", "ts_ms": 1765771300000, "kind": "tp_close",
         "qty": 0.012, "price": 97213.5, "fee": 0.58, "pnl": 11.4, "cycle_id": 1765770000000, "side": "long"},
        {"id": 9006, "symbol": "BTCUSDT", "ts_ms": 1765770000000, "kind": "entry",
         "qty": 3, "price": 96250, "fee": 0.57, "pnl": null, "cycle_id": 1765770000000},
        [9005, 0, "ETHUSDT", 1765760000000, "funding", 0, 0, -0.12, null, 17],
        {"id": 9004, "symbol": "ETHUSDT", "ts_ms": 1765750000000, "kind": "adl_close", "qty": 1,
         "price": 3400.5, "fee": 0, "cycle_id": 16, "side": null, "venue": "x"}
      ],
      "has_more": true
    })";
    auto r = trades_response_from_reader(body);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(write_trades_response(*r),
              R"({"trades":[{"id":9007,"connection":1,"symbol":"BTCUSDT","ts_ms":1765771300000,)"
              R"("kind":"tp_close","qty":0.012,"price":97213.5,"fee":0.58,"pnl":11.4,)"
              R"("cycle_id":1765770000000,"side":"long"},{"id":9006,"connection":0,)"
              R"("symbol":"BTCUSDT","ts_ms":1765770000000,"kind":"entry","qty":3.0,)"
              R"("price":96250.0,"fee":0.57,"pnl":null,"cycle_id":1765770000000,"side":null},)"
              R"({"id":9005,"connection":0,"symbol":"ETHUSDT","ts_ms":1765760000000,)"
              R"("kind":"funding","qty":0.0,"price":0.0,"fee":-0.12,"pnl":null,"cycle_id":17,)"
              R"("side":null},{"id":9004,"connection":0,"symbol":"ETHUSDT","ts_ms":1765750000000,)"
              R"("kind":"adl_close","qty":1.0,"price":3400.5,"fee":0.0,"pnl":null,"cycle_id":16,)"
              R"("side":null}],"has_more":true})");
}

TEST(StatusATrades, PresenceAndFailures) {
    auto empty = trades_response_from_reader(R"({"trades":[]})");
    ASSERT_TRUE(empty.ok());
    // has_more may be absent and then counts as false, but the writer still spells it out.
    EXPECT_FALSE(empty->has_more);
    EXPECT_EQ(write_trades_response(*empty), R"({"trades":[],"has_more":false})");
    EXPECT_TRUE(trades_response_from_reader("[[]]").ok());
    // Left without its closing bracket so that each use can end it differently: as it stands it
    // has ten elements, `,null` adds the side, and cutting at the last comma drops cycle_id and
    // leaves nine.
    const std::string row = R"([1,0,"S",2,"k",1,1,1,null,3)";
    EXPECT_TRUE(trades_response_from_reader("[[" + row + ",null]]]").ok());
    // Ten or eleven elements are accepted; nine lack the required cycle_id, and a twelfth is
    // trailing text. The second `pnl` is a duplicate even though the first was null, so a key
    // counts as seen whatever its value.
    const std::string cases[][2] = {
        {R"({"trades":[],"has_more":null})", "invalid type: null, expected a boolean"},
        {"{}", "missing field `trades`"},
        {"[[" + row.substr(0, row.rfind(',')) + "]]]",
         "invalid length 9, expected struct TradeView with 11 elements"},
        {R"([[[1,0,"S",2,"k",1,1,1,null,3,"long",0]]])", "trailing characters"},
        {R"({"trades":[{"id":1.5}]})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"trades":[{"id":1,"pnl":null,"pnl":1}]})", "duplicate field `pnl`"},
        {R"({"trades":[{"id":1,"side":true}]})", "invalid type: boolean `true`, expected a string"},
        {R"({"trades":[{"id":1,"symbol":"S","ts_ms":1,"kind":"k","qty":1,"price":1,"fee":1}]})",
         "missing field `cycle_id`"},
        {R"({"trades":[null]})", "invalid type: null, expected struct TradeView"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message<TradesResponse>(c[0]), c[1]) << c[0];
    }
    auto ten = trades_response_from_reader("[[" + row + "]]]");
    ASSERT_TRUE(ten.ok()) << ten.error().text();
    EXPECT_FALSE(ten->trades[0].side.has_value());
    EXPECT_EQ(trade_view_field_id("side"), 10u);
    // Keys match by exact case, so "Side" gets the unknown id 11.
    EXPECT_EQ(trade_view_field_id("Side"), 11u);
}

TEST(StatusATrades, Symbols) {
    auto r = trade_symbols_response_from_reader(R"({"symbols": ["BTCUSDT", "ETHUSDT"]})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(write_trade_symbols_response(*r), R"({"symbols":["BTCUSDT","ETHUSDT"]})");
    // One bad element fails the whole list; the good "A" before it is not returned.
    EXPECT_EQ(message<TradeSymbolsResponse>(R"({"symbols":["A",1]})"),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(message<TradeSymbolsResponse>("[]"),
              "invalid length 0, expected struct TradeSymbolsResponse with 1 element");
}

}  // namespace
}  // namespace zorvan::records
