#include "app/daemon_target.h"

#include "app/error_reply.h"

namespace zorvan::app {

std::variant<DaemonTarget, records::ErrorBody> load_daemon_target(const AppState& state) {
    Settings settings = state.store->load_settings();
    if (!settings.vps) {
        return records::Refusal(records::ErrorCode::VpsNotConnected,
                                "сервер ещё не подключён — запустите мастер установки")
            .into_body();
    }
    SecretRead token = state.store->get_secret(daemon_pairing_token);
    if (!token) return refusal_from_error(std::move(token).error());
    if (!token->has_value()) {
        return records::Refusal(records::ErrorCode::DaemonTokenMissing, "нет токена доступа к серверу — переподключите VPS")
            .into_body();
    }
    return DaemonTarget{std::move(*settings.vps), std::move(**token)};
}

}  // namespace zorvan::app
