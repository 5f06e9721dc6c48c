/*
 * Checks how the daemon's info reply is turned into an InfoResponse, in one direction only: text
 * goes in, and either the record or an error with its line and column comes out. The first three
 * fields are required and the other four have defaults, which is what lets short replies from
 * older daemons through. Objects and arrays are both accepted, with array positions following the
 * field order that the key matcher also uses.
 */
#include <gtest/gtest.h>

#include "records/daemon/daemon_info.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::fixture;

TEST(InfoReply, FullReplyWithConnections) {
    auto read = read_info_response(fixture("info.json"));
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->service, "zivuzav");
    EXPECT_EQ(read->version, "2.4.0");
    EXPECT_EQ(read->protocol_version, 57u);
    EXPECT_EQ(read->quote_asset, "USDT");
    EXPECT_EQ(read->exchange, ExchangeId::Bybit);
    EXPECT_EQ(read->disk_free_bytes, 48318382080u);
    // Must stop the test on a wrong count, since the lines below index both connections.
    ASSERT_EQ(read->connections.size(), 2u);
    EXPECT_EQ(read->connections[0].label, "Основной");
    EXPECT_EQ(read->connections[1].exchange, ExchangeId::Hyperliquid);
    EXPECT_FALSE(read->connections[1].label.has_value());
    EXPECT_EQ(read->connections[1].quote_asset, "USDC");
}

TEST(InfoReply, OlderDaemonsSendOnlyTheFirstThree) {
    // The defaults a three-field reply must produce, among them Bybit as the exchange, no disk
    // figure and no connections.
    const InfoResponse bare{"s", "v", 57, "", ExchangeId::Bybit, std::nullopt, {}};
    // Four spellings of the same record. The third gives the exchange as an object with one key
    // and a null value, which equals the plain word. In the last, `Exchange` differs in case from
    // the known key, so it is skipped and its 5 is never checked as an exchange.
    for (
        std::string_view body :
        {R"({"service":"s","version":"v","protocol_version":57})", R"(["s","v",57])",
         R"(["s","v",57,"",{"bybit":null},null,[]])",
         R"({"service":"s","version":"v","protocol_version":57,"disk_free_bytes":null,"Exchange":5})"}) {
        auto read = read_info_response(body);
        ASSERT_TRUE(read.ok()) << body << ": " << read.error().text();
        EXPECT_EQ(*read, bare) << body;
    }
    // The reader takes any protocol number; the commands judge it.
    auto newer = read_info_response(
        R"({"service":"s","version":"v","protocol_version":58,"exchange":"hyperliquid"})");
    ASSERT_TRUE(newer.ok());
    EXPECT_EQ(newer->protocol_version, 58u);
    EXPECT_EQ(newer->exchange, ExchangeId::Hyperliquid);
}

// Positions are part of the contract here. An absent key is reported at the closing brace, so the
// 37-character body without `service` gives column 37; a repeated `version` is reported at the end
// of the second key, column 60, before its value is read.
TEST(InfoReply, Failures) {
    struct Case {
        std::string_view body;
        std::string_view error;
    };
    // A default covers absence, not null: quote_asset and exchange both refuse null, while
    // disk_free_bytes accepts it. 4294967296 is 2^32, one above the u32 range, and 57.0 is refused
    // although it is whole. Unlike the protocol number, an exchange word outside the two known
    // ones fails the entire reply, also inside a connection.
    for (
        const Case& c : std::initializer_list<Case>{
            {R"(["s","v"])",
             "invalid length 2, expected struct InfoResponse with 7 elements at line 1 column 9"},
            {R"({})", "missing field `service` at line 1 column 2"},
            {R"({"version":"v","protocol_version":57})",
             "missing field `service` at line 1 column 37"},
            {R"({"service":"s","protocol_version":57})",
             "missing field `version` at line 1 column 37"},
            {R"({"service":"s","version":"v"})",
             "missing field `protocol_version` at line 1 column 29"},
            {R"({"service":"s","version":"v","protocol_version":57,"quote_asset":null})",
             "invalid type: null, expected a string at line 1 column 69"},
            {R"({"service":"s","version":"v","protocol_version":57.0})",
             "invalid type: floating point `57.0`, expected u32 at line 1 column 52"},
            {R"({"service":"s","version":"v","protocol_version":4294967296})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 58"},
            {R"({"service":"s","version":"v","protocol_version":-1})",
             "invalid value: integer `-1`, expected u32 at line 1 column 50"},
            {R"({"service":"s","version":"v","protocol_version":57,"exchange":"Bybit"})",
             "unknown variant `Bybit`, expected `bybit` or `hyperliquid` at line 1 column 69"},
            {R"({"service":"s","version":"v","protocol_version":57,"exchange":null})",
             "expected value at line 1 column 63"},
            {R"({"service":"s","version":"v","protocol_version":57,"version":"w"})",
             "duplicate field `version` at line 1 column 60"},
            {R"({"service":"s","version":"v","protocol_version":57,"disk_free_bytes":-1})",
             "invalid value: integer `-1`, expected u64 at line 1 column 71"},
            {R"({"service":"s","version":"v","protocol_version":57,"connections":[{"id":1,"exchange":"okx","mode":"m","primary":true,"quote_asset":"USDT"}]})",
             "unknown variant `okx`, expected `bybit` or `hyperliquid` at line 1 column 90"},
            {R"(["s","v",57,"USDT","bybit",null,[],1])", "trailing characters at line 1 column 36"},
            {R"("s")",
             "invalid type: string \"s\", expected struct InfoResponse at line 1 column 3"},
            {R"(null)", "invalid type: null, expected struct InfoResponse at line 1 column 4"},
        }) {
        auto read = read_info_response(c.body);
        ASSERT_FALSE(read.ok()) << c.body;
        EXPECT_EQ(read.error().text(), c.error) << c.body;
    }
}

TEST(InfoReply, KeyMatcher) {
    EXPECT_EQ(info_response_field_id("service"), 0u);
    // connections is the last of seven fields, so its id is 6 and 7 stands for any unknown key.
    EXPECT_EQ(info_response_field_id("connections"), 6u);
    EXPECT_EQ(info_response_field_id("Service"), 7u);
}

}  // namespace
}  // namespace zorvan::records
