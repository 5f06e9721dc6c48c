/*
 * Checks how a sweep page reply is read from JSON text and written back, by comparing whole texts
 * for good bodies and failures alike. A body goes through reply_form, which reads it as SweepPage
 * and returns either the compact JSON or the failure text with its line and column, so one table
 * can hold both outcomes. The first test takes its body and expected reply from fixtures and then
 * looks into the record; the later reply tests build their bodies inline. Array rows, length
 * messages and the key matcher share one numbering of the row fields, so a new field touches
 * several tests at once.
 */
#include <gtest/gtest.h>

#include "records/daemon/sweep_page.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

// The comparison is byte for byte, so key order, number spelling and the choice of which absent
// fields are left out all count. The same body is then read a second time, because equal text
// alone does not show which member of the record each value landed in.
TEST(SweepPageReply, RowsInEveryShapeTheDaemonSends) {
    // A row with every field and a slot-object entry set, a trailing-exit row with a listed entry
    // set and a liquidation, and an old-style array row of 29 elements; an unknown page key.
    EXPECT_EQ(reply_form<SweepPage>(fixture("sweep_page.json")), fixture("sweep_page.reply.json"));

    // Uses the reader named for the page instead of json::read_text, so one body is run through
    // both entry points.
    auto read = sweep_page_from_reader(fixture("sweep_page.json"));
    // Has to be an ASSERT: the lines below dereference read, which holds no page after a failure.
    ASSERT_TRUE(read.ok());
    // Stops the test before rows 0 to 2 are indexed in a shorter list.
    ASSERT_EQ(read->rows.size(), 3u);
    // The entry is optional, so its presence is settled before the next line dereferences it.
    ASSERT_TRUE(read->rows[0].entry.has_value());
    // The length counts the conditions that are set in the slot object, which is 2 for this row.
    EXPECT_EQ(entry_filters_len(*read->rows[0].entry), 2u);
    // A row that sends no exit_mode reads as fixed, as the table below shows, so Trailing proves
    // that the sent value was taken.
    EXPECT_EQ(read->rows[1].exit_mode, ExitMode::Trailing);
    // An array row cannot skip a middle element, so the entry keeps its third place even when
    // there is none. It must come out as no value, which is different from a set with no
    // conditions.
    EXPECT_FALSE(read->rows[2].entry.has_value());
    // lot_cut is the last of 39 elements and this row ends after 29, so elements 30 to 39 are
    // absent. The old-style row still reads, with those fields left without a value.
    EXPECT_FALSE(read->rows[2].lot_cut.has_value());
}

