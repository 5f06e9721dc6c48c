/*
 * Tests the calls for favorites and the strategy library, from the exact path and body sent to the
 * record or error read back. Each test registers a reply on the fixture's local server, runs the
 * call and reads the logged request with last(). The listings and the report follow get_json,
 * where an unreadable 2xx is Decode and 409 is a Server error. The other calls report an
 * unreadable 2xx as Server with status 200, and some replies to them become Refused.
 */
#include <gtest/gtest.h>

#include "cabinet/cabinet_client.h"
#include "cabinet/tests/await.h"
#include "tests/support/cabinet_stand_in.h"

namespace zorvan::cabinet {
namespace {

using testing::run;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

// Members are initialized in declaration order, so cabinet must stay above api, which takes its
// URL and trust anchor from it. last() needs at least one logged request.
struct Fixture : ::testing::Test {
    CabinetStandIn cabinet;
    CabinetClient api = *CabinetClient::create(Endpoint{cabinet.base_url(), cabinet.trust_anchor()});
    zorvan::test::LoggedRequest last() { return cabinet.http().requests().back(); }
};

// rfind(prefix, 0) tries position 0 alone, so 0 means that the message starts with the prefix. The
// default empty prefix matches any message, and another kind of error gives a null pointer and so
// false.
bool is_status(const CabinetError& e, std::uint16_t status, std::string_view message_prefix = "") {
    const auto* s = std::get_if<CabinetError::Server>(&e.v);
    return s && s->status == status && s->message.rfind(message_prefix, 0) == 0;
}

bool is_decode(const CabinetError& e) { return std::holds_alternative<CabinetError::Decode>(e.v); }

TEST(FavoritePaths, FixedQueryThenPageSizeAndFilter) {
    // %5B%5D is [] percent-encoded, so both strategies go out as one repeated array parameter. The
    // strings are compared whole, which fixes the order of the parameters too.
    const std::string head =
        "/api/v1/strategy/favorites?strategy_ids%5B%5D=rsi_mr&strategy_ids%5B%5D=kestravel"
        "&sort=favorited_at&direction=desc&page=1&per_page=50";
    EXPECT_EQ(favorites_path(1, 50, {LabListFilter::All{}}), head);
    EXPECT_EQ(favorites_path(1, 50, {LabListFilter::Unlisted{}}), head + "&list=none");
    EXPECT_EQ(favorites_path(1, 50, {LabListFilter::List{12}}), head + "&list=12");
    EXPECT_EQ(favorites_path(1, 50, {LabListFilter::List{-3}}), head + "&list=-3");
    EXPECT_EQ(library_path(1, 50),
              "/api/v1/strategy/library?strategy_id=rsi_mr&sort=return_pct_per_month&direction=desc"
              "&page=1&per_page=50&markets%5B%5D=perp&markets%5B%5D=spot");
    // The largest 32-bit unsigned page must be printed in full; a detour through a signed 32-bit
    // int would make it -1.
    EXPECT_NE(library_path(4294967295u, 50).find("&page=4294967295&per_page=50&"), std::string::npos);
}

using Favorites = Fixture;

TEST_F(Favorites, ListingReadsThePageAndMapsFailures) {
    const std::string path = "/api/v1/strategy/favorites";
    // The reply is registered under the bare path while the request carries a query, so the query
    // plays no part in finding it.
    cabinet.http().on("GET", path, StandInReply{.body = R"({"data":[{"favorite_id":7,"symbol":"BTCUSDT"}],"meta":{"last_page":3}})"});
    auto page = run(api.list_favorites("tok", 0, {LabListFilter::Unlisted{}}));
    ASSERT_TRUE(page) << page.error().debug();
    ASSERT_EQ(page->data.size(), 1u);
    EXPECT_EQ(page->data[0].favorite_id, 7);
    EXPECT_EQ(page->meta["last_page"], 3);
    EXPECT_EQ(last().method, "GET");
    // Page 0 goes out unchanged, not raised to 1, and the client itself asks for 50 rows.
    EXPECT_EQ(last().target, favorites_path(0, 50, {LabListFilter::Unlisted{}}));
    EXPECT_EQ(last().header("authorization"), "Bearer tok");
    EXPECT_EQ(last().header("accept"), "application/json");

    // get_json's reading: an empty or unreadable 2xx is Decode; 409 is no refusal here.
    for (const char* body : {"", R"({"data":[{"favorite_id":7}]})"}) {
        // The second body is valid JSON, but its row has no symbol, which is enough to fail the
        // whole page.
        cabinet.http().replace("GET", path, StandInReply{.body = body});
        auto r = run(api.list_favorites("tok", 1, {}));
        ASSERT_FALSE(r) << body;
        EXPECT_TRUE(is_decode(r.error())) << body;
    }
    cabinet.http().replace("GET", path, StandInReply{.status = 409, .body = R"({"error":"busy"})"});
    auto conflict = run(api.list_favorites("tok", 1, {}));
    ASSERT_FALSE(conflict);
    EXPECT_TRUE(is_status(conflict.error(), 409));
}

TEST_F(Favorites, FilingSendsTheListIdAndReadsTheReplyStrictly) {
    const std::string path = "/api/v1/strategy/favorites/42/list";
    cabinet.http().on("PUT", path, StandInReply{.body = R"({"favorite_id":42})"});
    auto out = run(api.set_favorite_list("t", 42, std::nullopt));
    ASSERT_TRUE(out) << out.error().debug();
    EXPECT_FALSE(out->lab_list_id);
    EXPECT_EQ(last().method, "PUT");
    // Having no list is sent as an explicit null; the key isn't dropped. In the reply, a missing
    // lab_list_id reads as no list.
    EXPECT_EQ(last().body, R"({"list_id":null})");
    EXPECT_EQ(last().header("content-type"), "application/json");

    // The string "5" isn't converted to a number, and a blank body is read as null, from which no
    // record can be built.
    for (const char* body : {R"({"favorite_id":42,"lab_list_id":"5"})", "", "  "}) {
        cabinet.http().replace("PUT", path, StandInReply{.body = body});
        auto r = run(api.set_favorite_list("t", 42, 12));
        ASSERT_FALSE(r) << body;
        EXPECT_TRUE(is_status(r.error(), 200, "не удалось разобрать ответ: ")) << body;
        EXPECT_EQ(last().body, R"({"list_id":12})");
    }
    cabinet.http().on("PUT", "/api/v1/strategy/favorites/-4/list", StandInReply{.status = 409, .body = R"({"error":"list_full"})"});
    auto refused = run(api.set_favorite_list("t", -4, 1));
    ASSERT_FALSE(refused);
    // std::get throws on the wrong alternative, so the kind is read only after this check.
    ASSERT_TRUE(std::holds_alternative<CabinetError::Refused>(refused.error().v));
    EXPECT_EQ(std::get<CabinetError::Refused>(refused.error().v).kind, "list_full");
}

TEST_F(Favorites, SaveAndLookupSendTheRecordsInDeclaredOrder) {
    records::FavoriteCombo combo;
    combo.strategy_id = "rsi_mr";
    combo.symbol = "BTCUSDT";
    combo.candle_type = "japanese";
    combo.optimization_period_days = -1;
    combo.timeframe = "5m";
    // nlohmann::json keeps its keys sorted, so b, a and the nested d, c go out as a, b and c, d.
    // The record's own fields keep their declared order instead.
    combo.params = nlohmann::json::parse(R"({"b":1,"a":{"d":2,"c":3}})");
    // The whole numbers 60 and 12 are held as floating point and go out as 60.0 and 12.0.
    combo.snapshot = {1.5, 60, 12};
    combo.report = nullptr;
    cabinet.http().on("POST", "/api/v1/strategy/favorites/save-rerun", StandInReply{.status = 201, .body = R"({"favorite_id":5,"extra":1})"});
    auto saved = run(api.save_favorite("t", combo));
    ASSERT_TRUE(saved) << saved.error().debug();
    EXPECT_EQ(saved->favorite_id, 5);
    EXPECT_FALSE(saved->report_id);
    // The candle fields were never set, yet they are written as null and not left out.
    EXPECT_EQ(last().body,
              R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese","optimization_period_days":-1,)"
              R"("timeframe":"5m","params":{"a":{"c":3,"d":2},"b":1},)"
              R"("snapshot":{"net_profit":1.5,"win_rate_pct":60.0,"max_drawdown_pct":12.0},"report":null,)"
              R"("candle_interval":null,"candle_start_ms":null,"candle_end_ms":null})");

    // Values are matched to fields by position, so they must follow the order in which the struct
    // declares them.
    records::FavoriteIdentity id{"kestravel", "ETHUSDT", "heikin_ashi", 30, "D", nullptr};
    const std::string lookup = "/api/v1/strategy/favorites/lookup";
    // A null favorite_id is a valid answer, so the lookup succeeds with an empty id. params_hash
    // is required all the same, as the later reply without it shows.
    cabinet.http().on("POST", lookup, StandInReply{.body = R"({"favorite_id":null,"params_hash":"h1"})"});
    auto found = run(api.lookup_favorite("t", id));
    ASSERT_TRUE(found) << found.error().debug();
    EXPECT_FALSE(found->favorite_id);
    EXPECT_EQ(found->params_hash, "h1");
    EXPECT_EQ(last().body,
              R"({"strategy_id":"kestravel","symbol":"ETHUSDT","candle_type":"heikin_ashi",)"
              R"("optimization_period_days":30,"timeframe":"D","params":null})");
    cabinet.http().replace("POST", lookup, StandInReply{.body = R"({"favorite_id":3})"});
    auto no_hash = run(api.lookup_favorite("t", id));
    ASSERT_FALSE(no_hash);
    EXPECT_TRUE(is_status(no_hash.error(), 200, "не удалось разобрать ответ: "));
}

TEST_F(Favorites, ReportNoneOn404AndDeleteAcceptsAnyJson) {
    const std::string path = "/api/v1/strategy/favorites/9/report";
    // 404 is a normal answer here: the call succeeds and holds an empty optional. The outer check
    // asks whether the call worked, the inner one whether there is a report.
    cabinet.http().on("GET", path, StandInReply{.status = 404, .body = R"({"message":"нет отчёта"})"});
    auto none = run(api.favorite_report("t", 9));
    ASSERT_TRUE(none) << none.error().debug();
    EXPECT_FALSE(*none);
    cabinet.http().replace("GET", path, StandInReply{.body = R"({"favorite_id":9,"report":{"b":2,"a":1}})"});
    auto got = run(api.favorite_report("t", 9));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->report.dump(), R"({"a":1,"b":2})");
    struct Case {
        StandInReply reply;
        bool decode;  // else Server with the status
    };
    // 409 and 500 stay errors. The last body lacks the report key, and that is Decode, not an
    // absent report.
    for (const Case& c : {Case{{.status = 409, .body = R"({"error":"x"})"}, false}, Case{{.status = 500}, false},
                          Case{{.body = ""}, true}, Case{{.body = R"({"favorite_id":9,"candle_range":null})"}, true}}) {
        cabinet.http().replace("GET", path, c.reply);
        auto r = run(api.favorite_report("t", 9));
        ASSERT_FALSE(r) << c.reply.body;
        // gtest builds its EXPECT_ macros so that the unbraced else below pairs with this if and
        // not with one inside the macro.
        if (c.decode) EXPECT_TRUE(is_decode(r.error())) << c.reply.body;
        else EXPECT_TRUE(is_status(r.error(), c.reply.status)) << c.reply.status;
    }

