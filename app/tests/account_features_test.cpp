#include <gtest/gtest.h>

#include "app/tests/account_harness.h"

namespace zorvan::app {
namespace {

using nlohmann::json;
using testing::AccountHarness;
using testing::Outcome;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

// Signed in with a live pair, so the first account call refreshes once and then runs.
struct SignedIn {
    CabinetStandIn cabinet;
    AccountHarness h{cabinet};
    SignedIn() { h.store_refresh(cabinet.issue_session()); }
    // Needs at least one logged request, because back() on an empty log is undefined. After a call
    // that refreshed first, the last entry is the account call itself.
    zorvan::test::LoggedRequest last() { return cabinet.http().requests().back(); }
};

// No refresh token is stored here, so the commands must stop at the sign-in check. The empty log
// at the end proves that not even a refresh was tried.
TEST(AccountFeatures, SignedOutCommandsFailBeforeAnyRequest) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    for (const char* name : {"lab_lists", "notify_settings", "notify_telegram_link", "app_update_check"}) {
        Outcome out = h.call(name);
        ASSERT_FALSE(out.ok) << name;
        EXPECT_EQ(out.value["code"], "login_required") << name;
    }
    EXPECT_TRUE(cabinet.http().requests().empty());
}

TEST(LabListCommands, ListingSaveAndDelete) {
    SignedIn s;
    // A 404 on the listing is not an error for the caller: the command succeeds with null.
    s.cabinet.http().on("GET", "/api/v1/strategy/lab-lists", StandInReply{.status = 404});
    Outcome none = s.h.call("lab_lists");
    ASSERT_TRUE(none.ok) << none.value;
    EXPECT_EQ(none.value, nullptr);

    s.cabinet.http().on("POST", "/api/v1/strategy/lab-lists", StandInReply{.body = R"({"data":{"id":5,"name":"","color":"red"}})"});
    s.cabinet.http().on("PATCH", "/api/v1/strategy/lab-lists/12", StandInReply{.body = R"({"data":{"id":12,"name":"x","color":"red"}})"});
    // A missing listId and a null one both mean a new list, so both go out as POST, and the body
    // carries no id. The reply leaves out position and count, and both are filled in as 0.
    for (json args : {json{{"name", ""}, {"color", "red"}}, json{{"listId", nullptr}, {"name", ""}, {"color", "red"}}}) {
        Outcome created = s.h.call("lab_list_save", args);
        ASSERT_TRUE(created.ok) << created.value;
        EXPECT_EQ(created.value, json({{"id", 5}, {"name", ""}, {"color", "red"}, {"position", 0}, {"count", 0}}));
        EXPECT_EQ(s.last().method, "POST");
        EXPECT_EQ(s.last().body, R"({"name":"","color":"red"})");
    }
    // A name of blanks is the service's to judge: sent as given.
    Outcome blank = s.h.call("lab_list_save", {{"name", "   "}, {"color", "red"}});
    ASSERT_TRUE(blank.ok) << blank.value;
    EXPECT_EQ(s.last().body, R"({"name":"   ","color":"red"})");
    // With an id the same command turns into a PATCH on that list's own path, here /lab-lists/12.
    Outcome changed = s.h.call("lab_list_save", {{"listId", 12}, {"name", "x"}, {"color", "red"}});
    ASSERT_TRUE(changed.ok);
    EXPECT_EQ(changed.value["id"], 12);

    // The log size is taken before the bad calls. A fractional id, an id given as text and a
    // missing id must all fail without adding a request.
    std::size_t sent = s.cabinet.http().requests().size();
    for (json bad : {json{{"listId", 1.5}, {"name", "x"}, {"color", "c"}}, json{{"listId", "12"}, {"name", "x"}, {"color", "c"}}}) {
        EXPECT_FALSE(s.h.call("lab_list_save", bad).ok);
    }
    EXPECT_FALSE(s.h.call("lab_list_delete").ok);
    EXPECT_EQ(s.cabinet.http().requests().size(), sent);

    s.cabinet.http().on("DELETE", "/api/v1/strategy/lab-lists/3", StandInReply{.status = 204});
    EXPECT_EQ(s.h.call("lab_list_delete", {{"listId", 3}}).value, nullptr);
    s.cabinet.http().on("DELETE", "/api/v1/strategy/lab-lists/4", StandInReply{.status = 500, .body = "boom"});
    Outcome failed = s.h.call("lab_list_delete", {{"listId", 4}});
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.value["code"], "cabinet_server");
    EXPECT_EQ(failed.value["params"]["status"], 500);
    // Each comparison adds 0 or 1, so the sum counts the requests for list 4. Exactly one shows
    // that a delete answered with 500 is not repeated.
    int deletes = 0;
    for (const auto& r : s.cabinet.http().requests()) deletes += r.target == "/api/v1/strategy/lab-lists/4";
    EXPECT_EQ(deletes, 1);
}

