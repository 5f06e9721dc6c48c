/*
 * Runs JSON bodies through the reader and writer of KestravelSweepPage and compares the outcome as
 * text: the normalised reply when the body is accepted, or the exact failure with its line and
 * column when it is not. One test takes its input and expected reply from fixture files, the next
 * spells out short bodies for single rules, and the last checks the lookup that turns a row key
 * into a field number. The three share one field order, which fixes the output key order, the
 * positions in array rows and the lookup numbers, so moving a field affects all of them.
 */
#include <gtest/gtest.h>

#include "records/daemon/kestravel_page.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

// The reply is compared with the stored one as a whole, so a change in key order, number format or
// the treatment of absent fields shows up here even when the values are the same. Both fixtures
// belong together: a new row field that is written out has to appear in the reply fixture too.
// Fifteen elements is the shortest array row that can be read, because recovery_factor at index 14
// is the last required position and the eleven after it are optional.
TEST(KestravelPageReply, RowsAndTakeProfitPlans) {
    // A row with every field, a row with only the required keys (and an `entry` key that is not
    // this strategy's), an array row of 15 elements; plans in object and array form.
    EXPECT_EQ(reply_form<KestravelSweepPage>(fixture("kestravel_page.json")),
              fixture("kestravel_page.reply.json"));
}