    cabinet.http().on("DELETE", "/api/v1/strategy/favorites/-3", StandInReply{.status = 200});
    EXPECT_TRUE(run(api.delete_favorite("t", -3)));
    EXPECT_EQ(last().target, "/api/v1/strategy/favorites/-3");
    EXPECT_TRUE(last().body.empty());
    cabinet.http().on("DELETE", "/api/v1/strategy/favorites/4", StandInReply{.body = R"({"deleted":true})"});
    EXPECT_TRUE(run(api.delete_favorite("t", 4)));
    // A delete accepts an empty body or any JSON, but a page with status 200 doesn't count as
    // success.
    cabinet.http().on("DELETE", "/api/v1/strategy/favorites/5", StandInReply{.body = "<html>ok</html>"});
    auto not_json = run(api.delete_favorite("t", 5));
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(is_status(not_json.error(), 200, "не удалось разобрать ответ: "));
}

using Library = Fixture;

// TEST_F takes its first argument as both class and suite name, so the alias above gives the
// shared fixture a suite of its own.
TEST_F(Library, PageAndAdd) {
    const std::string path = "/api/v1/strategy/library";
    cabinet.http().on("GET", path, StandInReply{.body = R"({"data":[{"favorite_id":1,"symbol":"S","is_mine":true}]})"});
    auto page = run(api.list_library("t", 0));
    ASSERT_TRUE(page) << page.error().debug();
    ASSERT_EQ(page->data.size(), 1u);
    EXPECT_TRUE(page->data[0].is_mine);
    // A missing meta reads as null instead of failing the page.
    EXPECT_TRUE(page->meta.is_null());
    EXPECT_EQ(last().target, library_path(0, 50));
    cabinet.http().replace("GET", path, StandInReply{.status = 409, .body = R"({"error":"busy"})"});
    auto conflict = run(api.list_library("t", 1));
    ASSERT_FALSE(conflict);
    EXPECT_TRUE(is_status(conflict.error(), 409));
    cabinet.http().replace("GET", path, StandInReply{.body = ""});
    auto empty = run(api.list_library("t", 1));
    ASSERT_FALSE(empty);
    EXPECT_TRUE(is_decode(empty.error()));

    const std::string add = "/api/v1/strategy/library/add";
    // added being false is still a success, and the returned id, 77, needn't equal the -2 that was
    // sent.
    cabinet.http().on("POST", add, StandInReply{.body = R"({"added":false,"favorite_id":77})"});
    auto added = run(api.add_to_library("t", -2));
    ASSERT_TRUE(added) << added.error().debug();
    EXPECT_FALSE(added->added);
    EXPECT_EQ(added->favorite_id, 77);
    EXPECT_EQ(last().body, R"({"favorite_id":-2})");
    // The reply must carry favorite_id, and an empty body has none.
    for (const char* body : {R"({"added":true})", ""}) {
        cabinet.http().replace("POST", add, StandInReply{.body = body});
        auto r = run(api.add_to_library("t", 1));
        ASSERT_FALSE(r) << body;
        EXPECT_TRUE(is_status(r.error(), 200, "не удалось разобрать ответ: ")) << body;
    }
    // With this code a 404 to the add call is Refused, where get_json would leave it a Server
    // error.
    cabinet.http().replace("POST", add, StandInReply{.status = 404, .body = R"({"error":"share_not_found"})"});
    auto refused = run(api.add_to_library("t", 1));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Refused>(refused.error().v));
}

}  // namespace
}  // namespace zorvan::cabinet
