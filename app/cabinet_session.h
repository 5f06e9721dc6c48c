#pragma once
// The account session: the two account-service clients and the account's tokens, held for the
// life of the process. The access token lives only in the cache below; the refresh token only in
// the credential entry cabinet_refresh_token, rewritten after every refresh.
//
// Every account command makes its one account-service call inside with_session_token:
//
//   auto me = co_await with_session_token(session, [](CabinetClient api, std::string token) {
//       return api.get_me(std::move(token));
//   });
//   if (!me) return Answer::reject(refusal_from_error(std::move(me).error()));
//
// One asynchronous mutex guards the cache. A refresh holds it from the credential read to the
// credential write, so commands issued together on a cold session cause one refresh; no call of
// CabinetClient runs under it.
// The credential store is asked on the blocking pool (a cache miss, every write and delete), never
// on the event loop's thread.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/store.h"
#include "base/result.h"
#include "cabinet/async_mutex.h"
#include "cabinet/cabinet_client.h"
#include "cabinet/oauth_client.h"
#include "records/errors/error_chain.h"
#include "records/errors/typed_errors.h"

namespace zorvan::app {

using cabinet::CabinetClient;
using cabinet::OAuthClient;
using cabinet::TokenPair;

class CabinetSession {
public:
    CabinetSession(OAuthClient oauth, CabinetClient api, std::shared_ptr<Store> store)
        : oauth(std::move(oauth)), api(std::move(api)), store(std::move(store)) {}
    CabinetSession(const CabinetSession&) = delete;
    CabinetSession& operator=(const CabinetSession&) = delete;

    const OAuthClient oauth;
    CabinetClient api;
    const std::shared_ptr<Store> store;

    // Stores the pair's refresh token, then caches the pair, both under the session lock, so a
    // refresh running at the same time cannot write an older sign-in's token over it. A failed
    // write ("store refresh token") leaves the cache as it was.
    boost::asio::awaitable<StoreDone> adopt_tokens(TokenPair pair);
    // Revokes the refresh token (the cached pair's, else the stored one; the outcome is
    // ignored), empties the cache, then wipes the stored secrets and the server record, all
    // under the session lock: no refresh can slip in between.
    boost::asio::awaitable<StoreDone> sign_out();

private:
    friend boost::asio::awaitable<base::Result<std::optional<std::string>, ErrorChain>> session_access_token(
        CabinetSession& session);
    friend boost::asio::awaitable<base::Result<std::optional<std::string>, ErrorChain>> force_refresh_session(
        CabinetSession& session);

    cabinet::AsyncMutex mutex_;
    std::optional<TokenPair> tokens_;  // only under mutex_
};

using SessionToken = base::Result<std::optional<std::string>, ErrorChain>;

// The access token to send now: the cached one, or a fresh one from the stored refresh token.
// None: signed out (no stored refresh token, or the service has just revoked the sign-in, which
// deletes the stored token).
boost::asio::awaitable<SessionToken> session_access_token(CabinetSession& session);
// The same, but never the token that was cached when it was called.
boost::asio::awaitable<SessionToken> force_refresh_session(CabinetSession& session);

// One account-service call with the session's token, repeated once with a forced refresh when
// the service answers Unauthorized. `call` takes a CabinetClient and the access token and
// returns an awaitable CabinetResult<T>.
template <class Call>
auto with_session_token(std::shared_ptr<CabinetSession> session, Call call)
    -> boost::asio::awaitable<base::Result<
        typename std::invoke_result_t<Call&, CabinetClient, std::string>::value_type::value_type, ErrorChain>> {
    using T = typename std::invoke_result_t<Call&, CabinetClient, std::string>::value_type::value_type;
    using Out = base::Result<T, ErrorChain>;
    SessionToken token = co_await session_access_token(*session);
    if (!token) co_return Out(base::Err{std::move(token).error()});
    if (!token->has_value()) co_return Out(base::Err{ErrorChain(records::LoginRequired{})});
    auto first = co_await call(session->api, std::move(**token));
    if (first) co_return Out(std::move(first).value());
    if (!std::holds_alternative<records::CabinetError::Unauthorized>(first.error().v)) {
        co_return Out(base::Err{ErrorChain(std::move(first).error())});
    }
    SessionToken fresh = co_await force_refresh_session(*session);
    if (!fresh) co_return Out(base::Err{std::move(fresh).error()});
    if (!fresh->has_value()) co_return Out(base::Err{ErrorChain(records::SessionExpired{})});
    auto second = co_await call(session->api, std::move(**fresh));
    if (second) co_return Out(std::move(second).value());
    co_return Out(base::Err{ErrorChain(std::move(second).error())});
}

// The session's result: the session, or why its clients could not be built.
struct CabinetBuild {
    std::shared_ptr<CabinetSession> session;
    std::optional<std::string> error;
};

// The sign-in client first, the API client second; tests pass a loopback endpoint and its
// trust anchor.
CabinetBuild build_cabinet_clients(std::shared_ptr<Store> store,
                                   cabinet::Endpoint endpoint = cabinet::default_endpoint());

}  // namespace zorvan::app
