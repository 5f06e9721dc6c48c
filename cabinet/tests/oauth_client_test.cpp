#include "cabinet/oauth_client.h"

#include <gtest/gtest.h>

#include "cabinet/tests/await.h"
#include "tests/support/cabinet_stand_in.h"

namespace zorvan::cabinet {
namespace {

using testing::run;
using zorvan::test::CabinetStandIn;
using zorvan::test::StandInReply;

OAuthClient client_for(CabinetStandIn& cabinet) {
    auto made = OAuthClient::create(Endpoint{cabinet.base_url(), cabinet.trust_anchor()});
    EXPECT_TRUE(made);
    return std::move(made).value();
}

TEST(FormBody, EncodesLikeAFormSerializer) {
    // A space becomes "+", while "*", "-", "." and "_" stay as they are; "~" is escaped, unlike in
    // URI percent-encoding. "ü" is escaped by UTF-8 byte, hence the two groups %C3%BC.
    EXPECT_EQ(form_body({{"device_name", "my pc"}, {"k", "a*-._~/+&=ü"}}), "device_name=my+pc&k=a*-._%7E%2F%2B%26%3D%C3%BC");
    // An empty value keeps its key and the equals sign.
    EXPECT_EQ(form_body({{"token", ""}}), "token=");
}

TEST(DeviceIdentity, TrailingLocalSuffixes) {
    struct Case {
        const char* host;
        const char* name;
    };
    // The suffix is removed repeatedly and with exact case: "desk.local.local" loses both,
    // "desk.LOCAL" loses none. A host that is just ".local" gives an empty name.
    for (auto c : {Case{"desk.local.local", "desk"}, Case{"desk.LOCAL", "desk.LOCAL"}, Case{".local", ""},
                   Case{"desk.localx", "desk.localx"}, Case{"desk", "desk"}}) {
        EXPECT_EQ(device_name_from_host(c.host), c.name) << c.host;
    }
    auto [name, platform] = device_identity();
    // The platform text depends on the machine that runs the test, so just the presence of a space
    // is checked.
    EXPECT_EQ(platform.find(' ') != std::string::npos, true) << platform;
}

TEST(TokenPair, AReadingFailureNeverQuotesAToken) {
    // Both bodies put a number where a string token belongs. A reader that quotes the offending
    // value would put the digits into the error text; the message has to name the expected type
    // without them.
    for (const char* body : {R"({"access_token":918273645,"refresh_token":"r","expires_in":1})",
                             R"({"access_token":"a","refresh_token":-918273645.5,"expires_in":1})"}) {
        auto read = records::json::read_text<TokenPair>(body);
        ASSERT_FALSE(read) << body;
        EXPECT_EQ(read.error().text().find("918273645"), std::string::npos) << read.error().text();
        EXPECT_NE(read.error().text().find("expected a string"), std::string::npos) << read.error().text();
    }
}

TEST(OAuthClient, DeviceFlowAgainstTheStandIn) {
    CabinetStandIn cabinet;
    OAuthClient oauth = client_for(cabinet);
    auto code = run(oauth.request_device_code("my pc", "Linux x86_64"));
    ASSERT_TRUE(code) << code.error().display();
    EXPECT_EQ(code->user_code, cabinet.last_user_code());
    EXPECT_EQ(code->interval, 5u);

    // Index 0 is the device code request and index 1 the first poll; a request added before them
    // would shift both.
    auto sent = cabinet.http().requests().at(0);
    EXPECT_EQ(sent.body, "client_id=vokla-zorvan&device_name=my+pc&device_platform=Linux+x86_64");
    EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_FALSE(sent.has_header("authorization"));
    EXPECT_FALSE(sent.has_header("accept-language"));

    auto pending = run(oauth.poll_token(code->device_code));
    ASSERT_TRUE(pending);
    EXPECT_TRUE(std::holds_alternative<TokenPoll::Pending>(pending->v));
    EXPECT_EQ(cabinet.http().requests().at(1).body,
              "client_id=vokla-zorvan&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_code=" +
                  code->device_code);

    // Approval goes by the user code, polling by the device code; the same poll that was pending
    // now returns the tokens.
    cabinet.approve(code->user_code);
    auto approved = run(oauth.poll_token(code->device_code));
    ASSERT_TRUE(approved);
    // pair points into approved, which has to stay alive and unchanged until the end of the test.
    const auto* pair = std::get_if<TokenPoll::Approved>(&approved->v);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->tokens.token_type, "Bearer");

