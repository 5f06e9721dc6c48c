/*
 * Checks the JSON frames of the live channel in both directions by comparing exact text. Server
 * frames go through round_trip, which reads a frame and writes the event back for the page, so one
 * string comparison covers the reader, the event name and the payload writer. A second table holds
 * frames that must be refused whole, and a further test looks at the error reasons that round_trip
 * drops. The last two tests cover the writers alone: the watch_chart command and the live status
 * payload. The tests share only the candle text and keep no state between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/daemon/ws_messages.h"

namespace zorvan::records {
namespace {

// The frame read, then written back as the page receives it; a failure as "ERR".
std::string round_trip(std::string_view frame) {
    // The error text is dropped here, so a refused frame shows only that it failed;
    // ReasonsNameTheProblem calls the reader directly for that.
    auto event = read_server_event(frame);
    if (!event) return "ERR";
    return std::string(live_event_name(*event)) + " " + ws_event_payload(*event);
}

// The volume is the integer 10 on purpose: the page text expects 10.0, which shows that candle
// figures are stored as floating point.
constexpr std::string_view candle = R"({"start_ts_ms":60000,"open":1.5,"high":1.6,"low":1.4,"close":1.55,"volume":10,"turnover":15.5})";

// The expected text fixes member order, number form and which empty members are written, so a
// changed field order fails here even if the JSON means the same.
TEST(WsServerEvent, EventsReachThePageTagFirstInDeclaredOrder) {
    struct Case {
        std::string frame;
        std::string page;
    };
    // A std::string is needed because a string literal can't be joined to a string_view with +.
    const std::string k = std::string(candle);
    // Absent values differ by event: a null stage_code is left out of the job, while a ticker
    // price without a value is written as null. In stage_params the keys come out sorted at each
    // level and the later duplicate wins, so b is 3 and not 1. The list form gives members by
    // position after the tag, and the job's last two may be missing. An interval may also be an
    // object with one null member.
    const Case cases[] = {
        {R"({"type":"kline","symbol":"BTCUSDT","interval":"15","candle":)" + k + R"(,"confirm":false})",
         R"(live://kline {"type":"kline","symbol":"BTCUSDT","interval":"15","candle":{"start_ts_ms":60000,"open":1.5,"high":1.6,"low":1.4,"close":1.55,"volume":10.0,"turnover":15.5},"confirm":false})"},
        // "type" last, unknown members skipped in the event and the candle, the candle as a list
        {R"({"symbol":"E","x":[1],"interval":"D","confirm":true,"candle":[-5,1,2,3,4,5,6],"type":"kline"})",
         R"(live://kline {"type":"kline","symbol":"E","interval":"D","candle":{"start_ts_ms":-5,"open":1.0,"high":2.0,"low":3.0,"close":4.0,"volume":5.0,"turnover":6.0},"confirm":true})"},
        {R"({"type":"job","id":7,"status":"running","progress":42,"stage":"s"})",
         R"(live://job {"type":"job","id":7,"status":"running","progress":42.0,"stage":"s"})"},
        {R"({"type":"job","id":7,"status":"done","progress":1,"stage":"s","stage_code":null,"stage_params":null})",
         R"(live://job {"type":"job","id":7,"status":"done","progress":1.0,"stage":"s"})"},
        {R"({"type":"job","id":1,"status":"q","progress":0.5,"stage":"s","stage_code":"c","stage_params":{"b":1,"a":{"z":2,"y":[1.5]},"b":3}})",
         R"(live://job {"type":"job","id":1,"status":"q","progress":0.5,"stage":"s","stage_code":"c","stage_params":{"a":{"y":[1.5],"z":2},"b":3}})"},
        {R"(["job",3,"q",1,"s"])", R"(live://job {"type":"job","id":3,"status":"q","progress":1.0,"stage":"s"})"},
        {R"({"type":"ticker","symbol":"BTCUSDT","last_price":97050})",
         R"(live://ticker {"type":"ticker","symbol":"BTCUSDT","last_price":97050.0,"price_24h_pcnt":null})"},
        {R"({"type":"ticker","symbol":"B","last_price":null,"price_24h_pcnt":0.0123})",
         R"(live://ticker {"type":"ticker","symbol":"B","last_price":null,"price_24h_pcnt":0.0123})"},
        {R"({"type":"market","connected":true})", R"(live://market {"type":"market","connected":true})"},
        {"{\"type\":\"backfilled\",\"symbol\":\"BTCUSDT\",\"interval\":\"D\"} \r\n\t",
         R"(live://backfilled {"type":"backfilled","symbol":"BTCUSDT","interval":"D"})"},
        {R"({"type":"backfilled","symbol":"B","interval":{"240":null}})",
         R"(live://backfilled {"type":"backfilled","symbol":"B","interval":"240"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip(c.frame), c.page) << c.frame;
}

// Each frame is close to a valid one, so the row shows which single deviation is refused.
TEST(WsServerEvent, ABadMemberDropsTheWholeEvent) {
    const std::string k = std::string(candle);
    // An id of 7.0 is refused although it is whole, and 9223372036854775808 is one above the
    // largest signed 64-bit value. A job list holds the tag and six members, so an eighth element
    // is too many, while four elements lack the stage. The last row nests 128 arrays and must also
    // end in an ordinary error.
    const std::string refused[] = {
        R"({"type":"market","type":"market","connected":true})",  // the tag twice, same value
        R"({"type":"Market","connected":true})",
        R"({"type":"quote","connected":true})",
        R"({"type":5,"connected":true})",
        R"({"connected":true})",
        R"([])",
        R"("market")",
        R"({"type":"market","connected":true}x)",
        R"({"type":"market","connected":null})",
        R"({"type":"market","connected":1})",
        R"({"type":"job","id":7.0,"status":"q","progress":1,"stage":"s"})",
        R"({"type":"job","id":"7","status":"q","progress":1,"stage":"s"})",
        R"({"type":"job","id":7,"status":"q","progress":1})",
        R"({"type":"job","id":7,"status":"q","progress":1,"stage":"s","stage_params":[1]})",
        R"({"type":"job","id":7,"status":"q","progress":1,"stage":"s","stage_params":"a"})",
        R"({"type":"job","id":7,"id":8,"status":"q","progress":1,"stage":"s"})",
        R"(["job",3,"q",1,"s",null,null,1])",
        R"(["job",3,"q",1])",
        R"({"type":"ticker","symbol":"B","last_price":"1.5"})",
        R"({"type":"kline","symbol":"B","interval":"15","candle":)" + k + R"(,"confirm":"true"})",
        R"({"type":"kline","symbol":"B","interval":15,"candle":)" + k + R"(,"confirm":true})",
        R"({"type":"kline","symbol":"B","interval":"15m","candle":)" + k + R"(,"confirm":true})",
        R"({"type":"kline","symbol":"B","interval":"d","candle":)" + k + R"(,"confirm":true})",
        R"({"type":"kline","symbol":"B","interval":"15","candle":{"start_ts_ms":9223372036854775808,"open":1,"high":1,"low":1,"close":1,"volume":1,"turnover":1},"confirm":true})",
        R"({"type":"kline","symbol":"B","interval":"15","candle":{"start_ts_ms":1,"open":1,"high":1,"low":1,"close":1,"volume":1},"confirm":true})",
        R"({"type":"backfilled","symbol":"B","interval":{"15":null,"D":null}})",
        std::string(128, '[') + std::string(128, ']'),
    };
    for (const auto& frame : refused) EXPECT_EQ(round_trip(frame), "ERR") << frame;
}

TEST(WsServerEvent, ReasonsNameTheProblem) {
    // For an unknown tag the reason must mention job, one of the accepted tags.
    EXPECT_NE(read_server_event(R"({"type":"quote"})").error().find("job"), std::string::npos);
    EXPECT_NE(read_server_event(R"({"connected":true})").error().find("type"), std::string::npos);
    // The reason must also carry a position in the text.
    EXPECT_NE(read_server_event("{} x").error().find("line 1"), std::string::npos);
}

TEST(WsClientCommand, WatchChartIsWrittenCompactWithConnectionOnlyWhenGiven) {
    EXPECT_EQ(write_client_command({"BTCUSDT", Timeframe::M15, 2}),
              R"({"op":"watch_chart","symbol":"BTCUSDT","interval":"15","connection":2})");
    // Without a connection the member is missing altogether, not null.
    EXPECT_EQ(write_client_command({"BTCUSDT", Timeframe::M15, std::nullopt}),
              R"({"op":"watch_chart","symbol":"BTCUSDT","interval":"15"})");
    EXPECT_EQ(write_client_command({"A\"B\\\x01\u00e9", Timeframe::D, -3}),
              "{\"op\":\"watch_chart\",\"symbol\":\"A\\\"B\\\\\\u0001\u00e9\",\"interval\":\"D\",\"connection\":-3}");
}

TEST(LiveStatus, PayloadAlwaysHasBothMembers) {
    // Unlike the connection of a command, a missing reason is written as null.
    EXPECT_EQ(live_status_payload(true, std::nullopt), R"({"connected":true,"reason":null})");
    EXPECT_EQ(live_status_payload(false, "сервер не отвечает"), R"({"connected":false,"reason":"сервер не отвечает"})");
}

}  // namespace
}  // namespace zorvan::records
