/*
 * Checks the replies that describe tradable instruments: one instrument's limits, a resolved
 * symbol, and search results with a class for each item. Every case reads a reply and compares its
 * written form, or the error text with its position. Two conventions for values that are not there
 * run through the cases: some fields are written as null, others are left out of the output. The
 * class of an item is the one place where an unknown word is replaced and not refused.
 */
#include <gtest/gtest.h>

#include "records/daemon/instruments.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

// The sizes and the price step are required numbers and refuse null. The notional, leverage and
// last price may be absent or null and are written as null either way, whereas max_market_qty
// appears in the output only when it has a value.
TEST(InstrumentViewReply, LotAndPriceRules) {
    EXPECT_EQ(reply_form<InstrumentView>(fixture("instrument.json")),
              fixture("instrument.reply.json"));
    // Seven array elements are enough because max_market_qty, the eighth, may be cut off. The
    // six-element array fails with length 6: last_price at position 6 must be present in this
    // form, even as null, though an object may omit it. When a key is absent the first one in
    // field order is named, so the order of keys in the input does not change the message. Numbers
    // are rewritten as floating values, 1 as 1.0 and 1e3 as 1000.0.
    expect_reply_forms<InstrumentView>({
        {R"({"symbol":"X","qty_step":1,"min_order_qty":0.001,"price_tick":0.5})",
         R"({"symbol":"X","qty_step":1.0,"min_order_qty":0.001,"price_tick":0.5,"min_notional":null,"max_leverage":null,"last_price":null})"},
        {R"(["X",1,0.001,0.5,null,null,null])",
         R"({"symbol":"X","qty_step":1.0,"min_order_qty":0.001,"price_tick":0.5,"min_notional":null,"max_leverage":null,"last_price":null})"},
        {R"(["X",1,0.001,0.5,5,null,20.5,1e3])",
         R"({"symbol":"X","qty_step":1.0,"min_order_qty":0.001,"price_tick":0.5,"min_notional":5.0,"max_leverage":null,"last_price":20.5,"max_market_qty":1000.0})"},
        {R"({"symbol":"X","qty_step":1,"min_order_qty":0.001,"price_tick":0.5,"min_notional":null,"max_market_qty":null})",
         R"({"symbol":"X","qty_step":1.0,"min_order_qty":0.001,"price_tick":0.5,"min_notional":null,"max_leverage":null,"last_price":null})"},
        {R"(["X",1,0.001,0.5,null,null])",
         "invalid length 6, expected struct InstrumentView with 8 elements at line 1 column 27"},
        {R"({"symbol":"X","qty_step":null,"min_order_qty":1,"price_tick":1})",
         "invalid type: null, expected f64 at line 1 column 29"},
        {R"({"symbol":"X","qty_step":1,"min_order_qty":1})",
         "missing field `price_tick` at line 1 column 45"},
        {R"({"price_tick":1,"min_order_qty":1,"symbol":"X"})",
         "missing field `qty_step` at line 1 column 47"},
        {R"({"symbol":"X","symbol":"Y"})", "duplicate field `symbol` at line 1 column 22"},
        {R"("SOLUSDT")",
         "invalid type: string \"SOLUSDT\", expected struct InstrumentView at line 1 column 9"},
    });
}

// The unknown `source` is dropped from the object form, but a second array element is an error,
// reported at column 6 where "B" starts: arrays have no names by which an extra value could be
// skipped.
TEST(ResolvedInstrumentReply, Symbol) {
    expect_reply_forms<ResolvedInstrument>({
        {R"({"symbol":"BTCUSDT","source":"alias"})", R"({"symbol":"BTCUSDT"})"},
        {R"(["1000PEPEUSDT"])", R"({"symbol":"1000PEPEUSDT"})"},
        {R"({})", "missing field `symbol` at line 1 column 2"},
        {R"([])",
         "invalid length 0, expected struct ResolvedInstrument with 1 element at line 1 column 2"},
        {R"(["A","B"])", "trailing characters at line 1 column 6"},
        {R"({"symbol":null})", "invalid type: null, expected a string at line 1 column 14"},
    });
}

TEST(InstrumentsReply, SearchResultsWithClasses) {
    // Classes the client does not know, "futures" here, are passed on as "other".
    EXPECT_EQ(reply_form<InstrumentsResponse>(fixture("instruments.json")),
              fixture("instruments.reply.json"));
}

TEST(InstrumentsReply, ItemsAndTheirClass) {
    // The fallback to "other" covers unknown words only. A null, a number, an array or an empty
    // object as `kind` fails, and so does leaving the key out. The object form takes exactly one
    // key with a null value; with "stock" and "etf" together the error is at column 58, the comma
    // after the first pair. Name and listed_ms may be absent or null and are then omitted from the
    // output, and they may be cut off the end of an array. `items` may be absent, which reads as
    // an empty list, but not null.
    expect_reply_forms<InstrumentsResponse>({
        {R"({"symbols":["A"]})", R"({"symbols":["A"],"items":[]})"},
        {R"([["A"]])", R"({"symbols":["A"],"items":[]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"ETF"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":""}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"stocks"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"etf"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"etf"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"index"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"index"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"\u0063rypto"}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"crypto"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{"stock":null}}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"stock"}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{ "Gold" : null }}]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"other"}]})"},
        {R"({"symbols":[],"items":[["X","stock"]]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"stock"}]})"},
        {R"({"symbols":[],"items":[["X","stock",null,null]]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"stock"}]})"},
        {R"({"symbols":[],"items":[["X","stock","Name",-1]]})",
         R"({"symbols":[],"items":[{"symbol":"X","kind":"stock","name":"Name","listed_ms":-1}]})"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":null}]})",
         "expected value at line 1 column 45"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":3}]})",
         "expected value at line 1 column 45"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":[]}]})",
         "expected value at line 1 column 45"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{}}]})",
         "expected value at line 1 column 46"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{"stock":1}}]})",
         "invalid type: integer `1`, expected unit at line 1 column 54"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{"stock":null,"etf":null}}]})",
         "expected value at line 1 column 58"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":{1:null}}]})",
         "key must be a string at line 1 column 46"},
        {R"({"symbols":[],"items":[{"symbol":"X"}]})", "missing field `kind` at line 1 column 37"},
        {R"({"symbols":[],"items":[["X"]]})",
         "invalid length 1, expected struct InstrumentItem with 4 elements at line 1 column 28"},
        {R"({"symbols":[],"items":[[]]})",
         "invalid length 0, expected struct InstrumentItem with 4 elements at line 1 column 25"},
        {R"({"symbols":[],"items":[{"symbol":"X","kind":"crypto"},5]})",
         "invalid type: integer `5`, expected struct InstrumentItem at line 1 column 55"},
        {R"({"items":[]})", "missing field `symbols` at line 1 column 12"},
        {R"({"symbols":[],"items":null})",
         "invalid type: null, expected a sequence at line 1 column 26"},
        {R"([])",
         "invalid length 0, expected struct InstrumentsResponse with 2 elements at line 1 column "
         "2"},
    });
}

}  // namespace
}  // namespace zorvan::records
