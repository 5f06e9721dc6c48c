#include "app/cabinet_session.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/detached.hpp>

#include <future>
#include <thread>

#include "app/error_reply.h"
#include "app/tests/account_harness.h"
#include "app/tests/app_test_util.h"
#include "cabinet/tests/await.h"
#include "tests/support/cabinet_stand_in.h"

namespace zorvan::app {
namespace {

using cabinet::testing::run;
using nlohmann::json;
using testing::Harness;
using testing::AccountHarness;
using testing::Outcome;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

// Starts an awaited operation on the pool; its result arrives through the future.
template <class T>
std::future<T> start(boost::asio::thread_pool& pool, boost::asio::awaitable<T> op) {
    // The promise is shared because the coroutine keeps it after start has returned; the future
    // has to be taken before the promise is moved away.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // The operation and the promise are parameters rather than captures, so they live in the
    // coroutine frame. Captures would live in the lambda object, which is gone once start returns.
    auto body = [](boost::asio::awaitable<T> inner, std::shared_ptr<std::promise<T>> p) -> boost::asio::awaitable<void> {
        // An operation that throws skips set_value; the detached handler drops the exception, and
        // get() on the future then reports a broken promise.
        p->set_value(co_await std::move(inner));
    };
    boost::asio::co_spawn(pool, body(std::move(op), std::move(promise)), boost::asio::detached);
    return future;
}

std::string access_of(const std::string& refresh) { return "at" + refresh.substr(2); }

// Counts by path alone, whatever the method, and only since the last clear_log. The const_cast is
// there because http() is called on a const reference.
int count(const CabinetStandIn& cabinet, std::string_view path) {
    int n = 0;
    for (const auto& r : const_cast<CabinetStandIn&>(cabinet).http().requests()) n += r.path() == path;
    return n;
}

std::string code_of(const ErrorChain& chain) { return refusal_from_error(chain).code; }

// --- The device sign-in commands ---

TEST(SignIn, DeviceFlowStoresTheRefreshTokenAndWarmsTheCache) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    Outcome started = h.call("login_start");
    ASSERT_TRUE(started.ok) << started.value;
    EXPECT_EQ(started.value["user_code"], cabinet.last_user_code());
    EXPECT_EQ(started.value["interval"], 5);
    std::string device_code = started.value["device_code"];
    EXPECT_FALSE(CabinetStandIn::form_field(cabinet.http().requests().at(0), "device_platform").empty());

    // The same device code is polled twice, before and after the approval, so only the approval
    // can account for the changed outcome.
    EXPECT_EQ(h.call("login_poll", {{"deviceCode", device_code}}).value, json({{"outcome", "pending"}}));
    cabinet.approve(cabinet.last_user_code());
    EXPECT_EQ(h.call("login_poll", {{"deviceCode", device_code}}).value, json({{"outcome", "approved"}}));
    ASSERT_TRUE(h.stored_refresh());

