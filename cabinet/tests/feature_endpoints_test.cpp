/*
 * Tests the calls for lab lists, notifications, the latest release and strategy shares, one suite
 * for each fixture alias. A test registers a reply on a local server, runs the call to its end,
 * then compares the logged request and what was read from the reply. Much of it pins down how a
 * call treats an absent field, a null field and an empty body, since the rules differ from call to
 * call.
 */
#include "cabinet/cabinet_client.h"

#include <gtest/gtest.h>

#include "cabinet/tests/await.h"
#include "tests/support/cabinet_stand_in.h"

namespace zorvan::cabinet {
namespace {

using testing::run;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

// The unnamed namespace makes this a different class from a Fixture in another test file. gtest
// fails a suite whose tests use different fixture classes, so the suite names below must not be
// reused in another file of the same test program. cabinet stays first because api is built from
// it.
struct Fixture : ::testing::Test {
    CabinetStandIn cabinet;
    CabinetClient api = *CabinetClient::create(Endpoint{cabinet.base_url(), cabinet.trust_anchor()});
    zorvan::test::LoggedRequest last() { return cabinet.http().requests().back(); }
};

// The null test must come first, as get_if returns null for any other kind of error.
bool is_status(const CabinetError& e, std::uint16_t status, std::string_view message_prefix = "") {
    const auto* s = std::get_if<CabinetError::Server>(&e.v);
    return s && s->status == status && s->message.rfind(message_prefix, 0) == 0;
}

using LabLists = Fixture;

TEST_F(LabLists, ListingReadsDefaultsAnd404MeansNotOffered) {
    const std::string path = "/api/v1/strategy/lab-lists";
    // An empty object is a full answer, since each top-level field has a default. The double check
    // below means that the call worked and that a page is present.
    cabinet.http().on("GET", path, StandInReply{.body = "{}"});
    auto empty = run(api.list_lab_lists("t"));
    ASSERT_TRUE(empty && *empty);
    EXPECT_EQ(records::json::write_compact(**empty), R"({"data":[],"total":0,"unlisted":0,"max":0})");
    EXPECT_EQ(last().target, path + "?strategy_ids%5B%5D=rsi_mr&strategy_ids%5B%5D=kestravel");

    // In a row, position and count fall back to 0 and the unknown x is dropped. total stays 9 as
    // sent and isn't matched against the single row.
    cabinet.http().replace("GET", path, StandInReply{.body = R"({"data":[{"id":3,"name":"A","color":"red","x":[1]}],"total":9})"});
    auto page = run(api.list_lab_lists("t"));
    ASSERT_TRUE(page && *page);
    EXPECT_EQ(records::json::write_compact(**page),
              R"({"data":[{"id":3,"name":"A","color":"red","position":0,"count":0}],"total":9,"unlisted":0,"max":0})");

    // One bad row fails the page. color is required, count may be absent but not null, and an id
    // must be an integer, so neither 1.5 nor the string "7" is converted.
    for (const char* bad : {R"({"data":[{"id":1,"name":"A"}]})", R"({"data":[{"id":1,"name":"A","color":"c","count":null}]})",
                            R"({"data":[{"id":1.5,"name":"A","color":"c"}]})", R"({"data":[{"id":"7","name":"A","color":"c"}]})"}) {
        cabinet.http().replace("GET", path, StandInReply{.body = bad});
        auto r = run(api.list_lab_lists("t"));
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(std::holds_alternative<CabinetError::Decode>(r.error().v)) << bad;
    }
    // The status alone decides here: the HTML body would be an error if it were parsed.
    cabinet.http().replace("GET", path, StandInReply{.status = 404, .body = "<html>no</html>"});
    auto none = run(api.list_lab_lists("t"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    cabinet.http().replace("GET", path, StandInReply{.status = 500});
    auto failed = run(api.list_lab_lists("t"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(is_status(failed.error(), 500));
}

TEST_F(LabLists, SaveAndDeletePathsBodiesAndReplies) {
    // The saved list comes wrapped in a data object, and the record is read from inside it.
    cabinet.http().on("POST", "/api/v1/strategy/lab-lists",
                      StandInReply{.status = 201, .body = R"({"data":{"id":8,"name":"n","color":"blue"}})"});
    // Without an id the list is created with POST; with one it is changed with PATCH on that id's
    // path. The name is a quote, a letter, a backslash and a quote: the quotes and the backslash
    // are escaped, while the letter stays plain UTF-8.
    auto created = run(api.save_lab_list("t", std::nullopt, "\"Ж\\\"", ""));
    ASSERT_TRUE(created) << created.error().debug();
    EXPECT_EQ(created->id, 8);
    EXPECT_EQ(last().body, R"({"name":"\"Ж\\\"","color":""})");

    // A save must get the list back, so an empty 200 fails here, while the delete below accepts
    // the same reply.
    cabinet.http().on("PATCH", "/api/v1/strategy/lab-lists/-1", StandInReply{.status = 200});
    auto empty = run(api.save_lab_list("t", -1, "n", "teal"));
    ASSERT_FALSE(empty);
    EXPECT_TRUE(is_status(empty.error(), 200, "не удалось разобрать ответ: "));
    EXPECT_EQ(last().method, "PATCH");

    cabinet.http().on("DELETE", "/api/v1/strategy/lab-lists/7", StandInReply{.status = 200});
    EXPECT_TRUE(run(api.delete_lab_list("t", 7)));
    // In the listing a 404 meant an empty optional; for a delete it is an ordinary Server error.
    cabinet.http().on("DELETE", "/api/v1/strategy/lab-lists/9", StandInReply{.status = 404, .body = R"({"message":"нет"})"});
    auto missing = run(api.delete_lab_list("t", 9));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(is_status(missing.error(), 404));
}

using Notifications = Fixture;

TEST_F(Notifications, ValuesPassThroughAndEmptyBodiesDiffer) {
    const std::string path = "/api/v1/notifications";
    // An empty 200 fails this read, yet the same reply to the update below is a success that holds
    // JSON null.
    cabinet.http().on("GET", path, StandInReply{.status = 200});
    auto empty_get = run(api.get_notifications("t"));
    ASSERT_FALSE(empty_get);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Decode>(empty_get.error().v));

    // The key b appears twice: the parser keeps the last value, 3, and the keys are sorted at both
    // levels.
    cabinet.http().replace("GET", path, StandInReply{.body = R"({"b":1,"a":{"y":2,"x":1},"b":3})"});
    auto got = run(api.get_notifications("t"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dump(), R"({"a":{"x":1,"y":2},"b":3})");

    cabinet.http().on("PUT", path, StandInReply{.status = 200});
    auto updated = run(api.update_notifications("t", nlohmann::json{{"enabled", false}, {"channel", "email"}}));
    ASSERT_TRUE(updated);
    EXPECT_EQ(*updated, nullptr);
    EXPECT_EQ(last().body, R"({"channel":"email","enabled":false})");
    EXPECT_EQ(last().header("content-type"), "application/json");

    // On this POST a 409 is Refused. The same status and body on the GET below make a Server
    // error.
    cabinet.http().on("POST", path + "/telegram/link", StandInReply{.status = 409, .body = R"({"error":"busy"})"});
    auto link = run(api.telegram_link("t"));
    ASSERT_FALSE(link);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Refused>(link.error().v));
    EXPECT_EQ(last().body, "{}");

    cabinet.http().replace("GET", path, StandInReply{.status = 409, .body = R"({"error":"busy"})"});
    auto conflict = run(api.get_notifications("t"));
    ASSERT_FALSE(conflict);
    EXPECT_TRUE(is_status(conflict.error(), 409));
}

using Release = Fixture;

TEST_F(Release, ReplyTable) {
    const std::string path = "/api/v1/terminal/release/latest";
    struct Case {
        StandInReply reply;
        const char* expect;  // "none", "decode", "server", or the version read
    };
    // In this table 204 alone means no release; a body of null with status 200 is Decode. notes
    // and downloads may be absent but not null, while a null link inside downloads is accepted.
    // The version must be a string, so 17 fails.
    const std::vector<Case> cases = {
        {{.status = 204}, "none"},
        {{.body = R"({"version":"1.7"})"}, "1.7"},
        {{.status = 201, .body = R"({"version":"2.0","downloads":{"windows":null,"linux":"https://l"},"x":1})"}, "2.0"},
        {{.body = R"({"version":"1.7","notes":null})"}, "decode"},
        {{.body = R"({"version":"1.7","downloads":null})"}, "decode"},
        {{.body = R"({"version":17})"}, "decode"},
        {{.body = ""}, "decode"},
        {{.body = "null"}, "decode"},
        {{.status = 404}, "server"},
    };
    for (const Case& c : cases) {
        cabinet.http().replace("GET", path, c.reply);
        auto r = run(api.latest_release("t"));
        // A string_view compares by content, where == between two const char pointers would
        // compare addresses.
        std::string_view expect = c.expect;
        SCOPED_TRACE(c.reply.body);
        if (expect == "none") {
            ASSERT_TRUE(r);
            EXPECT_FALSE(*r);
        } else if (expect == "decode") {
            ASSERT_FALSE(r);
            EXPECT_TRUE(std::holds_alternative<CabinetError::Decode>(r.error().v));
        } else if (expect == "server") {
            ASSERT_FALSE(r);
            EXPECT_TRUE(is_status(r.error(), 404));
        } else {
            ASSERT_TRUE(r && *r);
            EXPECT_EQ((*r)->version, expect);
        }
    }
    cabinet.http().replace("GET", path, StandInReply{.body = R"({"version":"2.0","downloads":{"windows":null,"linux":"https://l"}})"});
    auto r = run(api.latest_release("t"));
    ASSERT_TRUE(r && *r);
    // Absent notes read as an empty string, and a null link as an empty optional.
    EXPECT_EQ((*r)->notes, "");
    EXPECT_FALSE((*r)->downloads.windows);
    EXPECT_EQ(own_platform_link((*r)->downloads), "https://l");
}

}  // namespace
}  // namespace zorvan::cabinet

namespace zorvan::cabinet {
namespace {

using Shares = Fixture;

TEST_F(Shares, BodiesGoOutSortedAndCodesUnchanged) {
    cabinet.http().on("POST", "/api/v1/strategy/shares", StandInReply{.status = 201, .body = R"({"code":"ABC","url":"https://u","x":1})"});
    // Sorting reaches into nested objects, so params and window are ordered too.
    auto link = run(api.create_share("t", nlohmann::json::parse(R"({"window":{"to_ms":2,"from_ms":1},"symbol":"X","params":{"b":1,"a":2}})")));
    ASSERT_TRUE(link) << link.error().debug();
    EXPECT_EQ(records::json::write_compact(*link), R"({"code":"ABC","url":"https://u"})");
    EXPECT_EQ(last().body, R"({"params":{"a":2,"b":1},"symbol":"X","window":{"from_ms":1,"to_ms":2}})");
    // A null setting still goes out as the text null, not as an empty body.
    ASSERT_TRUE(run(api.create_share("t", nullptr)));
    EXPECT_EQ(last().body, "null");

    const std::string setting = R"({"code":"ab 1","strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"HA","timeframe":"15m",)"
                                R"("optimization_period_days":30,"params":null,"window":{"from_ms":1,"to_ms":2},"sim":{"margin":100,"leverage":5}})";
    cabinet.http().on("POST", "/api/v1/strategy/shares/open", StandInReply{.body = setting});
    auto opened = run(api.open_share("t", " ab 1"));
    ASSERT_TRUE(opened) << opened.error().debug();
    // The code isn't trimmed: its leading space goes out as given.
    EXPECT_EQ(last().body, R"({"code":" ab 1"})");
    // margin and leverage arrive as whole numbers and are held as floating point, hence 100.0 and
    // 5.0. The absent deposit is written as null.
    EXPECT_EQ(records::json::write_compact(*opened),
              R"({"code":"ab 1","strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"HA","timeframe":"15m",)"
              R"("optimization_period_days":30,"params":null,"window":{"from_ms":1,"to_ms":2},)"
              R"("sim":{"margin":100.0,"leverage":5.0,"deposit":null}})");

    // The second body is the good setting cut off just before its params key, with window and sim
    // put back. Only params is missing, which shows that it may be null, as above, but not absent.
    for (std::string bad : {std::string(R"({"code":"c"})"), setting.substr(0, setting.find(R"("params")")) + R"("window":{"from_ms":1,"to_ms":2},"sim":{"margin":1,"leverage":1}})"}) {
        cabinet.http().replace("POST", "/api/v1/strategy/shares/open", StandInReply{.body = bad});
        auto r = run(api.open_share("t", "c"));
        ASSERT_FALSE(r);
        EXPECT_TRUE(is_status(r.error(), 200, "не удалось разобрать ответ: "));
    }
}

}  // namespace
}  // namespace zorvan::cabinet
