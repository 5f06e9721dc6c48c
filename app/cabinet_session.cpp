#include "app/cabinet_session.h"

#include <array>

#include "app/daemon_target.h"
#include "app/runtime.h"
#include "base/logging.h"

namespace zorvan::app {

namespace asio = boost::asio;
namespace log = base::log;

namespace {

constexpr std::string_view log_target = "vokla_zorvan_app_lib::session";

// The codes with which the service says the sign-in itself is no longer valid.
bool revokes_sign_in(const records::DeviceLoginError& error, std::string* code) {
    const auto* server = std::get_if<records::DeviceLoginError::Server>(&error.v);
    if (!server) return false;
    constexpr std::array<std::string_view, 4> revoking = {"invalid_grant", "invalid_token", "invalid_client",
                                                          "unauthorized_client"};
    for (std::string_view r : revoking) {
        if (server->error == r) {
            *code = server->error;
            return true;
        }
    }
    return false;
}

}  // namespace

asio::awaitable<SessionToken> session_access_token(CabinetSession& session) {
    auto guard = co_await session.mutex_.lock();
    if (session.tokens_) co_return SessionToken(std::optional<std::string>(session.tokens_->access_token));

    SecretRead stored = co_await read_secret_async(*session.store, cabinet_refresh_token);
    if (!stored) co_return SessionToken(base::Err{std::move(stored).error()});
    if (!stored->has_value()) co_return SessionToken(std::optional<std::string>());

    auto refreshed = co_await session.oauth.refresh_tokens(std::move(**stored));
    if (refreshed) {
        // Rotated or not, the stored token follows the pair before the pair is used.
        Store& store = *session.store;
        const std::string& refresh = refreshed->refresh_token;
        auto write = [&] { return store.set_secret(cabinet_refresh_token, refresh); };
        StoreDone written = co_await run_blocking(write);
        if (!written) co_return SessionToken(base::Err{std::move(written).error()});
        session.tokens_ = std::move(refreshed).value();
        co_return SessionToken(std::optional<std::string>(session.tokens_->access_token));
    }
    std::string code;
    if (revokes_sign_in(refreshed.error(), &code)) {
        log::info(log_target, "sign-in revoked on the cabinet side — signing out", {{"error", code}});
        Store& store = *session.store;
        auto remove = [&] { return store.delete_secret(cabinet_refresh_token); };
        StoreDone deleted = co_await run_blocking(remove);
        if (!deleted) co_return SessionToken(base::Err{std::move(deleted).error()});
        co_return SessionToken(std::optional<std::string>());
    }
    co_return SessionToken(base::Err{ErrorChain(std::move(refreshed).error()).context("refresh session")});
}

asio::awaitable<SessionToken> force_refresh_session(CabinetSession& session) {
    {
        auto guard = co_await session.mutex_.lock();
        session.tokens_.reset();
    }
    co_return co_await session_access_token(session);
}

asio::awaitable<StoreDone> CabinetSession::adopt_tokens(TokenPair pair) {
    auto guard = co_await mutex_.lock();
    auto write = [&] { return store->set_secret(cabinet_refresh_token, pair.refresh_token); };
    StoreDone written = co_await run_blocking(write);
    if (!written) co_return StoreDone(base::Err{std::move(written).error().context("store refresh token")});
    tokens_ = std::move(pair);
    co_return StoreDone();
}

asio::awaitable<StoreDone> CabinetSession::sign_out() {
    // The lock is held until the stored secrets are gone: a command that waited for it behind
    // a revocation that failed would otherwise refresh with the stored token, caching a session
    // and storing a new token after (or before) the wipe, and the user would stay signed in.
    auto guard = co_await mutex_.lock();
    std::optional<TokenPair> taken = std::exchange(tokens_, std::nullopt);
    std::optional<std::string> token;
    if (taken) {
        token = std::move(taken->refresh_token);
    } else if (SecretRead stored = co_await read_secret_async(*store, cabinet_refresh_token);
               stored && stored->has_value()) {
        token = std::move(**stored);
    }
    // Signing out goes on whatever the service says: the local sign-in ends either way.
    if (token) (void)co_await oauth.revoke_token(std::move(*token));
    auto wipe = [&] { return store->sign_out_wipe(); };
    co_return co_await run_blocking(wipe);
}

CabinetBuild build_cabinet_clients(std::shared_ptr<Store> store, cabinet::Endpoint endpoint) {
    auto oauth = OAuthClient::create(endpoint);
    if (!oauth) return CabinetBuild{nullptr, oauth.error()};
    auto api = CabinetClient::create(std::move(endpoint));
    if (!api) return CabinetBuild{nullptr, api.error()};
    auto session = std::make_shared<CabinetSession>(std::move(oauth).value(), std::move(api).value(), std::move(store));
    return CabinetBuild{std::move(session), std::nullopt};
}

}  // namespace zorvan::app
