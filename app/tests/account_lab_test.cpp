/*
 * Runs the saved-result and library commands against a local account service, from reading the
 * arguments to the request sent and the reply handed back. Most tests script replies, make a call
 * through the harness, then compare the outcome and the last logged request. Two tests check the
 * opposite, that a missing sign-in or an unreadable argument sends nothing. Replies queued for one
 * method and path are served in the order they were added, and the repeat after a refused token
 * relies on this.
 */
#include <gtest/gtest.h>

#include "app/tests/account_harness.h"

namespace zorvan::app {
namespace {

using nlohmann::json;
using testing::AccountHarness;
using testing::Outcome;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

struct SignedIn {
    CabinetStandIn cabinet;
    AccountHarness h{cabinet};
    SignedIn() { h.store_refresh(cabinet.issue_session()); }
    // Needs at least one logged request, since back() on an empty log is undefined.
    zorvan::test::LoggedRequest last() { return cabinet.http().requests().back(); }
    std::size_t sent() { return cabinet.http().requests().size(); }
};

// The input differs on purpose from what is sent: params are out of order, the snapshot is a bare
// array of three numbers, two candle fields are missing and one key is unknown. The expected body
// in the saving test shows what becomes of each.
json combo() {
    return json::parse(R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese",
        "optimization_period_days":30,"timeframe":"5","params":{"b":1,"a":2},
        "snapshot":[1.5,60,12],"report":{"source":"vokla-zorvan"},"candle_start_ms":null,"unknown":1})");
}

// Holds the fields that name a combination, with params left null and no snapshot or report.
json identity() {
    return json::parse(R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese",
        "optimization_period_days":30,"timeframe":"5","params":null})");
}

TEST(LabCommands, SignedOutEveryCommandFailsBeforeAnyRequest) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    // The arguments are all well formed, so a failure can come only from the missing sign-in and
    // not from reading them.
    const std::vector<std::pair<const char*, json>> calls = {
        {"lab_list", {{"page", 1}}},          {"lab_set_list", {{"favoriteId", 1}}},
        {"lab_save", {{"combo", combo()}}},   {"lab_lookup", {{"identity", identity()}}},
        {"lab_report_get", {{"favoriteId", 1}}}, {"lab_delete", {{"favoriteId", 1}}},
        {"library_list", {{"page", 1}}},      {"library_add", {{"favoriteId", 1}}},
    };
    for (const auto& [name, args] : calls) {
        Outcome out = h.call(name, args);
        ASSERT_FALSE(out.ok) << name;
        EXPECT_EQ(out.value["code"], "login_required") << name;
        EXPECT_EQ(out.value["message"], "нужно войти в аккаунт VOKLA") << name;
    }
    EXPECT_TRUE(cabinet.http().requests().empty());
}

// The session is signed in here, so the arguments are the one reason left for a call to fail.
TEST(LabCommands, ArgumentsThatDoNotReadSendNothing) {
    SignedIn s;
    json no_report = combo();
    no_report.erase("report");
    json text_start = combo();
    text_start["candle_start_ms"] = "1";
    json fractional_days = identity();
    fractional_days["optimization_period_days"] = 30.5;
    // The large numbers sit just past a limit: 4294967296 is 2 to the 32nd, one more than an
    // unsigned 32-bit page can hold, and 9223372036854775808 is 2 to the 63rd, one more than a
    // signed 64-bit id can hold. The list filter must be text, so the number 12 is refused there,
    // while listId must be a number, so the text "12" is refused.
    const std::vector<std::pair<const char*, json>> calls = {
        {"lab_list", json::object()},
        {"lab_list", {{"page", -1}}},
        {"lab_list", {{"page", 1.5}}},
        {"lab_list", {{"page", "1"}}},
        {"lab_list", {{"page", 4294967296LL}}},
        {"lab_list", {{"page", 1}, {"list", 12}}},
        {"lab_set_list", {{"favoriteId", "7"}}},
        {"lab_set_list", {{"favoriteId", 7}, {"listId", "12"}}},
        {"lab_save", {{"combo", no_report}}},
        {"lab_save", {{"combo", text_start}}},
        {"lab_lookup", {{"identity", fractional_days}}},
        {"lab_report_get", json::object()},
        {"lab_delete", {{"favoriteId", 1.5}}},
        {"library_list", {{"page", -1}}},
        {"library_add", json::object()},
        {"library_add", {{"favoriteId", 9223372036854775808ULL}}},
    };
    std::size_t before = s.sent();
    for (const auto& [name, args] : calls) {
        Outcome out = s.h.call(name, args);
        EXPECT_FALSE(out.ok) << name << " " << args;
        // Argument errors are plain strings, unlike account errors, which are objects with a code.
        // Callers can tell the two apart by this.
        EXPECT_TRUE(out.value.is_string()) << name << " " << out.value;
    }
    EXPECT_EQ(s.sent(), before);
}