    // The approved pair is used as it is: no refresh before the first account call.
    auto me = h.me();
    ASSERT_TRUE(me) << me.error().joined(": ");
    // The log alone would not show where the token came from; zero refreshes together with the
    // bearer check below proves that the pair from the poll was cached.
    EXPECT_EQ(cabinet.refreshes(), 0);
    EXPECT_EQ(cabinet.http().requests().back().header("authorization"), "Bearer " + access_of(*h.stored_refresh()));
}

TEST(SignIn, PollOutcomes) {
    struct Case {
        StandInReply reply;
        json outcome;
    };
    // The first four bodies map to plain outcomes, with invalid_grant treated like expired_token.
    // An unknown error name is passed on in the error's params, and a body that is not JSON gives
    // cabinet_oauth with the decoding failure as detail.
    const std::vector<Case> cases = {
        {{.status = 400, .body = R"({"error":"slow_down"})"}, {{"outcome", "slow_down"}}},
        {{.status = 400, .body = R"({"error":"access_denied"})"}, {{"outcome", "denied"}}},
        {{.status = 400, .body = R"({"error":"expired_token"})"}, {{"outcome", "expired"}}},
        {{.status = 400, .body = R"({"error":"invalid_grant"})"}, {{"outcome", "expired"}}},
        {{.status = 400, .body = R"({"error":"server_busy"})"},
         {{"outcome", "failed"},
          {"error", {{"code", "cabinet_site_error"}, {"message", "сайт вернул: server_busy"}, {"params", {{"code", "server_busy"}}}}}}},
        {{.status = 400, .body = "oops"},
         {{"outcome", "failed"},
          {"error",
           {{"code", "cabinet_oauth"},
            {"message", "неожиданный ответ сайта: oauth error body: error decoding response body"},
            {"params", {{"detail", "неожиданный ответ сайта: oauth error body: error decoding response body"}}}}}}},
    };
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    for (const Case& c : cases) {
        cabinet.http().replace("POST", "/oauth/token", c.reply);
        Outcome polled = h.call("login_poll", {{"deviceCode", "dc"}});
        // Even a "failed" outcome is a successful command: the error travels inside the value, so
        // polling does not end in a refusal.
        EXPECT_TRUE(polled.ok);
        EXPECT_EQ(polled.value, c.outcome);
    }
    EXPECT_FALSE(h.stored_refresh());
}

TEST(SignIn, UnreachableServiceAndStartRefusals) {
    // Nothing listens on the refused port, so the connection itself fails. The poll reports that
    // inside its outcome, while login_start below turns the same failure into a refusal.
    AccountHarness offline("https://127.0.0.1:" + std::to_string(zorvan::test::refused_port()), zorvan::test::test_ca_pem());
    Outcome polled = offline.call("login_poll", {{"deviceCode", "dc"}});
    ASSERT_TRUE(polled.ok);
    EXPECT_EQ(polled.value["outcome"], "failed");
    EXPECT_EQ(polled.value["error"]["code"], "cabinet_unreachable");
    Outcome started = offline.call("login_start");
    ASSERT_FALSE(started.ok);
    EXPECT_EQ(started.value["code"], "cabinet_unreachable");

    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    // Replies scripted for one route are used in the order they were added: the first login_start
    // below meets the 429, the second the 400.
    cabinet.http().on("POST", "/oauth/device/code", StandInReply{.status = 429, .body = R"({"error":"slow_down"})"});
    cabinet.http().on("POST", "/oauth/device/code", StandInReply{.status = 400, .body = R"({"error":"invalid_request"})"});
    started = h.call("login_start");
    ASSERT_FALSE(started.ok);
    EXPECT_EQ(started.value, json({{"code", "login_rate_limited"},
                                   {"message", "Слишком много начатых входов с этого адреса. Незавершённые попытки "
                                               "освобождают место сами — подождите до 10 минут и повторите."}}));
    started = h.call("login_start");
    ASSERT_FALSE(started.ok);
    EXPECT_EQ(started.value["code"], "cabinet_oauth");
    EXPECT_EQ(started.value["message"], "сайт вернул ошибку: invalid_request");
}

TEST(SignIn, ApprovalWhoseTokenCannotBeStoredIsRejectedAndNotCached) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    std::string device_code = h.call("login_start").value["device_code"];
    cabinet.approve(cabinet.last_user_code());
    // Set only after the approval, so the poll does obtain a token pair and fails at the step of
    // storing it.
    h.credentials->fail_write = true;
    Outcome polled = h.call("login_poll", {{"deviceCode", device_code}});
    ASSERT_FALSE(polled.ok);
    EXPECT_EQ(polled.value["code"], "client_internal");
    EXPECT_NE(polled.value["message"].get<std::string>().find("store refresh token"), std::string::npos);
    auto token = run(session_access_token(h.session()));
    ASSERT_TRUE(token);
    // The outer result succeeds and the inner optional is empty, which is how the session says
    // that nobody is signed in. A cached pair would have shown up here.
    EXPECT_FALSE(token->has_value());
}

TEST(SignIn, NewSignInIsNotOverwrittenByARefreshInFlight) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    // The delay keeps the refresh unanswered long enough for adopt_tokens to run against it; the
    // loop below waits until its request has really reached the service.
    cabinet.set_refresh_delay(std::chrono::milliseconds(300));
    boost::asio::thread_pool pool(2);
    auto refreshing = start(pool, session_access_token(h.session()));
    while (count(cabinet, "/oauth/token") == 0) std::this_thread::yield();

    cabinet::TokenPair fresh{"at-new", "rt-new", "Bearer", 60, std::nullopt};
    ASSERT_TRUE(run(h.session().adopt_tokens(fresh)));
    ASSERT_TRUE(refreshing.get());
    // The rotated token from the older refresh must lose in both places, first in the store and
    // then in the pair in memory.
    EXPECT_EQ(h.stored_refresh(), "rt-new");
    auto token = run(session_access_token(h.session()));
    EXPECT_EQ(**token, "at-new");
}

// --- The session ---