// Absent fields fall into three groups. line_type and first_entry take the defaults "sma" and
// "any_signal"; the four oos_ result fields from oos_return_pct to oos_max_drawdown_pct are
// written as null; and the seven from liquidated to targets_cut are left out of the output. A null
// in an optional field counts as absent, so "liquidated":null disappears, but "first_entry":null
// fails, since its default covers only a missing key. Unknown keys such as grid_cut are skipped
// with their values. When several required keys are missing, the first in field order is named:
// the row without sma_period and candle_type reports sma_period.
TEST(KestravelPageReply, RowFieldsFormsAndFailures) {
    // Each pair holds a body and the text expected for it. The length in an array failure is the
    // index of the first required element that is absent, not the number supplied: a row of 7
    // elements gets its default for index 7, first_entry, then stops at net_profit and reports 8;
    // the row [20] defaults line_type at index 1 and reports 2. With all 26 present, a 27th
    // element gives "trailing characters" at its first digit, column 109. Columns count bytes of
    // the whole body, so editing an input moves the expected column; a bad second row fails the
    // entire page, at column 403.
    expect_reply_forms<KestravelSweepPage>(
        {
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[[20,"sma",0.5,2,"both","japanese",0,"any_signal",10,1,4,50,1.5,3,0.25]],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[[20,"sma",0.5,2,"both","japanese",0,"any_signal",10,1,4,50,1.5,3,0.25,1,2,3,4,true,5,6,false,7,8,9]],"filtered":1,"total":1,"target_sets":[]})", R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":1.0,"oos_net_profit":2.0,"oos_closed_trades":3,"oos_max_drawdown_pct":4.0,"liquidated":true,"liq_ts_ms":5,"min_liq_dist_pct":6.0,"oos_liquidated":false,"margin_skips":7,"lot_skips":8,"targets_cut":9}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[[20,"sma",0.5,2,"both","japanese",0]],"filtered":1,"total":1,"target_sets":[]})",
             "invalid length 8, expected struct KestravelRowView with 26 elements at line 1 column "
             "45"},
            {R"({"rows":[[20]],"filtered":1,"total":1,"target_sets":[]})",
             "invalid length 2, expected struct KestravelRowView with 26 elements at line 1 column "
             "13"},
            {R"({"rows":[[20,"sma",0.5,2,"both","japanese",0,"any_signal",10,1,4,50,1.5,3,0.25,1,2,3,4,true,5,6,false,7,8,9,10]],"filtered":1,"total":1,"target_sets":[]})",
             "trailing characters at line 1 column 109"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "missing field `sides` at line 1 column 231"},
            {R"({"rows":[{"band_pct":0.5,"stop_pct":2,"sides":"both","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "missing field `sma_period` at line 1 column 205"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"first_entry":null}],"filtered":1,"total":1,"target_sets":[]})",
             "expected value at line 1 column 261"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"first_entry":{"flip_only":null},"line_type":"hma"}],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"hma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"flip_only","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"first_entry":"FLIP_ONLY"}],"filtered":1,"total":1,"target_sets":[]})",
             "unknown variant `FLIP_ONLY`, expected `flip_only` or `any_signal` at line 1 column "
             "271"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"long","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "unknown variant `long`, expected one of `both`, `long_only`, `short_only` at line 1 "
             "column 68"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"renko","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "unknown variant `renko`, expected `japanese` or `heikin_ashi` at line 1 column 90"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"line_type":"ema"}],"filtered":1,"total":1,"target_sets":[]})",
             "unknown variant `ema`, expected `sma` or `hma` at line 1 column 263"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":4294967295,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":4294967295,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":-1,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "invalid value: integer `-1`, expected u32 at line 1 column 109"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":2.0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "invalid type: floating point `2.0`, expected u32 at line 1 column 110"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"entry":{"rsi":[14,30]},"grid_cut":3}],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25,"oos_closed_trades":null,"liquidated":null}],"filtered":1,"total":1,"target_sets":[]})",
             R"({"rows":[{"sma_period":20,"line_type":"sma","band_pct":0.5,"stop_pct":2.0,"sides":"both","candle_type":"japanese","target_set":0,"first_entry":"any_signal","net_profit":10.0,"total_return_pct":1.0,"closed_trades":4,"win_rate_pct":50.0,"profit_factor":1.5,"max_drawdown_pct":3.0,"recovery_factor":0.25,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null}],"filtered":1,"total":1,"target_sets":[]})"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":[[],[{"price_pct":1.5,"size_pct":50}]]})",
             R"({"rows":[],"filtered":1,"total":1,"target_sets":[[],[{"price_pct":1.5,"size_pct":50.0}]]})"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":[[[2,25],{"size_pct":75,"price_pct":4}]]})",
             R"({"rows":[],"filtered":1,"total":1,"target_sets":[[{"price_pct":2.0,"size_pct":25.0},{"price_pct":4.0,"size_pct":75.0}]]})"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":null})",
             "invalid type: null, expected a sequence at line 1 column 52"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":[null]})",
             "invalid type: null, expected a sequence at line 1 column 53"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":[[{"price_pct":1.5}]]})",
             "missing field `size_pct` at line 1 column 67"},
            {R"({"rows":[],"filtered":1,"total":1,"target_sets":[[[1.5]]]})",
             "invalid length 1, expected struct TakeProfitStep with 2 elements at line 1 column "
             "55"},
            {R"({"rows":[],"filtered":0,"total":0})",
             "missing field `target_sets` at line 1 column 34"},
            {R"([[],0,0])",
             "invalid length 3, expected struct KestravelSweepPage with 4 elements at line 1 "
             "column 8"},
            {R"([[],0,0,[]])", R"({"rows":[],"filtered":0,"total":0,"target_sets":[]})"},
            {R"({"rows":[{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":4,"win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25},{"sma_period":20,"band_pct":0.5,"stop_pct":2,"sides":"both","candle_type":"japanese","target_set":0,"net_profit":10,"total_return_pct":1,"closed_trades":"4","win_rate_pct":50,"profit_factor":1.5,"max_drawdown_pct":3,"recovery_factor":0.25}],"filtered":1,"total":1,"target_sets":[]})",
             "invalid type: string \"4\", expected u32 at line 1 column 403"},
            {R"({"rows":[true],"filtered":1,"total":1,"target_sets":[]})",
             "invalid type: boolean `true`, expected struct KestravelRowView at line 1 column 13"},
            {R"({"rows":{},"filtered":0,"total":0,"target_sets":[]})",
             "invalid type: map, expected a sequence at line 1 column 8"},
        });
}

// Key lookup is tested apart from the reader, because a wrong number would store a value in
// another field or drop it silently as unknown. Known keys get their zero-based place in the field
// order, the same place the value has in an array row, and the number just past the last field
// stands for a key that is not recognised. Adding a field therefore shifts that last number as
// well as the "26 elements" wording in the failures above.
TEST(KestravelPageReply, KeyMatcher) {
    // First and last fields are checked as the two ends of the range. sma_period is also element 0
    // of an array row, as in [20,"sma",0.5,...], where 20 becomes the period.
    EXPECT_EQ(kestravel_row_field_id("sma_period"), 0u);
    // With 26 fields the highest valid number is 25. In the full array row above the last element,
    // 9, lands in targets_cut for the same reason, so inserting a field anywhere before it changes
    // this value.
    EXPECT_EQ(kestravel_row_field_id("targets_cut"), 25u);
    // An unrecognised key yields 26, the field count, rather than an error. That is what lets a
    // row carrying "entry":{"rsi":[14,30]} be read with the nested value passed over and nothing
    // of it written back.
    EXPECT_EQ(kestravel_row_field_id("entry"), 26u);
}

}  // namespace
}  // namespace zorvan::records
