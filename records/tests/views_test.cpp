// Reply records of the sign-in, server and account commands: exact reply texts, null versus a
// left-out member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "records/views/account.h"
#include "records/views/replies.h"

namespace zorvan::records {
namespace {

TEST(ViewRecords, CommandReplies) {
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::Pending{}}), R"({"outcome":"pending"})");
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::SlowDown{}}), R"({"outcome":"slow_down"})");
    // The braces in the middle leave the second member of the error empty, and the reply shows no
    // trace of it, unlike the optional members below that are written as null.
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::Failed{{"cabinet_oauth", {}, "сайт вернул ошибку: x"}}}),
              R"({"outcome":"failed","error":{"code":"cabinet_oauth","message":"сайт вернул ошибку: x"}})");
    // No update is the bare word null, not an object with null members.
    EXPECT_EQ(write_update_check(std::nullopt), "null");
    EXPECT_EQ(write_update_check(UpdateInfo{"1.2.0", "n", std::nullopt}),
              R"({"version":"1.2.0","notes":"n","download_url":null})");
    EXPECT_EQ(write_system_report({std::nullopt, 42}), R"({"info":null,"rtt_ms":42})");
    EXPECT_EQ(write_session_status({true, false, std::nullopt, "ru"}),
              R"({"logged_in":true,"vps_connected":false,"vps_host":null,"locale":"ru"})");
    EXPECT_EQ(write_install_progress({"upload"}), R"({"step":"upload"})");
    DaemonSyncReport sync{"0.9.1", true, 3, 3, "USDT", "bybit", std::nullopt, {}};
    // The two empty members differ in form: a missing disk size is written as null, an empty list
    // of connections as [].
    EXPECT_EQ(write_daemon_sync_report(sync),
              R"({"version":"0.9.1","protocol_ok":true,"daemon_protocol":3,"client_protocol":3,)"
              R"("quote_asset":"USDT","exchange":"bybit","disk_free_bytes":null,"connections":[]})");
}

// Each reply body read from the service's text and written back as the command's reply.
template <class T>
std::string round_trip(std::string_view body) {
    auto r = account_reply_from_text<T>(body);
    // The exclamation mark tells a failure from a reply, since no reply record starts with it. The
    // error text here includes the position, so tests can pin the column.
    return r ? write_account_reply(*r) : "!" + r.error().text();
}

TEST(ViewRecords, AccountRepliesPassJsonValuesThroughInKeyOrder) {
    // The unknown `x` is dropped and the absent `favorite_id` is written as null. Members come out
    // in the record's order, whatever the order of the input.
    EXPECT_EQ(round_trip<LookupResult>(R"({"params_hash":"h","x":1})"), R"({"favorite_id":null,"params_hash":"h"})");
    EXPECT_EQ(round_trip<LabListsPage>(R"({"data":[],"total":0,"unlisted":3,"max":20})"),
              R"({"data":[],"total":0,"unlisted":3,"max":20})");
    // Free-form values such as `params` and `meta` come back with their keys sorted at each level,
    // because the default nlohmann object is an ordered map. `Symbol` with a capital letter is an
    // unknown member and does not clash with `symbol`.
    EXPECT_EQ(round_trip<FavoritesPage>(
                  R"({"meta":{"z":1,"a":{"d":2,"c":1.5}},"data":[{"favorite_id":5,"symbol":"BTCUSDT",)"
                  R"("optimization_period_days":30,"params":{"b":1,"a":2},"Symbol":"x"}]})"),
              R"({"data":[{"favorite_id":5,"symbol":"BTCUSDT","strategy_id":null,"candle_type":null,)"
              R"("timeframe":null,"optimization_period_days":30,"params":{"a":2,"b":1},"params_hash":null,)"
              R"("snapshotted_net_profit":null,"snapshotted_win_rate_pct":null,)"
              R"("snapshotted_max_drawdown_pct":null,"current_net_profit":null,"current_win_rate_pct":null,)"
              R"("current_max_drawdown_pct":null,"favorited_at":null,"lab_list_id":null}],)"
              R"("meta":{"a":{"c":1.5,"d":2},"z":1}})");
    // Numbers inside `sim` are typed as floating point, so 100 is written as 100.0, while the
    // free-form `params` keeps its 1.
    EXPECT_EQ(round_trip<SharedSetting>(
                  R"({"code":"c","strategy_id":"rsi_mr","symbol":"S","candle_type":"japanese","timeframe":"5",)"
                  R"("optimization_period_days":7,"params":[1],"window":{"from_ms":1,"to_ms":2},)"
                  R"("sim":{"margin":100,"leverage":2}})"),
              R"({"code":"c","strategy_id":"rsi_mr","symbol":"S","candle_type":"japanese","timeframe":"5",)"
              R"("optimization_period_days":7,"params":[1],"window":{"from_ms":1,"to_ms":2},)"
              R"("sim":{"margin":100.0,"leverage":2.0,"deposit":null}})");
    EXPECT_EQ(round_trip<FavoriteReport>(R"({"favorite_id":1,"candle_range":{},"report":{"b":[],"a":null}})"),
              R"({"favorite_id":1,"candle_range":{"interval":null,"start_ms":null,"end_ms":null},)"
              R"("report":{"a":null,"b":[]}})");
    // Column 3 is the closing quote of the three-character text "x".
    EXPECT_EQ(round_trip<DeviceCodeResponse>(R"("x")"),
              "!invalid type: string \"x\", expected struct DeviceCodeResponse at line 1 column 3");
    EXPECT_EQ(write_account_reply(std::optional<LabListsPage>{}), "null");
    EXPECT_EQ(write_json_value_reply(nlohmann::json::parse(R"({"b":1,"a":[true,"x"]})")), R"({"a":[true,"x"],"b":1})");
}