TEST(Session, ConcurrentColdCallersShareOneRefresh) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    std::string old_refresh = cabinet.issue_session();
    h.store_refresh(old_refresh);
    // Without the delay the first refresh could finish before the other callers arrive, and they
    // would find a warm cache instead of sharing the refresh.
    cabinet.set_refresh_delay(std::chrono::milliseconds(100));
    boost::asio::thread_pool pool(4);
    std::vector<std::future<base::Result<cabinet::UserInfo, ErrorChain>>> calls;
    for (int i = 0; i < 6; ++i) {
        calls.push_back(start(pool, with_session_token(h.state->cabinet, [](CabinetClient api, std::string t) {
                                  return api.get_me(std::move(t));
                              })));
    }
    for (auto& c : calls) EXPECT_TRUE(c.get());
    // Six callers on four threads and still one refresh. A refresh rotates the stored token, so a
    // second one starting from the old token would have nothing valid to present.
    EXPECT_EQ(cabinet.refreshes(), 1);
    ASSERT_NE(h.stored_refresh(), old_refresh);
    for (const auto& r : cabinet.http().requests()) {
        if (r.path() == "/api/v1/me") {
            EXPECT_EQ(r.header("authorization"), "Bearer " + access_of(*h.stored_refresh()));
        }
    }
}

TEST(Session, UnauthorizedGivesOneForcedRefreshAndOneRepeat) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    ASSERT_TRUE(h.me());
    // Only the service forgets the access token; the client still holds it as good, so the next
    // call has to learn of the expiry from a 401.
    cabinet.expire_access_tokens();
    cabinet.http().clear_log();
    ASSERT_TRUE(h.me());
    auto sent = cabinet.http().requests();
    // The three requests are the refused call, the forced refresh and the repeat. The two account
    // calls must differ in their bearer token, or the repeat would have reused the refused one.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path(), "/api/v1/me");
    EXPECT_EQ(sent[1].path(), "/oauth/token");
    EXPECT_EQ(sent[2].path(), "/api/v1/me");
    EXPECT_NE(sent[0].header("authorization"), sent[2].header("authorization"));

    // A second 401 is final.
    cabinet.http().on("GET", "/api/v1/me", StandInReply{.status = 401});
    cabinet.http().clear_log();
    auto me = h.me();
    ASSERT_FALSE(me);
    auto body = refusal_from_error(me.error());
    EXPECT_EQ(body.code, "session_expired");
    EXPECT_EQ(body.message, "сессия истекла");
    // The scripted 401 answers the first try and the repeat alike, and the refresh between them
    // succeeds. Two account calls and one refresh show that the session does not loop.
    EXPECT_EQ(count(cabinet, "/api/v1/me"), 2);
    EXPECT_EQ(count(cabinet, "/oauth/token"), 1);
}

TEST(Session, RevokedSignInDeletesTheStoredTokenAndSignsOut) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    ASSERT_TRUE(h.me());
    // This takes away the refresh token as well, so the forced refresh fails too. The code is
    // session_expired as after a second 401, but the message asks the user to sign in again.
    cabinet.revoke_all();
    auto me = h.me();
    ASSERT_FALSE(me);
    auto body = refusal_from_error(me.error());
    EXPECT_EQ(body.code, "session_expired");
    EXPECT_EQ(body.message, "сессия истекла — войдите заново");
    EXPECT_FALSE(h.stored_refresh());

    cabinet.http().clear_log();
    auto again = h.me();
    ASSERT_FALSE(again);
    EXPECT_EQ(code_of(again.error()), "login_required");
    // With the stored token deleted, the next call is refused locally, under a different code and
    // without any request.
    EXPECT_TRUE(cabinet.http().requests().empty());
}

TEST(Session, FailedRefreshKeepsTheStoredTokenForTheNextTry) {
    AccountHarness h("https://127.0.0.1:" + std::to_string(zorvan::test::refused_port()), zorvan::test::test_ca_pem());
    h.store_refresh("rt-kept");
    auto me = h.me();
    ASSERT_FALSE(me);
    EXPECT_EQ(code_of(me.error()), "cabinet_unreachable");
    // The front link of the chain names the step that failed, while the code is still derived from
    // the connection error behind it.
    EXPECT_EQ(me.error().links().front().display(), "refresh session");
    EXPECT_EQ(h.stored_refresh(), "rt-kept");

    CabinetStandIn cabinet;
    AccountHarness other(cabinet);
    other.store_refresh(cabinet.issue_session());
    // This is also a 400 from the token route, but its error name does not say that the sign-in is
    // gone, so the stored token must survive, unlike after a revocation.
    cabinet.http().on("POST", "/oauth/token", StandInReply{.status = 400, .body = R"({"error":"temporarily_unavailable"})"});
    auto refused = other.me();
    ASSERT_FALSE(refused);
    EXPECT_EQ(code_of(refused.error()), "cabinet_oauth");
    EXPECT_TRUE(other.stored_refresh());
}