TEST(NotificationCommands, UpdateBodyAndRepeatAfterARejectedToken) {
    SignedIn s;
    s.cabinet.http().on("PUT", "/api/v1/notifications", StandInReply{.body = R"({"ok":true})"});
    struct Case {
        json args;
        const char* body;
    };
    // Keys come out in alphabetical order at each level, so trades before errors goes out as
    // errors before trades. A null prefs is left out of the body, while an empty channel and a
    // number inside prefs are passed on as given.
    for (const Case& c : {Case{{{"channel", "email"}, {"enabled", false}}, R"({"channel":"email","enabled":false})"},
                          Case{{{"channel", "telegram"}, {"prefs", {{"trades", true}, {"errors", false}}}},
                               R"({"channel":"telegram","prefs":{"errors":false,"trades":true}})"},
                          Case{{{"channel", "email"}, {"prefs", nullptr}}, R"({"channel":"email"})"},
                          Case{{{"prefs", {{"a", 1}}}, {"enabled", true}, {"channel", ""}},
                               R"({"channel":"","enabled":true,"prefs":{"a":1}})"}}) {
        Outcome out = s.h.call("notify_update", c.args);
        ASSERT_TRUE(out.ok) << out.value;
        EXPECT_EQ(out.value, json({{"ok", true}}));
        EXPECT_EQ(s.last().body, c.body);
    }

    // The first token is refused: one refresh, the same body sent once more.
    s.cabinet.expire_access_tokens();
    // replace drops the earlier success so that the 401 is served first, and the 200 queued behind
    // it answers the repeat.
    s.cabinet.http().replace("PUT", "/api/v1/notifications", StandInReply{.status = 401});
    s.cabinet.http().on("PUT", "/api/v1/notifications", StandInReply{.status = 200});
    s.cabinet.http().clear_log();
    Outcome out = s.h.call("notify_update", {{"channel", "email"}, {"enabled", true}});
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, nullptr);
    auto sent = s.cabinet.http().requests();
    // The three entries are the refused PUT, the refresh and the repeated PUT, which is why
    // entries 0 and 2 are compared. Their bodies must match and their tokens must differ.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].body, sent[2].body);
    EXPECT_NE(sent[0].header("authorization"), sent[2].header("authorization"));

    // An empty 200 is judged by each command on its own. The settings call needs a body and
    // reports cabinet_decode, while the link call and the update above accept it as null.
    s.cabinet.http().on("GET", "/api/v1/notifications", StandInReply{.status = 200});
    EXPECT_EQ(s.h.call("notify_settings").value["code"], "cabinet_decode");
    s.cabinet.http().on("POST", "/api/v1/notifications/telegram/link", StandInReply{.status = 200});
    EXPECT_EQ(s.h.call("notify_telegram_link").value, nullptr);
}