// The first case sends seventeen fields and shows what the others become. Exit and grid fields
// take defaults such as fixed, average, offset and 0.0. The seven from max_trade_days to
// open_trade_pnl_pct are written as null, while entry and the eight from liquidated on are left
// out. A sent null reads as absent for entry, oos_return_pct and liq_ts_ms, but is refused for
// power_coef, which has a default and is not optional. Array rows follow the written key order;
// the 39-element case ends in distinct numbers, so two swapped fields would show.
TEST(SweepPageReply, RowFieldsFormsAndFailures) {
    // In the failures the column is that of the last digit of a refused number, the closing quote
    // of a repeated key, or the closing brace when a field is missing. The orders value starts at
    // column 62, so -1 gives 63 and 4294967296 gives 71. A short array row reports the first place
    // it could not fill: [14,30] gives length 3, because entry at index 2 may be absent and tp_pct
    // at index 3 may not. Where rsi_entry and recovery_factor are both missing, the one declared
    // first is named. A bad second row fails the page although the first row was good.
    expect_reply_forms<SweepPage>(
        {
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"entry":null,"oos_return_pct":null,"liq_ts_ms":null}],"filtered":1,"total":1})", R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[[14,30,null,1,"fixed",0,0,"average",5,10,20,1,"offset",0,0,0,5,0.5,3,1,100,2,1,0.5,null,null,null,null,null]],"filtered":1,"total":1})",
             R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[[14,30,null,1,"fixed",0,0,"average",5,10,20,1,"offset",0,0,0,5,0.5,3,1,100,2,1,0.5,1,2,3,4,5,6,7,true,8,9,false,10,11,12,13]],"filtered":1,"total":1})",
             R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":1.0,"oos_return_pct":2.0,"oos_net_profit":3.0,"oos_closed_trades":4,"oos_max_drawdown_pct":5.0,"open_trade_days":6.0,"open_trade_pnl_pct":7.0,"liquidated":true,"liq_ts_ms":8,"min_liq_dist_pct":9.0,"oos_liquidated":false,"margin_skips":10,"grid_cut":11,"lot_skips":12,"lot_cut":13}],"filtered":1,"total":1})"},
            {R"({"rows":[[14,30,null,1,"fixed",0,0,"average",5,10,20,1,"offset",0,0,0,5,0.5,3,1,100,2,1,0.5]],"filtered":1,"total":1})",
             "invalid length 24, expected struct SweepRowView with 39 elements at line 1 column "
             "92"},
            {R"({"rows":[[14,30]],"filtered":1,"total":1})",
             "invalid length 3, expected struct SweepRowView with 39 elements at line 1 column 16"},
            {R"({"rows":[[14,30,null,1,"fixed",0,0,"average",5,10,20,1,"offset",0,0,0,5,0.5,3,1,100,2,1,0.5,1,2,3,4,5,6,7,true,8,9,false,10,11,12,13,14]],"filtered":1,"total":1})",
             "trailing characters at line 1 column 134"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"grid_shape":{"power":null},"exit_mode":"trailing","exit_base":{"breakeven":null}}],"filtered":1,"total":1})",
             R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"trailing","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"breakeven","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"power","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"grid_shape":"Power"}],"filtered":1,"total":1})",
             "unknown variant `Power`, expected `offset` or `power` at line 1 column 328"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"exit_mode":"trail"}],"filtered":1,"total":1})",
             "unknown variant `trail`, expected `fixed` or `trailing` at line 1 column 327"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"exit_mode":null}],"filtered":1,"total":1})",
             "expected value at line 1 column 321"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"power_coef":null}],"filtered":1,"total":1})",
             "invalid type: null, expected f64 at line 1 column 325"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":null,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             "invalid type: null, expected f64 at line 1 column 54"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":4294967295,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})", R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":4294967295,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":4294967296,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 71"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":-1,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             "invalid value: integer `-1`, expected u32 at line 1 column 63"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":12.0,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             "invalid type: floating point `12.0`, expected u32 at line 1 column 65"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"liquidated":1}],"filtered":1,"total":1})",
             "invalid type: integer `1`, expected a boolean at line 1 column 322"},
            {R"({"rows":[{"rsi_period":14,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1}],"filtered":1,"total":1})",
             "missing field `rsi_entry` at line 1 column 271"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1}],"filtered":1,"total":1})",
             "missing field `recovery_factor` at line 1 column 286"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"tp_pct":2}],"filtered":1,"total":1})",
             "duplicate field `tp_pct` at line 1 column 316"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5,"Entry":5,"comment":{"x":[[[]]]}}],"filtered":1,"total":1})",
             R"({"rows":[{"rsi_period":14,"rsi_entry":30.0,"tp_pct":1.0,"exit_mode":"fixed","trail_activation_pct":0.0,"trail_distance_pct":0.0,"exit_base":"average","orders":5,"coverage_pct":10.0,"multiplier_pct":20.0,"log_coef":1.0,"grid_shape":"offset","power_coef":0.0,"adx_period":0,"adx_threshold":0.0,"net_profit":5.0,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100.0,"profit_factor":2.0,"max_drawdown_pct":1.0,"recovery_factor":0.5,"max_trade_days":null,"oos_return_pct":null,"oos_net_profit":null,"oos_closed_trades":null,"oos_max_drawdown_pct":null,"open_trade_days":null,"open_trade_pnl_pct":null}],"filtered":1,"total":1})"},
            {R"({"rows":[{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5},{"rsi_period":14,"rsi_entry":30,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,"log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,"closed_trades":-3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,"max_drawdown_pct":1,"recovery_factor":0.5}],"filtered":1,"total":1})",
             "invalid value: integer `-3`, expected u32 at line 1 column 503"},
            {R"({"rows":[5],"filtered":1,"total":1})",
             "invalid type: integer `5`, expected struct SweepRowView at line 1 column 10"},
            {R"({"rows":[],"filtered":0,"total":0})", R"({"rows":[],"filtered":0,"total":0})"},
            {R"({"rows":[],"filtered":-1,"total":0,"target_sets":[[{"price_pct":1}]]})",
             R"({"rows":[],"filtered":-1,"total":0})"},
            {R"([[],5,7])", R"({"rows":[],"filtered":5,"total":7})"},
            {R"([[],5])",
             "invalid length 2, expected struct SweepPage with 3 elements at line 1 column 6"},
            {R"({"rows":null,"filtered":0,"total":0})",
             "invalid type: null, expected a sequence at line 1 column 12"},
            {R"({"rows":[],"filtered":9223372036854775808,"total":0})",
             "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 41"},
            {R"({"rows":[],"rows":[],"filtered":0,"total":0})",
             "duplicate field `rows` at line 1 column 17"},
            {R"({"filtered":0,"total":0})", "missing field `rows` at line 1 column 24"},
            {R"({"rows":[],"total":0})", "missing field `filtered` at line 1 column 21"},
            {R"("rows")",
             "invalid type: string \"rows\", expected struct SweepPage at line 1 column 6"},
        });
}