TEST(Session, WriteFailureAfterRefreshDropsThePair) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    std::string refresh = cabinet.issue_session();
    h.store_refresh(refresh);
    h.credentials->fail_write = true;
    ASSERT_FALSE(h.me());
    EXPECT_EQ(h.stored_refresh(), refresh);
    // The refreshed pair could not be saved, so it is not used even once: the account call is
    // never sent and the store keeps the old token.
    EXPECT_EQ(count(cabinet, "/api/v1/me"), 0);
}

TEST(Session, SignedOutSendsNothing) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    auto me = h.me();
    ASSERT_FALSE(me);
    auto body = refusal_from_error(me.error());
    EXPECT_EQ(body.code, "login_required");
    EXPECT_EQ(body.message, "нужно войти в аккаунт VOKLA");
    EXPECT_TRUE(cabinet.http().requests().empty());
}

// --- logout ---

TEST(Logout, RevokesTheCachedPairsTokenAndWipes) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    ASSERT_TRUE(h.me());  // warm: the pair holds the rotated token
    std::string cached_refresh = *h.stored_refresh();
    // The store now disagrees with the pair in memory, so the revoked list below shows which of
    // the two tokens logout picked.
    h.credentials->entries["cabinet_refresh_token"] = "rt-other";  // the store is not asked
    // The pairing token and the locale have nothing to do with the account session; they are here
    // so that the wipe has another secret and a setting to clear.
    ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "p"));
    ASSERT_TRUE(h.state->store->update_settings([](Settings& s) { s.cabinet_locale = "ru-RU"; }));
    Outcome out = h.call("logout");
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, nullptr);
    EXPECT_EQ(cabinet.revoked(), std::vector<std::string>{cached_refresh});
    EXPECT_TRUE(h.credentials->entries.empty());
    EXPECT_EQ(h.state->store->load_settings(), Settings{});
    EXPECT_EQ(code_of(h.me().error()), "login_required");
}

TEST(Logout, WipesWhateverTheRevocationGives) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    Outcome nothing = h.call("logout");  // neither a cached pair nor a stored token
    EXPECT_TRUE(nothing.ok);
    EXPECT_TRUE(cabinet.http().requests().empty());

    h.store_refresh("rt-stored");
    cabinet.http().on("POST", "/oauth/revoke", StandInReply{.status = 503, .body = "<html></html>"});
    Outcome failed_revoke = h.call("logout");
    EXPECT_TRUE(failed_revoke.ok);
    EXPECT_EQ(cabinet.revoked(), std::vector<std::string>{});  // the scripted reply answered it
    // With no cached pair, logout falls back to the stored token and sends that for revocation.
    // The 503 in reply does not keep the token from being deleted.
    EXPECT_EQ(CabinetStandIn::form_field(cabinet.http().requests().back(), "token"), "rt-stored");
    EXPECT_FALSE(h.stored_refresh());
}

// A command that comes while the revocation is still out waits for the whole sign-out, so it
// finds no token to refresh with: the user ends signed out, in memory and in the store.
TEST(Logout, ACommandQueuedBehindAFailedRevocationFindsTheUserSignedOut) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    cabinet.http().on("POST", "/oauth/revoke",
                      StandInReply{.status = 503, .body = "busy", .delay = std::chrono::milliseconds(1500)});
    auto logout = std::async(std::launch::async, [&] { return h.call("logout"); });
    // After 300 ms the revocation, held for 1500 ms, should be in flight with about 1200 ms left,
    // so the account call starts in the middle of the sign-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto me = std::async(std::launch::async, [&] { return h.me(); });
    Outcome out = logout.get();
    ASSERT_TRUE(out.ok) << out.value;
    auto queued = me.get();
    ASSERT_FALSE(queued);
    EXPECT_EQ(code_of(queued.error()), "login_required");
    // Had the queued call run before the wipe, it would have found the stored token and refreshed
    // with it.
    EXPECT_EQ(cabinet.refreshes(), 0);
    EXPECT_FALSE(h.stored_refresh());
    EXPECT_TRUE(h.credentials->entries.empty());
    auto token = run(session_access_token(h.session()));
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->has_value());
}

TEST(Logout, SecretThatCannotBeDeletedIsReported) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh("rt-stuck");
    h.credentials->fail_remove = true;
    Outcome out = h.call("logout");
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.value["code"], "client_internal");
    // The message has to name the entry that stayed behind, because logout cannot claim success
    // while a secret remains.
    EXPECT_NE(out.value["message"].get<std::string>().find("cabinet_refresh_token"), std::string::npos);
}

