// Exchange keys, account balance and exchange connections.
#include <gtest/gtest.h>

#include "records/daemon/balance.h"
#include "records/daemon/connections.h"
#include "records/daemon/exchange_keys.h"
#include "records/tests/status_a_support.h"

namespace zorvan::records {
namespace {

using namespace status_a_test;

// Pins the JSON forms of three daemon replies: the key status, the account balance and the list of
// exchange connections. Records are read from an object or a positional array, then written back
// and compared as whole text, so key order, number form and the choice between null and an omitted
// key all count. Refused bodies are compared by exact error text, with line and column for the key
// status and without them for the other two.
TEST(StatusAExchangeKeys, AllPresentAllAbsentAndReplyForm) {
    // The exchange arrives as a map with one null member and leaves as a plain string. The uid key
    // belongs to no field, so it is skipped and is missing from the written text.
    auto full = exchange_keys_status_from_reader(R"({
      "configured": true, "restarting": true, "api_key_masked": "Ab3d…9xZ",
      "agent_valid_until_ms": -5, "agent_rejected": true, "key_rejected_reason": "ip",
      "key_ip_bound": false, "key_replace": true, "margin_isolated": true, "keys_unreadable": true,
      "mode": "mainnet", "exchange": {"hyperliquid": null}, "uid": 77})");
    // googletest evaluates the streamed operand only when the assertion fails, so error() is not
    // called on a good result. ASSERT also leaves the test before the dereference that follows.
    ASSERT_TRUE(full.ok()) << full.error().text();
    EXPECT_EQ(write_exchange_keys_status(*full),
              R"({"configured":true,"restarting":true,"api_key_masked":"Ab3d…9xZ",)"
              R"("agent_valid_until_ms":-5,"agent_rejected":true,"key_rejected_reason":"ip",)"
              R"("key_ip_bound":false,"key_replace":true,"margin_isolated":true,)"
              R"("keys_unreadable":true,"mode":"mainnet","exchange":"hyperliquid"})");
    // An explicit null and an absent key end up alike for key_ip_bound: both write null, which
    // stays distinct from false. Absent plain flags become false instead.
    auto bare = exchange_keys_status_from_reader(R"({"configured": false, "key_ip_bound": null})");
    ASSERT_TRUE(bare.ok()) << bare.error().text();
    EXPECT_EQ(write_exchange_keys_status(*bare),
              R"({"configured":false,"restarting":false,"api_key_masked":null,)"
              R"("agent_valid_until_ms":null,"agent_rejected":false,"key_rejected_reason":null,)"
              R"("key_ip_bound":null,"key_replace":false,"margin_isolated":false,)"
              R"("keys_unreadable":false,"mode":null,"exchange":null})");
    // Eleven elements fill positions 0 to 10, ending with the mode "demo". Position 11, the
    // exchange, may be cut off and reads as empty.
    auto eleven = exchange_keys_status_from_reader(
        R"([true,false,null,null,false,null,null,false,false,false,"demo"])");
    ASSERT_TRUE(eleven.ok()) << eleven.error().text();
    EXPECT_FALSE(eleven->exchange.has_value());
    EXPECT_EQ(exchange_keys_status_field_id("exchange"), 11u);
}

TEST(StatusAExchangeKeys, Failures) {
    // In the array form the reported length is the position that could not be filled, not the
    // number of elements sent. Three elements fill positions 0 to 2, positions 3 to 9 take
    // defaults, and mode at position 10 has none, hence "invalid length 10". With two elements the
    // reader already stops at api_key_masked, position 2, although the object form lets that key
    // be absent.
    const char* cases[][2] = {
        {"{}", "missing field `configured` at line 1 column 2"},
        {R"({"configured":false,"restarting":null})",
         "invalid type: null, expected a boolean at line 1 column 37"},
        {R"({"configured":false,"exchange":"Bybit"})",
         "unknown variant `Bybit`, expected `bybit` or `hyperliquid` at line 1 column 38"},
        {R"({"configured":false,"agent_valid_until_ms":1e3})",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 46"},
        {"[true,false]",
         "invalid length 2, expected struct ExchangeKeysStatus with 12 elements at line 1 column 12"},
        {"[true,false,null]",
         "invalid length 10, expected struct ExchangeKeysStatus with 12 elements at line 1 column 17"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure<ExchangeKeysStatus>(c[0]), c[1]) << c[0];
    }
}

TEST(StatusABalance, PresenceAndReplyForm) {
    auto full = account_balance_from_reader(
        R"({"configured":true,"mode":"demo","equity":1520.5,"available":980,"wallet":1500,)"
        R"("error":"rate limited","refusal":{"code":"exchange_rate_limit","params":{"retry_ms":500},)"
        R"("message":"биржа ограничила запросы"}})");
    ASSERT_TRUE(full.ok()) << full.error().text();
    // Whole amounts come back with a fraction, 980 as 980.0, because they are floating-point
    // fields. The refusal's params keep their own JSON form, so retry_ms stays 500.
    EXPECT_EQ(write_account_balance(*full),
              R"({"configured":true,"mode":"demo","equity":1520.5,"available":980.0,)"
              R"("wallet":1500.0,"error":"rate limited","refusal":{"code":"exchange_rate_limit",)"
              R"("params":{"retry_ms":500},"message":"биржа ограничила запросы"}})");
    auto bare = account_balance_from_reader(R"({"configured":false})");
    ASSERT_TRUE(bare.ok());
    // An absent refusal is left out, while the other absent optionals are written as null.
    EXPECT_EQ(write_account_balance(*bare),
              R"({"configured":false,"mode":null,"equity":null,"available":null,"wallet":null,)"
              R"("error":null})");
    // Five elements reach wallet at position 4; error and refusal may be cut off.
    EXPECT_TRUE(account_balance_from_reader("[true,null,null,null,null]").ok());
    EXPECT_EQ(message<AccountBalance>("[true]"),
              "invalid length 1, expected struct AccountBalance with 7 elements");
    // A refusal that is no error body fails the balance, amounts and all.
    EXPECT_EQ(message<AccountBalance>(R"({"configured":true,"equity":5,"refusal":{"code":"x"}})"),
              "missing field `message`");
    EXPECT_EQ(message<AccountBalance>(R"({"configured":true,"refusal":"x"})"),
              "invalid type: string \"x\", expected struct ErrorBody");
    EXPECT_EQ(account_balance_field_id("refusal"), 6u);
}

TEST(StatusAConnections, RealisticReplyAndItsReplyForm) {
    // The elements mix forms on purpose: a null label, a missing account, an exchange given as a
    // map, an unknown key with nested content, and a positional array. Empty account and label are
    // omitted on writing, and the spaces around the label text survive.
    auto r = connections_response_from_reader(R"({"connections": [
      {"id": 0, "exchange": "bybit", "mode": "mainnet", "account": "50211873", "label": null,
       "primary": true, "quote_asset": "USDT"},
      {"id": 3, "exchange": {"hyperliquid": null}, "mode": "testnet", "label": "  тест ",
       "primary": false, "quote_asset": "USDC", "extra": [1, {"a": null}]},
      [4, "bybit", "demo", null, null, false, "USDT"]
    ]})");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(write_connections_response(*r),
              R"({"connections":[{"id":0,"exchange":"bybit","mode":"mainnet","account":"50211873",)"
              R"("primary":true,"quote_asset":"USDT"},{"id":3,"exchange":"hyperliquid",)"
              R"("mode":"testnet","label":"  тест ","primary":false,"quote_asset":"USDC"},)"
              R"({"id":4,"exchange":"bybit","mode":"demo","primary":false,"quote_asset":"USDT"}]})");
    EXPECT_EQ(connection_view_field_id("quote_asset"), 6u);
}