TEST(LabCommands, ListFilterAndPageReachTheService) {
    SignedIn s;
    s.cabinet.http().on("GET", "/api/v1/strategy/favorites", StandInReply{.body = "{}"});
    // The brackets of strategy_ids[] go out percent-encoded as %5B%5D, and the page number is
    // appended after this head.
    const std::string head =
        "/api/v1/strategy/favorites?strategy_ids%5B%5D=rsi_mr&strategy_ids%5B%5D=kestravel"
        "&sort=favorited_at&direction=desc&page=";
    struct Case {
        json list;
        std::string tail;
    };
    // The filter passes the exact word none or a whole signed 64-bit number. "+12" is read and
    // written back as 12. Other text adds no filter instead of failing: wrong case, a leading
    // blank, trailing letters, two signs, a lone sign, or a number one past the 64-bit limit.
    for (const Case& c : std::vector<Case>{{nullptr, ""},
                                           {"none", "&list=none"},
                                           {"12", "&list=12"},
                                           {"-12", "&list=-12"},
                                           {"+12", "&list=12"},
                                           {"", ""},
                                           {"all", ""},
                                           {"NONE", ""},
                                           {" 12", ""},
                                           {"12a", ""},
                                           {"+-12", ""},
                                           {"-+12", ""},
                                           {"+", ""},
                                           {"9223372036854775808", ""}}) {
        Outcome out = s.h.call("lab_list", {{"page", 0}, {"list", c.list}});
        ASSERT_TRUE(out.ok) << c.list << out.value;
        // The empty object from the service is filled up to an empty data array and a null meta.
        EXPECT_EQ(out.value, json({{"data", json::array()}, {"meta", nullptr}}));
        // Page 0 is passed through unchanged, so the target reads page=0 followed by per_page=50
        // and then the filter.
        EXPECT_EQ(s.last().target, head + "0&per_page=50" + c.tail) << c.list;
    }
    // An entry that carries only its id is not enough to read, and one bad entry fails the whole
    // page.
    s.cabinet.http().replace("GET", "/api/v1/strategy/favorites", StandInReply{.body = R"({"data":[{"favorite_id":1}]})"});
    EXPECT_EQ(s.h.call("lab_list", {{"page", 1}}).value["code"], "cabinet_decode");
}