// --- session_status ---

json status(AccountHarness& h) {
    Outcome out = h.call("session_status");
    EXPECT_TRUE(out.ok);
    return out.value;
}

TEST(SessionStatus, FirstStartSendsNothing) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    Outcome out = h.call("session_status");
    ASSERT_TRUE(out.ok);
    // Comparing the dumped text fixes the exact set of fields, nulls included. The JSON library
    // sorts object keys, so the order is stable.
    EXPECT_EQ(out.value.dump(), R"({"locale":null,"logged_in":false,"vps_connected":false,"vps_host":null})");
    EXPECT_TRUE(cabinet.http().requests().empty());
}

TEST(SessionStatus, LearnsTheAccountLocaleOnce) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    // The spaces around the tag are deliberate: the locale is kept and returned exactly as the
    // service sent it.
    cabinet.set_me(R"({"id":1,"locale":" en-US "})");
    json first = status(h);
    EXPECT_EQ(first, json({{"logged_in", true}, {"vps_connected", false}, {"vps_host", nullptr}, {"locale", " en-US "}}));
    EXPECT_EQ(h.state->store->load_settings().cabinet_locale, " en-US ");
    cabinet.http().clear_log();
    EXPECT_EQ(status(h)["locale"], " en-US ");
    // The second status takes the locale from the saved settings, so it needs no account call.
    EXPECT_TRUE(cabinet.http().requests().empty());
}

TEST(SessionStatus, BlankLocaleOrUnreachableServiceLearnsNothing) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh(cabinet.issue_session());
    // A locale of blanks only counts as none, just like null: nothing is saved, so a later status
    // can still learn it.
    for (const char* me : {R"({"id":1,"locale":"  "})", R"({"id":1,"locale":null})"}) {
        cabinet.set_me(me);
        json view = status(h);
        EXPECT_EQ(view["locale"], nullptr);
        EXPECT_EQ(view["logged_in"], true);
        EXPECT_FALSE(h.state->store->load_settings().cabinet_locale);
    }
    cabinet.http().on("GET", "/api/v1/me", StandInReply{.close_without_answer = true});
    // Being logged in does not depend on reaching the service; a dropped connection costs only the
    // locale.
    EXPECT_EQ(status(h)["logged_in"], true);
}

TEST(SessionStatus, ServerRecordAndPairingToken) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    VpsRecord vps{"203.0.113.5", 22, 8443, "", std::string(64, 'a'), "1.0"};
    ASSERT_TRUE(h.state->store->save_settings(Settings{vps, "ru-RU"}));
    json view = status(h);
    // A server record alone gives the host but not a connection; the pairing token is missing
    // here.
    EXPECT_EQ(view["vps_connected"], false);
    EXPECT_EQ(view["vps_host"], "203.0.113.5");
    EXPECT_EQ(view["locale"], "ru-RU");

    // The cache has to go first, or the secrets could be answered from memory and the failing read
    // would never be reached.
    h.state->store->clear_secret_cache();
    h.credentials->fail_read = true;
    view = status(h);
    // The same read failure is taken in two ways: the pairing token counts as present, the sign-in
    // as absent.
    EXPECT_EQ(view["vps_connected"], true);
    EXPECT_EQ(view["logged_in"], false);
}

TEST(SessionStatus, RevokedSignInShowsOnTheNextCall) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    h.store_refresh("rt-unknown");  // the service does not know it: invalid_grant
    // The first status finds a stored token and reports a sign-in, but looking up the unknown
    // locale makes it refresh, and invalid_grant deletes the token. The second status therefore
    // sees none.
    EXPECT_EQ(status(h)["logged_in"], true);
    EXPECT_EQ(status(h)["logged_in"], false);
}

// --- set_locale ---

TEST(SetLocaleTag, ControlCharacterInsideIsRefusedAndTheTagKept) {
    CabinetStandIn cabinet;
    AccountHarness h(cabinet);
    ASSERT_TRUE(h.call("set_locale", {{"tag", "ru-RU"}}).ok);
    Outcome refused = h.call("set_locale", {{"tag", "en-US\r\nX-Injected: 1"}});
    ASSERT_FALSE(refused.ok);
    // A bad argument is refused with a plain string rather than an object with a code, and the
    // check below shows that the earlier tag is still in force.
    EXPECT_EQ(refused.value, "invalid args `tag` for command `set_locale`: the language tag holds a control character");
    EXPECT_EQ(h.state->cabinet->api.locale(), "ru-RU");
}

}  // namespace
}  // namespace zorvan::app