// Both failures, too many conditions and a value of the wrong type, surface as the failure of the
// whole page. The row is neither dropped nor kept without its entry.
TEST(SweepPageReply, EntrySetFailuresFailTheRow) {
    const std::string row =
        R"("rsi_period":0,"rsi_entry":0,"tp_pct":1,"orders":5,"coverage_pct":10,"multiplier_pct":20,)"
        R"("log_coef":1,"adx_period":0,"adx_threshold":0,"net_profit":5,"total_return_pct":0.5,)"
        R"("closed_trades":3,"trades_filter_passed":1,"win_rate_pct":100,"profit_factor":2,)"
        R"("max_drawdown_pct":1,"recovery_factor":0.5)";
    // Puts entry in as raw JSON and as the last key of the only row. The text right after it is
    // therefore }], which the search for the column further down relies on.
    auto page = [&](const std::string& entry) {
        return R"({"rows":[{)" + row + R"(,"entry":)" + entry + R"(}],"filtered":1,"total":1})";
    };
    // The list is built by hand up to nine conditions, one more than the limit of eight.
    std::string nine = "[";
    // The first pass adds no comma, so the list stays valid JSON and only its length is wrong. All
    // nine are of one kind, which shows that the limit counts conditions and not kinds.
    for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + R"({"kind":"sma","period":5})";
    nine += "]";
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this message, which says that there are more than 8 entry filters. The column
    // number after it is left open; the full text is printed when the check fails.
    EXPECT_EQ(
        reply_form<SweepPage>(page(nine)).rfind("фильтров входа больше 8 at line 1 column ", 0), 0u)
        << reply_form<SweepPage>(page(nine));
    // The digit 5 also occurs earlier, as in "orders":5, but only the entry value is followed by
    // }], hence the longer search text. find counts from 0 and columns count from 1, so 1 is
    // added. The refused value is a single character, so its first and last columns are the same;
    // a longer number would need the column of its last digit.
    EXPECT_EQ(reply_form<SweepPage>(page("5")),
              "invalid type: integer `5`, expected набор фильтров входа: объект слотов или список "
              "фильтров at line 1 column " +
                  std::to_string(page("5").find("5}]") + 1));
}

// A field id is the zero-based place of the field in an array row. The number of fields, 39, is
// returned for a key that is not one of them, in line with the unknown keys that the table above
// sees skipped.
TEST(SweepPageReply, KeyMatcher) {
    // 0 is a real id, so a caller cannot treat zero as "not found".
    EXPECT_EQ(sweep_row_view_field_id("rsi_period"), 0u);
    // Index 2 is the third element, the place where the array rows in the table above carry null
    // for the entry.
    EXPECT_EQ(sweep_row_view_field_id("entry"), 2u);
    // The last field has id 38, one below the count. Adding a field moves this number, the 39
    // below and the "39 elements" in the failure texts.
    EXPECT_EQ(sweep_row_view_field_id("lot_cut"), 38u);
    // Matching is case-sensitive: a capital letter makes the key unknown, just as "Entry" is
    // ignored in the table above.
    EXPECT_EQ(sweep_row_view_field_id("Lot_cut"), 39u);
    // The whole key has to match; a trailing space is not trimmed and a known name at the start is
    // not enough.
    EXPECT_EQ(sweep_row_view_field_id("lot_cut "), 39u);
}

}  // namespace
}  // namespace zorvan::records