    // A device code works once. On a poll invalid_grant is a normal outcome, so the result holds a
    // value; the refresh below reports the same code as an error.
    auto spent = run(oauth.poll_token(code->device_code));
    ASSERT_TRUE(spent);
    EXPECT_TRUE(std::holds_alternative<TokenPoll::InvalidGrant>(spent->v));

    // The refresh grant rotates the pair: the spent refresh token is refused afterwards.
    auto rotated = run(oauth.refresh_tokens(pair->tokens.refresh_token));
    ASSERT_TRUE(rotated);
    EXPECT_NE(rotated->refresh_token, pair->tokens.refresh_token);
    EXPECT_EQ(cabinet.http().requests().back().body,
              "client_id=vokla-zorvan&grant_type=refresh_token&refresh_token=" + pair->tokens.refresh_token);
    auto again = run(oauth.refresh_tokens(pair->tokens.refresh_token));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), "сайт вернул ошибку: invalid_grant");

    ASSERT_TRUE(run(oauth.revoke_token(rotated->refresh_token)));
    // Unlike the token requests, revocation sends the token alone, without client_id.
    EXPECT_EQ(cabinet.http().requests().back().body, "token=" + rotated->refresh_token);
}

TEST(OAuthClient, PollOutcomes) {
    struct Case {
        StandInReply reply;
        std::size_t variant;  // index in TokenPoll::v, or npos for an error
        std::string text{};   // Other's code, or the error's display text
    };
    // No index of the variant can equal npos, so it can mark the rows that must fail.
    constexpr std::size_t error = std::string::npos;
    // The error code decides the outcome, not the status: access_denied comes with 403 and still
    // has its own alternative. Codes match by exact case, so "Authorization_Pending" falls to
    // Other with its spelling kept. A 200 reply without expires_in fails, while a missing
    // token_type or a null scope does not.
    const std::vector<Case> cases = {
        {{.status = 400, .body = R"({"error":"authorization_pending"})"}, 0},
        {{.status = 400, .body = R"({"error":"slow_down","error_description":"wait"})"}, 1},
        {{.status = 403, .body = R"({"error":"access_denied"})"}, 3},
        {{.status = 400, .body = R"({"error":"expired_token"})"}, 4},
        {{.status = 400, .body = R"({"error":"invalid_grant"})"}, 5},
        {{.status = 500, .body = R"({"error":"Authorization_Pending"})"}, 6, "Authorization_Pending"},
        {{.status = 400, .body = "not json"}, error, "неожиданный ответ сайта: oauth error body: error decoding response body"},
        {{.status = 200, .body = R"({"access_token":"a","refresh_token":"r"})"}, error,
         "неожиданный ответ сайта: token body: error decoding response body"},
        {{.status = 200, .body = R"({"access_token":"a","refresh_token":"r","expires_in":1,"scope":null})"}, 2},
    };
    CabinetStandIn cabinet;
    OAuthClient oauth = client_for(cabinet);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        cabinet.http().replace("POST", "/oauth/token", cases[i].reply);
        auto r = run(oauth.poll_token("dc"));
        if (cases[i].variant == error) {
            ASSERT_FALSE(r);
            EXPECT_TRUE(std::holds_alternative<DeviceLoginError::Bad>(r.error().v));
            EXPECT_EQ(r.error().display(), cases[i].text);
            continue;
        }
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->v.index(), cases[i].variant);
        if (auto* other = std::get_if<TokenPoll::Other>(&r->v)) {
            EXPECT_EQ(other->code, cases[i].text);
        }
        if (auto* ok = std::get_if<TokenPoll::Approved>(&r->v)) {
            // The row that gets here has no token_type in its body; "Bearer" is the default filled
            // in.
            EXPECT_EQ(ok->tokens.token_type, "Bearer");
            EXPECT_FALSE(ok->tokens.scope);
        }
    }
}