TEST(LabCommands, FilingSavingAndLookingUp) {
    SignedIn s;
    // Two replies are queued for one path. The first leaves out lab_list_id, which must come back
    // as null, and the second answers the call that files into list 12.
    s.cabinet.http().on("PUT", "/api/v1/strategy/favorites/5/list", StandInReply{.body = R"({"favorite_id":5})"});
    s.cabinet.http().on("PUT", "/api/v1/strategy/favorites/5/list",
                        StandInReply{.body = R"({"favorite_id":5,"lab_list_id":12})"});
    Outcome out = s.h.call("lab_set_list", {{"favoriteId", 5}, {"listId", nullptr}});
    EXPECT_EQ(out.value, json({{"favorite_id", 5}, {"lab_list_id", nullptr}}));
    // Taking an entry out of its list sends an explicit null. The key is not dropped, unlike a
    // null prefs in a notification update.
    EXPECT_EQ(s.last().body, R"({"list_id":null})");
    out = s.h.call("lab_set_list", {{"favoriteId", 5}, {"listId", 12}});
    EXPECT_EQ(out.value, json({{"favorite_id", 5}, {"lab_list_id", 12}}));
    EXPECT_EQ(s.last().body, R"({"list_id":12})");

    s.cabinet.http().on("POST", "/api/v1/strategy/favorites/save-rerun", StandInReply{.body = R"({"favorite_id":8})"});
    out = s.h.call("lab_save", {{"combo", combo()}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, json({{"favorite_id", 8}, {"report_id", nullptr}}));
    // The top level keeps a fixed field order, while params are sorted. The array [1.5,60,12]
    // becomes named fields by position, written as 1.5, 60.0 and 12.0. The unknown key is dropped,
    // and the missing candle_interval and candle_end_ms are sent as null.
    EXPECT_EQ(s.last().body,
              R"({"strategy_id":"rsi_mr","symbol":"BTCUSDT","candle_type":"japanese","optimization_period_days":30,)"
              R"("timeframe":"5","params":{"a":2,"b":1},)"
              R"("snapshot":{"net_profit":1.5,"win_rate_pct":60.0,"max_drawdown_pct":12.0},)"
              R"("report":{"source":"vokla-zorvan"},"candle_interval":null,"candle_start_ms":null,"candle_end_ms":null})");
    // A save answered with an empty 200 is treated as a failure, and the status is kept in params
    // so the caller can see it was a 200.
    s.cabinet.http().replace("POST", "/api/v1/strategy/favorites/save-rerun", StandInReply{.status = 200});
    out = s.h.call("lab_save", {{"combo", combo()}});
    EXPECT_EQ(out.value["code"], "cabinet_server");
    EXPECT_EQ(out.value["params"]["status"], 200);

    // A lookup that finds nothing still succeeds: favorite_id is null and the hash is passed on.
    s.cabinet.http().on("POST", "/api/v1/strategy/favorites/lookup", StandInReply{.body = R"({"params_hash":"h"})"});
    out = s.h.call("lab_lookup", {{"identity", identity()}});
    EXPECT_EQ(out.value, json({{"favorite_id", nullptr}, {"params_hash", "h"}}));
    // An error name without a code of its own becomes cabinet_refused, and the name limit survives
    // in params.kind.
    s.cabinet.http().replace("POST", "/api/v1/strategy/favorites/lookup", StandInReply{.status = 409, .body = R"({"error":"limit"})"});
    out = s.h.call("lab_lookup", {{"identity", identity()}});
    EXPECT_EQ(out.value["code"], "cabinet_refused");
    EXPECT_EQ(out.value["params"]["kind"], "limit");
}

TEST(LabCommands, ReportAndDelete) {
    SignedIn s;
    const std::string report = "/api/v1/strategy/favorites/3/report";
    // A 404 means there is no stored report, so the caller gets null and no error.
    s.cabinet.http().on("GET", report, StandInReply{.status = 404});
    Outcome out = s.h.call("lab_report_get", {{"favoriteId", 3}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, nullptr);
    // A time sent as the text "5" is read as the number 5. The absent interval, end_ms and report
    // are filled in as null.
    s.cabinet.http().replace("GET", report, StandInReply{.body = R"({"favorite_id":3,"candle_range":{"start_ms":"5"}})"});
    out = s.h.call("lab_report_get", {{"favoriteId", 3}});
    EXPECT_EQ(out.value, json::parse(R"({"favorite_id":3,"candle_range":{"interval":null,"start_ms":5,"end_ms":null},"report":null})"));
    s.cabinet.http().replace("GET", report, StandInReply{.body = "[]"});
    EXPECT_EQ(s.h.call("lab_report_get", {{"favoriteId", 3}}).value["code"], "cabinet_decode");

    // A negative id is valid and goes into the path as it is. The body of a successful delete is
    // ignored, so the answer is null whatever the service sent.
    s.cabinet.http().on("DELETE", "/api/v1/strategy/favorites/-3", StandInReply{.body = R"({"ok":true})"});
    out = s.h.call("lab_delete", {{"favoriteId", -3}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, nullptr);
    s.cabinet.http().on("DELETE", "/api/v1/strategy/favorites/4", StandInReply{.status = 500, .body = "x"});
    out = s.h.call("lab_delete", {{"favoriteId", 4}});
    EXPECT_EQ(out.value["code"], "cabinet_server");
    EXPECT_EQ(out.value["params"]["status"], 500);
}

// After a refused token the call is made once more, with the same body, and its answer is final.
TEST(LabCommands, RefusedTokenRefreshesOnceAndRepeatsTheSameRequest) {
    SignedIn s;
    const std::string path = "/api/v1/strategy/favorites/save-rerun";
    // This first call uses up the initial refresh, so the one during the save is caused by the
    // 401. An error object would pass this check as well, since the lookup's own answer does not
    // matter here.
    ASSERT_TRUE(s.h.call("lab_lookup", {{"identity", identity()}}).value.is_object());  // warms the session
    s.cabinet.http().on("POST", path, StandInReply{.status = 401});
    s.cabinet.http().on("POST", path, StandInReply{.body = R"({"favorite_id":1,"report_id":2})"});
    // Clearing the log leaves the queued replies in place, so the 401 and the success still wait
    // for the save.
    s.cabinet.http().clear_log();
    Outcome out = s.h.call("lab_save", {{"combo", combo()}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, json({{"favorite_id", 1}, {"report_id", 2}}));
    // The refresh request is in the log too, so the saves are picked out by path before their
    // bodies and tokens are compared.
    std::vector<zorvan::test::LoggedRequest> saves;
    for (const auto& r : s.cabinet.http().requests())
        if (r.path() == path) saves.push_back(r);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].body, saves[1].body);
    EXPECT_NE(saves[0].header("authorization"), saves[1].header("authorization"));

    // Both tries are refused this time. The caller gets session_expired after exactly two adds,
    // which shows there is no third attempt.
    s.cabinet.http().on("POST", "/api/v1/strategy/library/add", StandInReply{.status = 401});
    s.cabinet.http().on("POST", "/api/v1/strategy/library/add", StandInReply{.status = 401});
    s.cabinet.http().clear_log();
    out = s.h.call("library_add", {{"favoriteId", 1}});
    EXPECT_EQ(out.value["code"], "session_expired");
    int adds = 0;
    for (const auto& r : s.cabinet.http().requests()) adds += r.path() == "/api/v1/strategy/library/add";
    EXPECT_EQ(adds, 2);
}

TEST(LibraryCommands, PageAndAdd) {
    SignedIn s;
    s.cabinet.http().on("GET", "/api/v1/strategy/library", StandInReply{.body = R"({"data":[]})"});
    Outcome out = s.h.call("library_list", {{"page", 0}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, json({{"data", json::array()}, {"meta", nullptr}}));
    // The ampersands on both sides show that more parameters stand before and after the page part,
    // without fixing what they are.
    EXPECT_NE(s.last().target.find("&page=0&per_page=50&"), std::string::npos);
    s.cabinet.http().replace("GET", "/api/v1/strategy/library", StandInReply{.status = 200});
    EXPECT_EQ(s.h.call("library_list", {{"page", 2}}).value["code"], "cabinet_decode");

    s.cabinet.http().on("POST", "/api/v1/strategy/library/add", StandInReply{.body = R"({"added":false,"favorite_id":4})"});
    out = s.h.call("library_add", {{"favoriteId", 4}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, json({{"added", false}, {"favorite_id", 4}}));
    EXPECT_EQ(s.last().body, R"({"favorite_id":4})");
    // Without favorite_id the reply cannot be used. An add reports this as cabinet_server with
    // status 200, whereas an unreadable library page gives cabinet_decode.
    s.cabinet.http().replace("POST", "/api/v1/strategy/library/add", StandInReply{.body = R"({"added":true})"});
    out = s.h.call("library_add", {{"favoriteId", 4}});
    EXPECT_EQ(out.value["code"], "cabinet_server");
    EXPECT_EQ(out.value["params"]["status"], 200);
}

}  // namespace
}  // namespace zorvan::app