// A null reply means there is nothing newer to offer. The expected links are the linux ones, so
// the test assumes a Linux build.
TEST(UpdateCheck, NewerReleaseGivesThePlatformsLink) {
    SignedIn s;
    const std::string path = "/api/v1/terminal/release/latest";
    struct Case {
        std::string body;
        json reply;
    };
    const std::vector<Case> cases = {
        {R"({"version":"1.6.1","downloads":{"linux":"https://l"}})", nullptr},
        {R"({"version":"1.6.1.0"})", nullptr},
        {R"({"version":"1.6.0"})", nullptr},
        {R"({"version":"1.6.1-beta"})", nullptr},
        // Versions that do not read as numbers count their pieces as 0: never newer.
        {R"({"version":"v2.0"})", nullptr},
        {R"({"version":"latest"})", nullptr},
        {R"({"version":""})", nullptr},
        {R"({"version":"1.99999999999999999999"})", nullptr},
        {R"({"version":"1. 7","downloads":{"linux":"https://l"}})",
         {{"version", "1. 7"}, {"notes", ""}, {"download_url", "https://l"}}},
        {R"({"version":"1.6.10","notes":"n","downloads":{"linux":"https://l","windows":"https://w"}})",
         {{"version", "1.6.10"}, {"notes", "n"}, {"download_url", "https://l"}}},
        {R"({"version":"2.0.0","downloads":{"windows":"https://w"}})",
         {{"version", "2.0.0"}, {"notes", ""}, {"download_url", nullptr}}},
    };
    for (const Case& c : cases) {
        // The path is scripted anew for each row, otherwise the previous row's reply would still
        // be queued in front.
        s.cabinet.http().replace("GET", path, StandInReply{.body = c.body});
        Outcome out = s.h.call("app_update_check");
        ASSERT_TRUE(out.ok) << c.body << out.value;
        EXPECT_EQ(out.value, c.reply) << c.body;
    }
    s.cabinet.http().replace("GET", path, StandInReply{.status = 204});
    EXPECT_EQ(s.h.call("app_update_check").value, nullptr);
    // Unlike the lab-list listing, a 404 here is an error and not an empty answer.
    s.cabinet.http().replace("GET", path, StandInReply{.status = 404});
    EXPECT_EQ(s.h.call("app_update_check").value["code"], "cabinet_server");
}

// Covers how a refusal by the service turns into the code, message and params the caller sees,
// then what is sent for odd codes and for a new share.
TEST(ShareCommands, ErrorTable) {
    SignedIn s;
    const std::string path = "/api/v1/strategy/shares/open";
    struct Case {
        StandInReply reply;
        json error;
    };
    // The two known share errors keep their own name as the code. An unknown one such as too_many
    // becomes cabinet_refused, with its name kept in params.kind. The service's message is used
    // when there is one, otherwise a message is built from the error name. A 404 whose body is not
    // JSON is read as a service without share links.
    const std::vector<Case> cases = {
        {{.status = 404, .body = R"({"error":"share_not_found","message":"нет такой"})"},
         {{"code", "share_not_found"}, {"message", "нет такой"}, {"params", {{"kind", "share_not_found"}}}}},
        {{.status = 409, .body = R"({"error":"share_disabled","retry_at":"2027-01-01T00:00:00Z"})"},
         {{"code", "share_disabled"},
          {"message", "кабинет отказал: share_disabled"},
          {"params", {{"kind", "share_disabled"}, {"retry_at", "2027-01-01T00:00:00Z"}}}}},
        {{.status = 409, .body = R"({"error":"too_many"})"},
         {{"code", "cabinet_refused"}, {"message", "кабинет отказал: too_many"}, {"params", {{"kind", "too_many"}}}}},
        {{.status = 404, .body = "<html>nope</html>"},
         {{"code", "share_unsupported"}, {"message", "кабинет ещё не знает про ссылки на настройки"}}},
    };
    for (const Case& c : cases) {
        s.cabinet.http().replace("POST", path, c.reply);
        Outcome out = s.h.call("share_open", {{"code", "ABCDEFGHIJ"}});
        ASSERT_FALSE(out.ok);
        EXPECT_EQ(out.value, c.error);
    }
    // An empty 200 cannot give the opened share, so it is reported as cabinet_server with status
    // 200. This reply stays in place for the odd codes below, which is why they expect the same
    // error.
    s.cabinet.http().replace("POST", path, StandInReply{.status = 200});
    Outcome unreadable = s.h.call("share_open", {{"code", "ABCDEFGHIJ"}});
    EXPECT_EQ(unreadable.value["code"], "cabinet_server");
    EXPECT_EQ(unreadable.value["params"]["status"], 200);

    // A code with blanks around it, or of another length, goes out as typed: the service answers.
    for (const char* code : {" abc12 ", "", "ABCDEFGHIJK"}) {
        EXPECT_EQ(s.h.call("share_open", {{"code", code}}).value["code"], "cabinet_server") << code;
        EXPECT_EQ(s.last().body, json({{"code", code}}).dump()) << code;
    }

    // A numeric code and a missing body fail while the arguments are read, so the log must not
    // grow.
    std::size_t sent = s.cabinet.http().requests().size();
    EXPECT_FALSE(s.h.call("share_open", {{"code", 5}}).ok);
    EXPECT_FALSE(s.h.call("share_create").ok);
    EXPECT_EQ(s.cabinet.http().requests().size(), sent);

    s.cabinet.http().on("POST", "/api/v1/strategy/shares", StandInReply{.body = R"({"code":"ABC","url":"https://u"})"});
    Outcome created = s.h.call("share_create", {{"body", {{"symbol", "X"}, {"params", nullptr}}}});
    ASSERT_TRUE(created.ok) << created.value;
    EXPECT_EQ(created.value, json({{"code", "ABC"}, {"url", "https://u"}}));
    // The value of the body argument is sent as the whole request, without a wrapper around it.
    // Its keys are sorted, and a null inside it is kept.
    EXPECT_EQ(s.last().body, R"({"params":null,"symbol":"X"})");

    // A refused token: one refresh, and the same sorted body once more.
    s.cabinet.expire_access_tokens();
    s.cabinet.http().replace("POST", "/api/v1/strategy/shares", StandInReply{.status = 401});
    s.cabinet.http().on("POST", "/api/v1/strategy/shares", StandInReply{.body = R"({"code":"D","url":"https://d"})"});
    s.cabinet.http().clear_log();
    Outcome again = s.h.call("share_create", {{"body", {{"window", {{"to_ms", 2}, {"from_ms", 1}}}, {"code", nullptr}}}});
    ASSERT_TRUE(again.ok) << again.value;
    // The refresh is logged between the two creates, so the entries are picked by path and not by
    // position.
    std::vector<zorvan::test::LoggedRequest> creates;
    for (const auto& r : s.cabinet.http().requests())
        if (r.path() == "/api/v1/strategy/shares") creates.push_back(r);
    ASSERT_EQ(creates.size(), 2u);
    // Sorting reaches nested objects too: to_ms was given before from_ms but goes out after it.
    EXPECT_EQ(creates[0].body, R"({"code":null,"window":{"from_ms":1,"to_ms":2}})");
    EXPECT_EQ(creates[1].body, creates[0].body);
    EXPECT_NE(creates[0].header("authorization"), creates[1].header("authorization"));
}

}  // namespace
}  // namespace zorvan::app