TEST(OAuthClient, ErrorRepliesOfTheOtherRequests) {
    CabinetStandIn cabinet;
    OAuthClient oauth = client_for(cabinet);

    // The four replies for this path are handed out in the order they are registered, matching the
    // texts in the loop below. The first two show that the description follows the code when there
    // is one. The other two lack the interval or make it negative, and both fail as an unreadable
    // body, so no default interval is assumed.
    cabinet.http().on("POST", "/oauth/device/code",
                      StandInReply{.status = 400, .body = R"({"error":"slow_down","error_description":"слишком часто"})"});
    cabinet.http().on("POST", "/oauth/device/code", StandInReply{.status = 400, .body = R"({"error":"bad_client"})"});
    cabinet.http().on("POST", "/oauth/device/code",
                      StandInReply{.body = R"({"device_code":"d","user_code":"u","verification_uri":"v",)"
                                           R"("verification_uri_complete":"w","expires_in":600})"});
    cabinet.http().on("POST", "/oauth/device/code",
                      StandInReply{.body = R"({"device_code":"d","user_code":"u","verification_uri":"v",)"
                                           R"("verification_uri_complete":"w","interval":-5,"expires_in":600})"});
    for (const char* text : {"сайт вернул ошибку: slow_down — слишком часто", "сайт вернул ошибку: bad_client",
                             "неожиданный ответ сайта: device_code body: error decoding response body",
                             "неожиданный ответ сайта: device_code body: error decoding response body"}) {
        auto r = run(oauth.request_device_code("n", "p"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), text);
    }

    // Without a readable error body the text falls back to the status and its reason phrase; 599
    // has none, hence the placeholder in the expected text.
    cabinet.http().on("POST", "/oauth/token", StandInReply{.status = 502, .body = "<html>Bad Gateway</html>"});
    cabinet.http().on("POST", "/oauth/token", StandInReply{.status = 599, .body = ""});
    for (const char* text : {"неожиданный ответ сайта: HTTP 502 Bad Gateway без разбираемого тела ошибки",
                             "неожиданный ответ сайта: HTTP 599 <unknown status code> без разбираемого тела ошибки"}) {
        auto r = run(oauth.refresh_tokens("rt"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), text);
    }

    // A 200 is enough for revocation: text that is no JSON does not make it fail.
    cabinet.http().on("POST", "/oauth/revoke", StandInReply{.status = 200, .body = "<not json>"});
    EXPECT_TRUE(run(oauth.revoke_token("x")));
}

TEST(OAuthClient, UnreachableServiceIsTransport) {
    auto oauth = OAuthClient::create(Endpoint{"https://127.0.0.1:" + std::to_string(zorvan::test::refused_port()),
                                              zorvan::test::test_ca_pem()});
    ASSERT_TRUE(oauth);
    auto r = run(oauth->poll_token("dc"));
    ASSERT_FALSE(r);
    // A failed connection is kept apart from a Bad reply. The check below covers the start of the
    // text, since the cause after the prefix can differ by platform.
    ASSERT_TRUE(std::holds_alternative<DeviceLoginError::Transport>(r.error().v));
    EXPECT_EQ(r.error().display().rfind("нет связи с сайтом VOKLA: ", 0), 0u);
}

}  // namespace
}  // namespace zorvan::cabinet