TEST(StatusAConnections, Failures) {
    // A bad value is reported as soon as it is met, so the unknown exchange wins over the missing
    // mode and primary. A null label still counts as the first occurrence, which makes the second
    // one a duplicate.
    const char* cases[][2] = {
        {R"({"id":1,"exchange":"Bybit"})", "unknown variant `Bybit`, expected `bybit` or `hyperliquid`"},
        {R"({"id":1,"exchange":{"okx":null}})", "unknown variant `okx`, expected `bybit` or `hyperliquid`"},
        {R"({"id":1,"exchange":{"bybit":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"id":1,"exchange":null})", "expected value"},
        {R"({"id":1,"exchange":"bybit","mode":"m","quote_asset":"U"})", "missing field `primary`"},
        {R"({"id":1,"exchange":"bybit","mode":"m","primary":null})",
         "invalid type: null, expected a boolean"},
        {R"({"id":1,"exchange":"bybit","mode":"m","primary":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"id":1,"label":null,"label":"x"})", "duplicate field `label`"},
        {R"({"id":1,"account":5})", "invalid type: integer `5`, expected a string"},
        {R"([1,"bybit","demo"])", "invalid length 5, expected struct ConnectionView with 7 elements"},
        {R"([1,"bybit","demo",null,null])",
         "invalid length 5, expected struct ConnectionView with 7 elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message<ConnectionsResponse>(std::string(R"({"connections":[)") + c[0] + "]}"),
                  c[1])
            << c[0];
    }
    // The key itself is required, but an empty list under it is a valid reply.
    EXPECT_EQ(message<ConnectionsResponse>("{}"), "missing field `connections`");
    auto empty = connections_response_from_reader(R"({"connections":[]})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->connections.empty());
}

}  // namespace
}  // namespace zorvan::records
