/*
 * Checks how the system status reply is read from JSON and written back, including what becomes of
 * figures that are not sent. Bodies pass through reply_form, which returns the rewritten JSON or
 * the failure text, and the fixture is also read directly so that single members can be compared.
 * The cases pin down three treatments of missing data: optional figures are written as null,
 * market_connected falls back to false, and an empty list of connections is left out.
 */
#include <gtest/gtest.h>

#include "records/daemon/system_status.h"
#include "records/tests/status_b_support.h"

namespace zorvan::records {
namespace {

using test::expect_reply_forms;
using test::fixture;
using test::reply_form;

TEST(SystemInfoReply, FullReplyIsWrittenBackInDeclaredOrder) {
    // Every figure present, one connection without a ping and with a key the client does not know.
    EXPECT_EQ(reply_form<SystemInfo>(fixture("system.json")), fixture("system.reply.json"));

    // Reads the body again to look at the record itself, since the text comparison does not show
    // how the members are held.
    auto read = read_system_info(fixture("system.json"));
    ASSERT_TRUE(read.ok());
    // The average is optional, and an empty optional is unequal to any value, so this one check
    // covers both presence and the three numbers.
    EXPECT_EQ(read->load_avg, (LoadAvg{0.42, 0.35, 1.0}));
    // Guards the index 1 used on the next line.
    ASSERT_EQ(read->connections.size(), 2u);
    // Comparing the whole link shows that a ping that was not sent stays empty instead of turning
    // into 0, and that the unknown key leaves no trace.
    EXPECT_EQ(read->connections[1], (ConnectionLink{3, false, std::nullopt}));
}

// An empty object and an empty array give the same reply, because no member of the record is
// required. A link differs: [5] is enough, with the other two members defaulted, but [] fails
// since id has no default. The full array form has 14 elements, with the connections last, and a
// 15th is refused.
TEST(SystemInfoReply, AbsentFiguresAndLoadAveragesAndLinks) {
    // load_avg is null or exactly three numbers. Two fail at the closing bracket, column 17, while
    // a fourth is reported where it starts, column 20. null is accepted for the optional figures
    // but not for market_connected or connections. A repeated boot_ms is refused even though both
    // values are null, so having seen a key is tracked apart from its value. The id of a link may
    // be negative, whereas cpu_cores may not.
    expect_reply_forms<SystemInfo>({
        {R"({})",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"([])",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"( { "uptime": {"a": [1, {"b": null}]} } 
)",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"({"load_avg":[1,2,3]})",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":[1.0,2.0,3.0],"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"({"load_avg":null})",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"({"load_avg":[1,2]})",
         "invalid length 2, expected an array of length 3 at line 1 column 17"},
        {R"({"load_avg":[]})",
         "invalid length 0, expected an array of length 3 at line 1 column 14"},
        {R"({"load_avg":[1,2,3,4]})", "trailing characters at line 1 column 20"},
        {R"({"load_avg":[1,2,3,]})", "trailing comma at line 1 column 20"},
        {R"({"load_avg":"x"})",
         "invalid type: string \"x\", expected an array of length 3 at line 1 column 15"},
        {R"({"cpu_cores":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 15"},
        {R"({"exchange_ping_ms":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        {R"({"db_bytes":1.5})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 15"},
        {R"({"market_connected":null})",
         "invalid type: null, expected a boolean at line 1 column 24"},
        {R"({"boot_ms":null,"boot_ms":null})", "duplicate field `boot_ms` at line 1 column 25"},
        {R"({"connections":[[5]]})",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null,"connections":[{"id":5,"market_connected":false,"exchange_ping_ms":null}]})"},
        {R"({"connections":[{"id":-2,"x":[1]}]})", R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null,"connections":[{"id":-2,"market_connected":false,"exchange_ping_ms":null}]})"},
        {R"({"connections":[]})",
         R"({"disk_total_bytes":null,"disk_free_bytes":null,"db_bytes":null,"backtest_bytes":null,"logs_bytes":null,"mem_total_bytes":null,"mem_available_bytes":null,"cpu_cores":null,"load_avg":null,"boot_ms":null,"daemon_started_ms":null,"market_connected":false,"exchange_ping_ms":null})"},
        {R"({"connections":[{"market_connected":true}]})",
         "missing field `id` at line 1 column 41"},
        {R"({"connections":[[]]})",
         "invalid length 0, expected struct ConnectionLink with 3 elements at line 1 column 18"},
        {R"({"connections":[[1,true,2,3]]})", "trailing characters at line 1 column 27"},
        {R"({"connections":null})", "invalid type: null, expected a sequence at line 1 column 19"},
        {R"([1,2,3,4,5,6,7,8,[1,2,3],10,11,true,13,[],15])",
         "trailing characters at line 1 column 43"},
        {R"([1,2,3,4,5,6,7,8,[1,2,3],10,11,true,13,[]])",
         R"({"disk_total_bytes":1,"disk_free_bytes":2,"db_bytes":3,"backtest_bytes":4,"logs_bytes":5,"mem_total_bytes":6,"mem_available_bytes":7,"cpu_cores":8,"load_avg":[1.0,2.0,3.0],"boot_ms":10,"daemon_started_ms":11,"market_connected":true,"exchange_ping_ms":13})"},
        {R"("x")", "invalid type: string \"x\", expected struct SystemInfo at line 1 column 3"},
    });
}

}  // namespace
}  // namespace zorvan::records
