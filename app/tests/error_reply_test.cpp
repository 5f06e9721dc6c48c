/*
 * Checks how a chain of errors becomes the single error body shown to the user. There are three
 * entry points, for general, installer and share failures, which differ in their fallback code, in
 * how they join texts and in a few special cases. A typed error in the chain sets the code,
 * message and params, and a chain of bare texts falls back to the entry point's generic code. Most
 * cases compare the full JSON, so member order and omitted params are checked as well.
 */
#include <gtest/gtest.h>

#include "app/error_reply.h"

namespace zorvan::app {
namespace {

using namespace zorvan::records;

std::string text(const ErrorBody& b) { return write_error_body(b); }

TEST(ErrorReply, Classification) {
    // The added context is dropped: a refusal keeps its own message and params, however the
    // failure was described on the way up.
    EXPECT_EQ(text(refusal_from_error(
                  ErrorChain(Refusal(ErrorCode::CoinNotFound, "монета не найдена").with_param("symbol", std::string("X")))
                      .context("остановка"))),
              R"({"code":"coin_not_found","params":{"symbol":"X"},"message":"монета не найдена"})");
    // Context is added from the inside out and printed from the outside in, so C, then B, then A
    // reads A: B: C. The installer variant joins the same links with a dash and uses
    // install_failed.
    EXPECT_EQ(text(refusal_from_error(ErrorChain("C").context("B").context("A"))),
              R"({"code":"client_internal","params":{"detail":"A: B: C"},"message":"A: B: C"})");
    EXPECT_EQ(text(install_refusal_from_error(ErrorChain("C").context("B").context("A"))),
              R"({"code":"install_failed","params":{"detail":"A — B — C"},"message":"A — B — C"})");
    // The outer link decides even when an inner one matches an earlier rule.
    EXPECT_EQ(refusal_from_error(ErrorChain(LoginRequired{}).wrap(Refusal(ErrorCode::CoinNotFound, "x"))).code,
              "coin_not_found");
    EXPECT_EQ(text(refusal_from_error(ErrorChain(SessionExpired{}).context("ctx"))),
              R"({"code":"session_expired","message":"сессия истекла — войдите заново"})");
    EXPECT_EQ(text(refusal_from_error(ErrorChain(StreamNotConnected{}))),
              R"({"code":"stream_not_connected","message":"поток данных не подключён"})");
    EXPECT_EQ(text(refusal_from_error(ErrorChain(PairingCodeInvalid{"код повреждён"}))),
              R"({"code":"pairing_code_invalid","params":{"detail":"код повреждён"},"message":"код повреждён"})");
    ErrorBody hk = install_refusal_from_error(ErrorChain(HostKeyChanged{"SHA256:a", "SHA256:b"}).context("ssh"));
    EXPECT_EQ(text(hk),
              R"({"code":"host_key_changed","params":{"expected":"SHA256:a","got":"SHA256:b"},"message":"ключ сервера изменился (ожидался SHA256:a, получен SHA256:b) — подключение остановлено"})");
}

TEST(ErrorReply, Preflight) {
    // The first refusal gives the code and its params, so arch is kept and the second one's x is
    // lost. The messages of both are joined with a semicolon in the all param and in the text.
    PreflightRefused two{{Refusal(ErrorCode::PreflightArch, "архитектура не x86_64").with_param("arch", std::string("arm64")),
                          Refusal(ErrorCode::PreflightNoSha256sum, "нет sha256sum").with_param("x", std::string("y"))}};
    EXPECT_EQ(text(install_refusal_from_error(ErrorChain(two))),
              R"({"code":"preflight_arch","params":{"all":"архитектура не x86_64; нет sha256sum","arch":"arm64"},"message":"сервер не подходит: архитектура не x86_64; нет sha256sum"})");
    // With no refusal in the list there is none to take a code from, so install_failed is used
    // even by the general function. The fixed prefix then stands alone, with its trailing space.
    EXPECT_EQ(text(refusal_from_error(ErrorChain(PreflightRefused{}))),
              R"({"code":"install_failed","params":{"all":"","detail":"сервер не подходит: "},"message":"сервер не подходит: "})");
    EXPECT_EQ(text(install_refusal_from_error(ErrorChain(PreflightRefused{}).context("установка"))),
              R"({"code":"install_failed","params":{"all":"","detail":"сервер не подходит: "},"message":"сервер не подходит: "})");
}

TEST(ErrorReply, CabinetAndShare) {
    // Status 404 means share_unsupported only through the share function, and 500 keeps the
    // ordinary cabinet_server code. Adding context does not hide the 404, whereas wrapping it in
    // another error does, as the login_required case shows.
    CabinetError missing{CabinetError::Server{404, "nope"}};
    EXPECT_EQ(text(share_refusal_from_error(ErrorChain(missing).context("share_open"))),
              R"({"code":"share_unsupported","message":"кабинет ещё не знает про ссылки на настройки"})");
    CabinetError broken{CabinetError::Server{500, "oops"}};
    EXPECT_EQ(share_refusal_from_error(ErrorChain(broken)).code, "cabinet_server");
    // Only the failure's own error is looked at for share_unsupported.
    EXPECT_EQ(share_refusal_from_error(ErrorChain(missing).wrap(LoginRequired{})).code, "login_required");
    EXPECT_EQ(refusal_from_error(ErrorChain(DeviceLoginError{DeviceLoginError::Transport{"dns"}})).code,
              "cabinet_unreachable");
}

}  // namespace
}  // namespace zorvan::app
