/*
 * Fixes the exact JSON that client errors turn into, with code, params and message compared as one
 * text almost throughout. Errors are built through ClientError's factories, turned into a
 * records::ErrorBody and serialized by reply. The first test covers errors whose cause is known,
 * the second the error chains that have to be classified by their wording.
 */
#include <gtest/gtest.h>

#include "client/client_error.h"

namespace zorvan::client {
namespace {

std::string reply(const ClientError& e) { return records::write_error_body(e.into_body()); }

TEST(ClientErrorReply, ProtocolPinTokenAndApi) {
    // The daemon's version comes first, the client's second: with 58 and 57 the client is behind,
    // so the code blames the terminal; 56 and 57 below turn it round.
    EXPECT_EQ(reply(ClientError::protocol_mismatch(58, 57)),
              R"({"code":"terminal_outdated","params":{"client":57,"daemon":58},"message":"терминал использует протокол v57, демон — v58: обновите приложение"})");
    EXPECT_EQ(reply(ClientError::protocol_mismatch(56, 57)),
              R"({"code":"daemon_outdated","params":{"client":57,"daemon":56},"message":"демон использует протокол v56, терминал — v57: обновите демон"})");
    EXPECT_EQ(ClientError::pin_mismatch().into_body().code, "pin_mismatch");
    EXPECT_EQ(reply(ClientError::unauthorized()),
              R"({"code":"unauthorized","message":"сервер отклонил токен доступа — требуется повторное подключение"})");
    records::ErrorBody refused{"refused", {}, "no route"};
    // A 404 with the code refused is taken as a route the daemon lacks, so its own text is
    // dropped. The same body under 400, or another code under 404, passes unchanged.
    EXPECT_EQ(reply(ClientError::api(refused, 404)),
              R"({"code":"daemon_feature_missing","message":"сервер работает на более старой сборке — обновите его"})");
    EXPECT_EQ(reply(ClientError::api(refused, 400)), R"({"code":"refused","message":"no route"})");
    records::ErrorBody other{"symbol_invalid", {{"symbol", "X"}}, "m"};
    EXPECT_EQ(reply(ClientError::api(other, 404)),
              R"({"code":"symbol_invalid","params":{"symbol":"X"},"message":"m"})");
    EXPECT_EQ(ClientError::api(other, 404).display(), "m");
}

TEST(ClientErrorReply, TransportClassificationAndCleaning) {
    struct Case {
        ErrorChain chain;
        const char* body;
    };
    // Chain entries run from outermost to innermost and are joined with ": " before cleaning. So
    // an unclosed url bracket in the first entry takes the second with it, leaving "boom", and the
    // tab before the joint leaves "a b : c d". Matching ignores case, and an os error number has
    // to match whole: 61 counts as refused, 10061 does not.
    const Case cases[] = {
        {{"a", "Operation Timed Out"}, R"({"code":"transport_timeout","message":"сервер не ответил вовремя"})"},
        {{"readTimeoutError"}, R"({"code":"transport_timeout","message":"сервер не ответил вовремя"})"},
        {{"x", "Connection Refused"}, R"({"code":"transport_refused","message":"сервер не принимает соединения"})"},
        {{"tcp connect error (os error 111)"}, R"({"code":"transport_refused","message":"сервер не принимает соединения"})"},
        {{"os error 61"}, R"({"code":"transport_refused","message":"сервер не принимает соединения"})"},
        {{"os error 10061"}, R"({"code":"transport","params":{"detail":"os error 10061"},"message":"os error 10061"})"},
        {{"нет связи с демоном (10.0.0.5)", "error sending request for url (https://10.0.0.5:9443/v1/coins)",
          "connection closed"},
         R"({"code":"transport","params":{"detail":"нет связи с демоном (10.0.0.5): error sending request: connection closed"},"message":"нет связи с демоном (10.0.0.5): error sending request: connection closed"})"},
        {{"boom for url (https://x/y", "lost"}, R"({"code":"transport","params":{"detail":"boom"},"message":"boom"})"},
        {{"  a\n\n b\t", "c\u00a0 d  "}, R"({"code":"transport","params":{"detail":"a b : c d"},"message":"a b : c d"})"},
        {{"   "}, R"({"code":"transport","params":{"detail":""},"message":""})"},
        {{"не удалось разобрать ответ демона", "error decoding response body",
          "missing field `coins` at line 1 column 2"},
         R"({"code":"transport","params":{"detail":"не удалось разобрать ответ демона: error decoding response body: missing field `coins` at line 1 column 2"},"message":"не удалось разобрать ответ демона: error decoding response body: missing field `coins` at line 1 column 2"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(reply(ClientError::other(c.chain)), c.body) << c.chain.front();
    // display gives the outermost entry alone, unlike the joined text in the body.
    EXPECT_EQ(ClientError::other({"outer", "inner"}).display(), "outer");
}

}  // namespace
}  // namespace zorvan::client
