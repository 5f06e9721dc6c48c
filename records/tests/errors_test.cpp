// The error code table, refusals and error bodies, typed errors and their replies.
#include <gtest/gtest.h>

#include "records/errors/error_body.h"
#include "records/errors/error_chain.h"
#include "records/errors/error_code.h"
#include "records/errors/typed_errors.h"

namespace zorvan::records {
namespace {

// Pins the numbers and names of the error codes and the exact JSON that errors turn into. A
// Refusal becomes an ErrorBody through into_body, and the typed cabinet and sign-in errors become
// one through their reply functions; write_error_body then gives the text that is compared. An
// ErrorChain holds typed errors and context texts from the outermost to the root cause, and one of
// its links can be turned into a body as well. Codes, parameter order and message wording are
// compared in full, so changing any of these in the records means changing the expectations here.
TEST(ErrorCodes, TableNamesAndNumbers) {
    EXPECT_EQ(error_code_name(ErrorCode::Internal), "internal");
    // Going from a bare number to a name catches a renumbered code, which a check by enumerator
    // alone would miss.
    EXPECT_EQ(error_code_name(static_cast<ErrorCode>(9)), "refused");
    EXPECT_EQ(error_code_name(static_cast<ErrorCode>(223)), "client_internal");
    EXPECT_EQ(error_code_name(static_cast<ErrorCode>(250)), "daemon_downgrade");
    EXPECT_EQ(error_code_debug_name(ErrorCode::PreflightNoSha256sum), "PreflightNoSha256sum");
    EXPECT_EQ(error_code_debug_name(ErrorCode::ExchangeNoFunds), "ExchangeNoFunds");
    EXPECT_EQ(static_cast<int>(ErrorCode::Transport), 184);
    EXPECT_EQ(static_cast<int>(ErrorCode::TransportTimeout), 166);
    EXPECT_EQ(static_cast<int>(ErrorCode::CoinsNotResumed), 129);
    EXPECT_EQ(static_cast<int>(ErrorCode::PositionOpenUnpair), 215);
    EXPECT_EQ(static_cast<int>(ErrorCode::GridRungRemoved), 176);
    int known = 0;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int i = 0; i < 256; ++i) {
        if (!error_code_known(static_cast<std::uint8_t>(i))) continue;
        ++known;
        // Every CamelCase name follows from its snake_case name.
        std::string snake(error_code_name(static_cast<ErrorCode>(i))), camel;
        // Starts true so that the first letter is raised too: host_key_changed becomes
        // HostKeyChanged, each underscore being dropped and raising the character after it.
        bool up = true;
        for (char c : snake) {
            if (c == '_') {
                up = true;
                continue;
            }
            camel += up ? static_cast<char>(std::toupper(c)) : c;
            up = false;
        }
        EXPECT_EQ(error_code_debug_name(static_cast<ErrorCode>(i)), camel);
        // The name has to lead back to the same number, so two codes sharing one name would fail
        // here for at least one of them.
        EXPECT_EQ(error_code_from_name(snake), static_cast<ErrorCode>(i));
    }
    EXPECT_EQ(known, kErrorCodeCount);
    // The literal is checked beside the constant so that adding or removing a code, even with
    // kErrorCodeCount kept in step, has to be confirmed here.
    EXPECT_EQ(known, 226);
    // A sample of the 30 numbers without a code (256 less 226), including the highest one, 255.
    for (int gap : {10, 15, 132, 177, 187, 188, 195, 208, 212, 214, 231, 238, 251, 255})
        EXPECT_FALSE(error_code_known(static_cast<std::uint8_t>(gap))) << gap;
}

TEST(ErrorBodies, BuildersAndForms) {
    // Setting the same parameter twice keeps one entry with the later value, here 2.
    Refusal r = Refusal(ErrorCode::CoinNotFound, "нет").with_param("k", 1u).with_param("k", 2u);
    EXPECT_EQ(r.params.size(), 1u);
    EXPECT_EQ(r.params["k"], 2);
    // The parameters are added as got, then expected, but come out in key order in both the JSON
    // and the debug text.
    Refusal fp = Refusal(ErrorCode::HostKeyChanged, "m")
                     .with_param("got", std::string("b"))
                     .with_param("expected", std::string("a"));
    EXPECT_EQ(write_error_body(fp.into_body()),
              R"({"code":"host_key_changed","params":{"expected":"a","got":"b"},"message":"m"})");
    // fp is used again after into_body, so that call must leave the refusal intact.
    EXPECT_EQ(fp.debug(),
              R"(Refusal { code: HostKeyChanged, params: {"expected": "a", "got": "b"}, message: "m" })");
    // An empty text still gives a detail parameter; it is not treated as absent.
    EXPECT_EQ(write_error_body(refused_body("")), R"({"code":"refused","params":{"detail":""},"message":""})");
    ErrorBody b = error_body_with_param(error_body_new(ErrorCode::SessionExpired, "x"), "k", "1");
    b = error_body_with_param(std::move(b), "k", "2");
    EXPECT_EQ(write_error_body(b), R"({"code":"session_expired","params":{"k":"2"},"message":"x"})");
    // Without parameters the params member is left out altogether instead of being written as an
    // empty object.
    EXPECT_EQ(write_error_body(error_body_new(ErrorCode::SessionExpired, "сессия истекла")),
              R"({"code":"session_expired","message":"сессия истекла"})");
    EXPECT_EQ(write_error_body(error_body_client_internal("a: b")),
              R"({"code":"client_internal","params":{"detail":"a: b"},"message":"a: b"})");
    // A code this table lacks passes through unchanged.
    auto unknown = read_error_body(R"({"code":"brand_new","message":"m"})");
    ASSERT_TRUE(unknown.ok());
    EXPECT_EQ(unknown->code, "brand_new");
}

TEST(ErrorBodies, CabinetAndSignInReplies) {
    // Wraps a refusal in CabinetError and returns the written reply, so the cases below differ
    // just in kind, retry time and message.
    auto reply = [](CabinetError::Refused r) {
        return write_error_body(cabinet_error_reply(CabinetError{std::move(r)}));
    };
    EXPECT_EQ(write_error_body(cabinet_error_reply(CabinetError{CabinetError::Server{502, "x"}})),
              R"({"code":"cabinet_server","params":{"detail":"x","status":502},"message":"сайт вернул 502: x"})");
    // A kind that names a known code becomes the reply's code, and is repeated under params.
    EXPECT_EQ(reply(CabinetError::Refused{"share_disabled", std::nullopt, "off"}),
              R"({"code":"share_disabled","params":{"kind":"share_disabled"},"message":"off"})");
    // The match is case-sensitive: with a capital S the code falls back to cabinet_refused, while
    // params keep the kind exactly as received.
    EXPECT_EQ(reply(CabinetError::Refused{"Share_disabled", std::nullopt, "off"}),
              R"({"code":"cabinet_refused","params":{"kind":"Share_disabled"},"message":"off"})");
    // retry_at is passed on as plain text, so a value that is no timestamp, such as "soon", goes
    // through unchanged.
    EXPECT_EQ(reply(CabinetError::Refused{"share_not_found", std::string("soon"), "m"}),
              R"({"code":"share_not_found","params":{"kind":"share_not_found","retry_at":"soon"},"message":"m"})");
    EXPECT_EQ(reply(CabinetError::Refused{"", std::nullopt, "m"}), R"({"code":"cabinet_refused","params":{"kind":""},"message":"m"})");
    EXPECT_EQ(write_error_body(cabinet_error_reply(CabinetError{CabinetError::Unauthorized{}})),
              R"({"code":"session_expired","message":"сессия истекла"})");
    EXPECT_EQ(write_error_body(cabinet_error_reply(CabinetError{CabinetError::Transport{"dns"}})),
              R"({"code":"cabinet_unreachable","params":{"detail":"dns"},"message":"нет связи с сайтом VOKLA: dns"})");
    EXPECT_EQ(write_error_body(cabinet_error_reply(CabinetError{CabinetError::Decode{"bad"}})),
              R"({"code":"cabinet_decode","params":{"detail":"bad"},"message":"не удалось разобрать ответ сайта: bad"})");
    // The sign-in error's display text serves as both detail and message; with no description
    // given, it ends after the error name.
    EXPECT_EQ(write_error_body(device_login_error_reply(DeviceLoginError{DeviceLoginError::Server{"slow_down", std::nullopt}})),
              R"({"code":"cabinet_oauth","params":{"detail":"сайт вернул ошибку: slow_down"},"message":"сайт вернул ошибку: slow_down"})");
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ((DeviceLoginError{DeviceLoginError::Server{"e", std::string("d")}}.display()),
              "сайт вернул ошибку: e — d");
    EXPECT_EQ(write_error_body(device_login_error_reply(DeviceLoginError{DeviceLoginError::Bad{"x"}})),
              R"({"code":"cabinet_oauth","params":{"detail":"неожиданный ответ сайта: x"},"message":"неожиданный ответ сайта: x"})");
    EXPECT_EQ((CabinetError{CabinetError::Refused{"k", std::nullopt, "m"}}.debug()),
              R"(Refused { kind: "k", retry_at: None, message: "m" })");
}

TEST(ErrorChains, JoinsAndFindsByType) {
    // Each context goes in front, so the last one added is read first: C, then B, then A gives A:
    // B: C.
    ErrorChain c = ErrorChain("C").context("B").context("A");
    EXPECT_EQ(c.joined(": "), "A: B: C");
    EXPECT_EQ(c.joined(" — "), "A — B — C");
    // This chain holds just texts, so a search by type finds nothing and gives null.
    EXPECT_EQ(c.find<Refusal>(), nullptr);
    // The wrapping Refusal becomes link 0 and LoginRequired, the cause, moves to link 1; both keep
    // their types and can still be found.
    ErrorChain t = ErrorChain(LoginRequired{}).wrap(Refusal(ErrorCode::CoinNotFound, "x"));
    ASSERT_NE(t.find<Refusal>(), nullptr);
    EXPECT_EQ(t.links().size(), 2u);
    EXPECT_TRUE(t.links()[1].as<LoginRequired>() != nullptr);
    EXPECT_EQ(t.joined(": "), "x: нужно войти в аккаунт VOKLA");
    // error_body_from_error uses the error's own text, not its causes'.
    EXPECT_EQ(write_error_body(error_body_from_error(ErrorCode::PairingCodeInvalid, t.links()[0])),
              R"({"code":"pairing_code_invalid","params":{"detail":"x"},"message":"x"})");
}

}  // namespace
}  // namespace zorvan::records