// A figure that cannot be used becomes an empty optional and not an error, so one odd value need
// not cost the whole page. Strings are trimmed first, including Unicode spaces.
TEST(AccountRecords, LenientFiguresAndWholeNumbersNeverFail) {
    using nlohmann::json;
    struct F {
        json in;
        std::optional<double> out;
    };
    for (const F& c : std::vector<F>{{5, 5.0},           {-2, -2.0},          {"12.5", 12.5},   {" 3 ", 3.0},
                                     {"1e3", 1000.0},    {"-.5", -0.5},       {"+7.", 7.0},     {"\u00a04\u2003", 4.0},
                                     {"1e400", HUGE_VAL}, {"-1e-400", -0.0},   {"INF", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
                                     {"n/a", {}},        {"", {}},            {"1e", {}},       {"1.2.3", {}},
                                     {"12a", {}},        {"0x10", {}},        {"+-1", {}},      {".", {}},
                                     {true, {}},         {json::array(), {}}, {json::object(), {}}, {nullptr, {}}}) {
        EXPECT_EQ(lenient_opt_f64(c.in), c.out) << c.in;
    }
    // NaN is kept out of the table because it is unequal to itself and the comparison there would
    // fail.
    auto n = lenient_opt_f64("NaN");
    ASSERT_TRUE(n);
    EXPECT_TRUE(std::isnan(*n));

    struct I {
        json in;
        std::optional<std::int64_t> out;
    };
    // Whole numbers are held to stricter rules than figures. A JSON 12.0 is refused although its
    // value is whole, and so is the string "1e3", which lenient_opt_f64 takes as 1000. One leading
    // sign is allowed. The limits of int64 are accepted, and one above the maximum gives an empty
    // optional, both as a number and as a string.
    for (const I& c : std::vector<I>{{12, 12},
                                     {"12", 12},
                                     {" +12 ", 12},
                                     {"-9223372036854775808", INT64_MIN},
                                     {9223372036854775807LL, INT64_MAX},
                                     {9223372036854775808ULL, {}},
                                     {"9223372036854775808", {}},
                                     {12.0, {}},
                                     {"12a", {}},
                                     {"", {}},
                                     {"-", {}},
                                     {"1e3", {}},
                                     {"++1", {}},
                                     {"+-12", {}},
                                     {"-+12", {}},
                                     {"+", {}},
                                     {"-12", -12},
                                     {false, {}},
                                     {nullptr, {}}}) {
        EXPECT_EQ(lenient_opt_i64(c.in), c.out) << c.in;
    }
}

TEST(AccountRecords, FavoriteAndLibraryPagesReadDefaultsAndFailWhole) {
    EXPECT_EQ(round_trip<FavoritesPage>("{}"), R"({"data":[],"meta":null})");
    EXPECT_EQ(round_trip<LibraryPage>("{}"), R"({"data":[],"meta":null})");
    // The lenient fields take what they can: "12.5" becomes 12.5 and " +12 " becomes 12, while []
    // and the number 12.0 end up as null. "NaN" is read as a NaN but is written as null, since
    // JSON cannot hold it. An absent `optimization_period_days` is 0 and not null.
    EXPECT_EQ(round_trip<FavoritesPage>(
                  R"({"data":[{"favorite_id":7,"symbol":"BTCUSDT","snapshotted_net_profit":"12.5",)"
                  R"("current_net_profit":"NaN","current_win_rate_pct":[],"snapshotted_win_rate_pct":5,)"
                  R"("lab_list_id":" +12 "},{"favorite_id":8,"symbol":"E","lab_list_id":12.0}]})"),
              R"({"data":[{"favorite_id":7,"symbol":"BTCUSDT","strategy_id":null,"candle_type":null,)"
              R"("timeframe":null,"optimization_period_days":0,"params":null,"params_hash":null,)"
              R"("snapshotted_net_profit":12.5,"snapshotted_win_rate_pct":5.0,)"
              R"("snapshotted_max_drawdown_pct":null,"current_net_profit":null,"current_win_rate_pct":null,)"
              R"("current_max_drawdown_pct":null,"favorited_at":null,"lab_list_id":12},)"
              R"({"favorite_id":8,"symbol":"E","strategy_id":null,"candle_type":null,)"
              R"("timeframe":null,"optimization_period_days":0,"params":null,"params_hash":null,)"
              R"("snapshotted_net_profit":null,"snapshotted_win_rate_pct":null,)"
              R"("snapshotted_max_drawdown_pct":null,"current_net_profit":null,"current_win_rate_pct":null,)"
              R"("current_max_drawdown_pct":null,"favorited_at":null,"lab_list_id":null}],"meta":null})");
    // The " 3 " is trimmed to 3.0 and "x" gives null. Absent counts and flags fall back to 0 and
    // false, so the reply has a number and a boolean there.
    EXPECT_EQ(round_trip<LibraryPage>(R"({"data":[{"favorite_id":1,"symbol":"S","return_pct":" 3 ","net_profit":"x"}],)"
                                      R"("meta":{"last_page":2}})"),
              R"({"data":[{"favorite_id":1,"symbol":"S","timeframe":null,"optimization_period_days":0,"params":null,)"
              R"("saved_count":0,"net_profit":null,"profit_per_month":null,"return_pct":3.0,)"
              R"("return_pct_per_month":null,"win_rate_pct":null,"max_drawdown_pct":null,"is_mine":false}],)"
              R"("meta":{"last_page":2}})");

    // One faulty element fails its whole page; so does a value of the wrong type in a strict field.
    for (const char* bad : {R"({"data":[{"favorite_id":1,"symbol":"S"},{"favorite_id":2}]})",
                            R"({"data":[{"favorite_id":1.5,"symbol":"S"}]})", R"({"data":[{"favorite_id":"7","symbol":"S"}]})",
                            R"({"data":[{"favorite_id":1,"symbol":"S","timeframe":5}]})",
                            R"({"data":[{"favorite_id":1,"symbol":"S","optimization_period_days":null}]})",
                            R"({"data":{}})", R"({"data":[],"data":[]})", R"({"data":[]} x)"}) {
        // rfind with start 0 looks at the first character alone, so any failure text passes.
        // Strictness shows in the samples: an id given as "7" fails, a null
        // `optimization_period_days` fails although leaving it out reads as 0, and text after the
        // closing brace fails a page that is otherwise complete.
        EXPECT_EQ(round_trip<FavoritesPage>(bad).rfind('!', 0), 0u) << bad;
        EXPECT_EQ(round_trip<LibraryPage>(bad).rfind('!', 0), 0u) << bad;
    }
}

TEST(AccountRecords, SmallReplies) {
    struct Case {
        std::string got, want;
    };
    // Cutting a result to one character keeps just the failure mark where the wording is not
    // pinned. `candle_range` may be left out but not be null, and inside it `interval` is strict
    // while `start_ms` and `end_ms` are lenient: " 10 " gives 10, and 1e3 is a floating-point
    // number and gives null. `lab_list_id` as "5" fails in FavoriteListSet, although FavoritesPage
    // accepts a string there. A missing field is reported at the closing brace, for example column
    // 15 of `{"report_id":4}`.
    for (const Case& c : std::vector<Case>{
             {round_trip<FavoriteReport>(R"({"favorite_id":3})"),
              R"({"favorite_id":3,"candle_range":{"interval":null,"start_ms":null,"end_ms":null},"report":null})"},
             {round_trip<FavoriteReport>(
                  R"({"favorite_id":3,"candle_range":{"interval":"5m","start_ms":" 10 ","end_ms":1e3},"report":[1]})"),
              R"({"favorite_id":3,"candle_range":{"interval":"5m","start_ms":10,"end_ms":null},"report":[1]})"},
             {round_trip<FavoriteReport>(R"({"favorite_id":3,"candle_range":null})").substr(0, 1), "!"},
             {round_trip<FavoriteReport>(R"({"favorite_id":3,"candle_range":{"interval":5}})").substr(0, 1), "!"},
             {round_trip<SaveResult>(R"({"favorite_id":4})"), R"({"favorite_id":4,"report_id":null})"},
             {round_trip<SaveResult>(R"({"report_id":4})"), "!missing field `favorite_id` at line 1 column 15"},
             {round_trip<LookupResult>(R"({"favorite_id":null})"), "!missing field `params_hash` at line 1 column 20"},
             {round_trip<FavoriteListSet>(R"({"favorite_id":42})"), R"({"favorite_id":42,"lab_list_id":null})"},
             {round_trip<FavoriteListSet>(R"({"favorite_id":42,"lab_list_id":"5"})").substr(0, 1), "!"},
             {round_trip<AddToLibrary>(R"({"favorite_id":9})"), R"({"added":false,"favorite_id":9})"},
             {round_trip<AddToLibrary>(R"({"added":true})"), "!missing field `favorite_id` at line 1 column 14"},
         }) {
        EXPECT_EQ(c.got, c.want);
    }
}

}  // namespace
}  // namespace zorvan::records
