// Reply records of the sign-in, server and account commands: exact reply texts, null versus a
// left-out member.
#include <gtest/gtest.h>

#include "records/views/account.h"
#include "records/views/replies.h"

namespace zorvan::records {
namespace {

TEST(ViewRecords, CommandReplies) {
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::Pending{}}), R"({"outcome":"pending"})");
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::SlowDown{}}), R"({"outcome":"slow_down"})");
    EXPECT_EQ(write_login_poll_outcome({LoginPollOutcome::Failed{{"cabinet_oauth", {}, "сайт вернул ошибку: x"}}}),
              R"({"outcome":"failed","error":{"code":"cabinet_oauth","message":"сайт вернул ошибку: x"}})");
    EXPECT_EQ(write_update_check(std::nullopt), "null");
    EXPECT_EQ(write_update_check(UpdateInfo{"1.2.0", "n", std::nullopt}),
              R"({"version":"1.2.0","notes":"n","download_url":null})");
    EXPECT_EQ(write_system_report({std::nullopt, 42}), R"({"info":null,"rtt_ms":42})");
    EXPECT_EQ(write_session_status({true, false, std::nullopt, "ru"}),
              R"({"logged_in":true,"vps_connected":false,"vps_host":null,"locale":"ru"})");
    EXPECT_EQ(write_install_progress({"upload"}), R"({"step":"upload"})");
    DaemonSyncReport sync{"0.9.1", true, 3, 3, "USDT", "bybit", std::nullopt, {}};
    EXPECT_EQ(write_daemon_sync_report(sync),
              R"({"version":"0.9.1","protocol_ok":true,"daemon_protocol":3,"client_protocol":3,)"
              R"("quote_asset":"USDT","exchange":"bybit","disk_free_bytes":null,"connections":[]})");
}

// Each reply body read from the service's text and written back as the command's reply.
template <class T>
std::string round_trip(std::string_view body) {
    auto r = account_reply_from_text<T>(body);
    return r ? write_account_reply(*r) : "!" + r.error().text();
}

TEST(ViewRecords, AccountRepliesPassJsonValuesThroughInKeyOrder) {
    EXPECT_EQ(round_trip<LookupResult>(R"({"params_hash":"h","x":1})"), R"({"favorite_id":null,"params_hash":"h"})");
    EXPECT_EQ(round_trip<LabListsPage>(R"({"data":[],"total":0,"unlisted":3,"max":20})"),
              R"({"data":[],"total":0,"unlisted":3,"max":20})");
    EXPECT_EQ(round_trip<FavoritesPage>(
                  R"({"meta":{"z":1,"a":{"d":2,"c":1.5}},"data":[{"favorite_id":5,"symbol":"BTCUSDT",)"
                  R"("optimization_period_days":30,"params":{"b":1,"a":2},"Symbol":"x"}]})"),
              R"({"data":[{"favorite_id":5,"symbol":"BTCUSDT","strategy_id":null,"candle_type":null,)"
              R"("timeframe":null,"optimization_period_days":30,"params":{"a":2,"b":1},"params_hash":null,)"
              R"("snapshotted_net_profit":null,"snapshotted_win_rate_pct":null,)"
              R"("snapshotted_max_drawdown_pct":null,"current_net_profit":null,"current_win_rate_pct":null,)"
              R"("current_max_drawdown_pct":null,"favorited_at":null,"lab_list_id":null}],)"
              R"("meta":{"a":{"c":1.5,"d":2},"z":1}})");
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
    EXPECT_EQ(round_trip<DeviceCodeResponse>(R"("x")"),
              "!invalid type: string \"x\", expected struct DeviceCodeResponse at line 1 column 3");
    EXPECT_EQ(write_account_reply(std::optional<LabListsPage>{}), "null");
    EXPECT_EQ(write_json_value_reply(nlohmann::json::parse(R"({"b":1,"a":[true,"x"]})")), R"({"a":[true,"x"],"b":1})");
}

}  // namespace
}  // namespace zorvan::records
