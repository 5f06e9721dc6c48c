/*
 * Runs CabinetClient against a local TLS server to check which certificates it accepts, which
 * headers it sends and how it turns replies into values or CabinetError variants. A test registers
 * a reply by method and path, drives one call to its end through run(), then inspects the result
 * and the requests that the server logged. The tables pass whole replies to check() and show that
 * send_json and get_json read the same status or body differently.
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
using zorvan::test::TestCert;

// ASSERT_ macros need a void function, so a failed create() is only recorded here with its error
// text, and value() is still called.
CabinetClient client_for(CabinetStandIn& cabinet, std::chrono::milliseconds limit = CabinetClient::request_limit) {
    auto made = CabinetClient::create(Endpoint{cabinet.base_url(), cabinet.trust_anchor()}, limit);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return std::move(made).value();
}

// The .invalid top-level domain is reserved and never resolves, so a build left on its defaults
// connects nowhere. ends_with also makes the URL stop at the host: a port, a path or a trailing
// slash would fail.
TEST(CabinetEndpoint, BuildDefaultCannotReachARealHost) {
    std::string url = default_endpoint().base_url;
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    EXPECT_TRUE(url.ends_with(".invalid")) << url;
    EXPECT_FALSE(default_endpoint().trust_anchor_pem);
}

TEST(CabinetClientTls, VerifiesChainAndNameAndSendsSni) {
    CabinetStandIn cabinet;
    std::string token = cabinet.issue_session();
    token.replace(0, 2, "at");  // the pair's access token
    CabinetClient api = client_for(cabinet);
    // No reply is registered for this call: the server answers the profile request itself, with
    // the id and locale checked below.
    auto me = run(api.get_me(token));
    ASSERT_TRUE(me) << me.error().display();
    EXPECT_EQ(me->id, 7u);
    EXPECT_EQ(me->locale, "ru-RU");
    auto sent = cabinet.http().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sni, "localhost");
    EXPECT_EQ(sent[0].header("user-agent"), "VOKLA-Zorvan/1.6.1");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token);
    EXPECT_EQ(sent[0].header("accept"), "application/json");
    EXPECT_FALSE(sent[0].has_header("accept-language"));
}

// Each case breaks one condition: the signer, the host name or the set of trusted roots. The last
// one gives no anchor, so the test CA's certificate is judged by the system roots, which don't
// hold that CA.
TEST(CabinetClientTls, RefusesServersItMustNotTrust) {
    struct Case {
        const char* name;
        TestCert cert;
        bool system_roots;
    };
    for (const Case& c : {Case{"self-signed", TestCert::key_a, false},
                          Case{"wrong host name", TestCert::ca_leaf_wrong_name, false},
                          Case{"test CA not among the system roots", TestCert::ca_leaf, true}}) {
        SCOPED_TRACE(c.name);
        CabinetStandIn cabinet(c.cert);
        Endpoint endpoint{cabinet.base_url(), std::nullopt};
        if (!c.system_roots) endpoint.trust_anchor_pem = cabinet.trust_anchor();
        auto api = CabinetClient::create(endpoint);
        ASSERT_TRUE(api);
        auto me = run(api->get_me("t"));
        ASSERT_FALSE(me);
        const auto* t = std::get_if<CabinetError::Transport>(&me.error().v);
        ASSERT_NE(t, nullptr);
        // This is OpenSSL's text for a failed verification. It tells the case from a refused
        // connection, which is a Transport error too.
        EXPECT_NE(t->error.find("certificate verify failed"), std::string::npos) << t->error;
        // The handshake must fail before any HTTP is sent, or the bearer token would already have
        // reached the wrong server.
        EXPECT_TRUE(cabinet.http().requests().empty());
    }
}

TEST(CabinetClientLocale, TrimsClearsAndRefusesControlCharacters) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    CabinetClient copy = api;  // copies share the tag
    cabinet.http().on("GET", "/x", StandInReply{.body = "{}"});

    EXPECT_TRUE(api.set_locale("  en-US\t"));
    (void)run(copy.get_json<nlohmann::json>("/x", "t"));
    // The tag was set through api after copy was made, yet copy sends it, with the outer spaces
    // and the tab trimmed.
    EXPECT_EQ(cabinet.http().requests().back().header("accept-language"), "en-US");

    // CR and LF could start a header of their own, and 0x7f would slip past a test for codes below
    // 0x20 alone. The R after \x01 isn't a hex digit, so the escape ends there.
    for (std::string_view bad : {"ru-RU\r\nX-Evil: 1", "ru\nRU", "ru\x01RU", "ru-RU\x7f"}) {
        EXPECT_FALSE(api.set_locale(bad));
        EXPECT_EQ(api.locale(), "en-US");
    }
    for (std::optional<std::string_view> clear : {std::optional<std::string_view>("   "),
                                                  std::optional<std::string_view>(""),
                                                  std::optional<std::string_view>()}) {
        // Setting a tag in each round gives the next call something to clear; without it the later
        // rounds would pass even if clearing did nothing.
        EXPECT_TRUE(api.set_locale("ru-RU"));
        EXPECT_TRUE(api.set_locale(clear));
        (void)run(copy.get_json<nlohmann::json>("/x", "t"));
        EXPECT_FALSE(cabinet.http().requests().back().has_header("accept-language"));
    }
}

TEST(CabinetClientRequests, TokenThatWouldSplitAHeaderIsNotSent) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    auto r = run(api.send_json<nlohmann::json>("POST", "/x", "t\r\nX-Evil: 1", "{}"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Transport>(r.error().v));
    // The error must arise before sending, so the log stays empty.
    EXPECT_TRUE(cabinet.http().requests().empty());
}

TEST(CabinetClientRequests, SendJsonBodyAndHeaders) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    cabinet.http().on("PUT", "/api/v1/thing", StandInReply{.body = R"({"a":1})"});
    auto r = run(api.send_json<nlohmann::json>("PUT", "/api/v1/thing", "tok", R"({"b":2})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, nlohmann::json({{"a", 1}}));
    auto sent = cabinet.http().requests().at(0);
    EXPECT_EQ(sent.body, R"({"b":2})");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");
}

TEST(CabinetClientRequests, RedirectIsNotFollowed) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    // The target is a path that the server answers by itself, so following the redirect would end
    // in success and a second logged request.
    cabinet.http().on("GET", "/moved", StandInReply{.status = 302, .headers = {{"Location", "/api/v1/me"}}});
    auto r = run(api.get_json<nlohmann::json>("/moved", "t"));
    ASSERT_FALSE(r);
    const auto* s = std::get_if<CabinetError::Server>(&r.error().v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->status, 302);
    EXPECT_EQ(cabinet.http().requests().size(), 1u);
}

TEST(CabinetClientRequests, TimeLimitCoversTheWholeRequest) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet, std::chrono::milliseconds(200));
    // The reply is held for 5 s against a limit of 200 ms, so the limit runs out while the client
    // is still waiting.
    cabinet.http().on("GET", "/slow", StandInReply{.body = "{}", .delay = std::chrono::seconds(5)});
    auto r = run(api.get_json<nlohmann::json>("/slow", "t"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("timed out"), std::string::npos) << r.error().display();
    EXPECT_EQ(r.error().display().rfind("нет связи с сайтом VOKLA: ", 0), 0u);
}

// One expected outcome of a table row. For Value, text is the dumped JSON; status is compared for
// Server and retry_at for Refused, so rows leave the rest at their defaults.
struct Expect {
    std::string variant;  // Value, Unauthorized, Server, Refused, Decode
    std::uint16_t status = 0;
    std::string text{};   // Server/Refused message, Refused kind after '|', or Decode prefix
    std::optional<std::string> retry_at{};
};

std::string describe(const CabinetResult<nlohmann::json>& r) {
    if (r) return "Value " + r->dump();
    return r.error().debug();
}

// Compares one result with its row. A failed ASSERT_ returns from this function alone, so the
// caller's loop still runs the rows that follow.
void check(const CabinetResult<nlohmann::json>& r, const Expect& e) {
    SCOPED_TRACE(describe(r));
    if (e.variant == "Value") {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->dump(), e.text);
        return;
    }
    ASSERT_FALSE(r);
    const CabinetError& err = r.error();
    if (e.variant == "Unauthorized") {
        EXPECT_TRUE(std::holds_alternative<CabinetError::Unauthorized>(err.v));
        EXPECT_EQ(err.display(), "сессия истекла");
    } else if (e.variant == "Server") {
        const auto* s = std::get_if<CabinetError::Server>(&err.v);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->status, e.status);
        EXPECT_EQ(s->message, e.text);
    } else if (e.variant == "Refused") {
        const auto* f = std::get_if<CabinetError::Refused>(&err.v);
        ASSERT_NE(f, nullptr);
        // Message and kind share one string, split at the first bar: "нет такой
        // ссылки|share_not_found" gives the message before it and the kind after it. Without a
        // bar, npos + 1 wraps to 0 and both are compared with the whole text.
        auto bar = e.text.find('|');
        EXPECT_EQ(f->kind, e.text.substr(bar + 1));
        EXPECT_EQ(f->message, e.text.substr(0, bar));
        EXPECT_EQ(f->retry_at, e.retry_at);
    } else if (e.variant == "Decode") {
        EXPECT_TRUE(std::holds_alternative<CabinetError::Decode>(err.v));
    }
}

TEST(CabinetClientReplies, SendJsonStatusTable) {
    const std::string page = "<html><body>Bad gateway</body></html>";
    // One character over the limit: it comes back as 300 characters and an ellipsis, while exactly
    // 300 come back whole.
    const std::string long_text(301, 'x');
    const std::string exact_text(300, 'y');
    // 300 letters of two bytes each in UTF-8 make 600 bytes. The row expects them uncut, so the
    // limit counts characters, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    struct Case {
        StandInReply reply;
        Expect expect;
    };
    // An empty or blank 2xx body counts as JSON null, and 401 is Unauthorized whatever its body
    // holds. 409 is Refused even with a page or no body, and the kind then falls back to
    // "refused". 404 is Refused for share_not_found but stays Server for "gone". An HTML page is
    // replaced by a fixed sentence, and a message that is blank or not a string gives way to the
    // trimmed body.
    const std::vector<Case> cases = {
        {{.status = 204}, {"Value", 0, "null"}},
        {{.status = 200, .body = "  \n "}, {"Value", 0, "null"}},
        {{.status = 401, .body = R"({"anything":1})"}, {"Unauthorized"}},
        {{.status = 409, .body = R"({"error":"share_disabled","retry_at":"2026-12-16T10:00:00Z"})"},
         {"Refused", 0, "кабинет отказал: share_disabled|share_disabled", "2026-12-16T10:00:00Z"}},
        {{.status = 409, .body = page}, {"Refused", 0, "кабинет отказал: refused|refused"}},
        {{.status = 409}, {"Refused", 0, "кабинет отказал: refused|refused"}},
        {{.status = 409, .body = R"({"retry_at":"soon"})"}, {"Refused", 0, "кабинет отказал: refused|refused", "soon"}},
        {{.status = 404, .body = R"({"error":"share_not_found","message":"  нет такой ссылки "})"},
         {"Refused", 0, "нет такой ссылки|share_not_found"}},
        {{.status = 404, .body = R"({"error":"gone","message":"нет"})"}, {"Server", 404, "нет"}},
        {{.status = 502, .body = "\n\n  " + page}, {"Server", 502, "сервер ответил страницей, а не данными — запрос не дошёл до кабинета"}},
        {{.status = 500, .body = R"( {"message":"   "} )"}, {"Server", 500, R"({"message":"   "})"}},
        {{.status = 500, .body = R"({"message":5})"}, {"Server", 500, R"({"message":5})"}},
        {{.status = 500, .body = long_text}, {"Server", 500, std::string(300, 'x') + "…"}},
        {{.status = 500, .body = exact_text}, {"Server", 500, exact_text}},
        {{.status = 500, .body = cyrillic}, {"Server", 500, cyrillic}},
    };
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string path = "/case/" + std::to_string(i);
        cabinet.http().on("POST", path, cases[i].reply);
        check(run(api.send_json<nlohmann::json>("POST", path, "t")), cases[i].expect);
    }
}

// The empty body is read as null, which suits a plain JSON result but lacks the fields that
// UserInfo needs. The failure comes back as Server with the reply's own status, not as Decode.
TEST(CabinetClientReplies, SendJsonRecordFromAnEmptyBodyIsServer) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    cabinet.http().on("POST", "/r", StandInReply{.status = 204});
    auto r = run(api.send_json<UserInfo>("POST", "/r", "t"));
    ASSERT_FALSE(r);
    const auto* s = std::get_if<CabinetError::Server>(&r.error().v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->status, 204);
    EXPECT_EQ(s->message.rfind("не удалось разобрать ответ: ", 0), 0u) << s->message;
}

// Unlike send_json, get_json takes an empty 200 as Decode instead of null, and leaves
// share_not_found and share_disabled as Server errors.
TEST(CabinetClientReplies, GetJsonStatusTable) {
    struct Case {
        StandInReply reply;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {{.status = 200}, {"Decode"}},
        {{.status = 401}, {"Unauthorized"}},
        {{.status = 404, .body = R"({"error":"share_not_found","message":"нет"})"}, {"Server", 404, "нет"}},
        {{.status = 409, .body = R"({"error":"share_disabled"})"}, {"Server", 409, R"({"error":"share_disabled"})"}},
    };
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string path = "/case/" + std::to_string(i);
        cabinet.http().on("GET", path, cases[i].reply);
        check(run(api.get_json<nlohmann::json>(path, "t")), cases[i].expect);
    }
}

TEST(CabinetClientReplies, UserInfoReading) {
    CabinetStandIn cabinet;
    CabinetClient api = client_for(cabinet);
    // The id is required, so a body without it fails the whole record.
    cabinet.http().on("GET", "/api/v1/me", StandInReply{.body = R"({"email":"a@b"})"});
    auto missing_id = run(api.get_me("t"));
    ASSERT_FALSE(missing_id);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Decode>(missing_id.error().v));
    EXPECT_EQ(missing_id.error().display().rfind("не удалось разобрать ответ сайта: ", 0), 0u);

    // A null locale reads as absent, and unknown fields are skipped whatever their shape.
    cabinet.http().replace("GET", "/api/v1/me", StandInReply{.body = R"({"id":3,"locale":null,"extra":[1,{"x":2}]})"});
    auto me = run(api.get_me("t"));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->id, 3u);
    EXPECT_FALSE(me->locale);
}

// create() succeeds even for a port that refuses connections; the failure appears with the first
// request.
TEST(CabinetClientReplies, ServiceUnreachableIsTransport) {
    auto api = CabinetClient::create(Endpoint{"https://127.0.0.1:" + std::to_string(zorvan::test::refused_port()),
                                              zorvan::test::test_ca_pem()});
    ASSERT_TRUE(api);
    auto r = run(api->get_me("t"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<CabinetError::Transport>(r.error().v));
}

}  // namespace
}  // namespace zorvan::cabinet
