/*
 * Joins the saved server record with its access token, or turns whichever part is absent into an
 * error reply. The blocking and the coroutine loader both check the record first and hand the
 * outcome of the token read to one shared function, so their replies agree. They differ only in
 * how the secret is read.
 */
#include "app/daemon_target.h"

#include "app/error_reply.h"
#include "app/runtime.h"

namespace zorvan::app {

namespace {

records::ErrorBody not_connected() {
    return records::Refusal(records::ErrorCode::VpsNotConnected, "сервер ещё не подключён — запустите мастер установки")
        .into_body();
}

DaemonTargetLoad with_token(VpsRecord vps, SecretRead token) {
    if (!token) return refusal_from_error(std::move(token).error());
    // A successful read may still hold no token. Only that case is refused here; an empty string
    // counts as a value and goes through.
    if (!token->has_value()) {
        return records::Refusal(records::ErrorCode::DaemonTokenMissing, "нет токена доступа к серверу — переподключите VPS")
            .into_body();
    }
    return DaemonTarget{std::move(vps), std::move(**token)};
}

}  // namespace

DaemonTargetLoad load_daemon_target(const AppState& state) {
    Settings settings = state.store->load_settings();
    if (!settings.vps) return not_connected();
    return with_token(std::move(*settings.vps), state.store->get_secret(daemon_pairing_token));
}

boost::asio::awaitable<DaemonTargetLoad> load_daemon_target_async(const AppState& state) {
    // A few hundred bytes: read in place, like any small reply.
    Settings settings = state.store->load_settings();
    if (!settings.vps) co_return not_connected();
    SecretRead token = co_await read_secret_async(*state.store, daemon_pairing_token);
    co_return with_token(std::move(*settings.vps), std::move(token));
}

boost::asio::awaitable<SecretRead> read_secret_async(Store& store, std::string_view name) {
    if (auto cached = store.cached_secret(name)) co_return SecretRead(std::move(*cached));
    // The lambda below borrows this copy and the store by reference, so both must stay alive until
    // the read on the pool has ended.
    std::string entry(name);
    auto read = [&store, &entry] { return store.get_secret(entry); };
    co_return co_await run_blocking(read);
}

}  // namespace zorvan::app
