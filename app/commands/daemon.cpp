/*
 * Gets a command from shared state to a usable client in order: state check, target load, client
 * creation, connection choice. The first failure ends the chain as a rejected Answer; error chains
 * pass through refusal_from_error, while a ready ErrorBody is rejected unchanged.
 */
#include "app/commands/daemon.h"

#include <variant>

#include "app/daemon_target.h"
#include "app/error_reply.h"

namespace zorvan::app::commands {

boost::asio::awaitable<DaemonOpen> open_daemon(Managed managed, std::optional<std::int64_t> connection) {
    // The dispatcher runs daemon commands only once the state exists; keep the road total anyway.
    if (!managed.state) {
        co_return base::Err{Answer::reject(
            refusal_from_error(records::ErrorChain("состояние приложения ещё не готово")))};
    }
    // The by-value parameter lives in the coroutine frame, so managed outlasts this suspension; a
    // reference could dangle.
    DaemonTargetLoad target = co_await load_daemon_target_async(*managed.state);
    if (auto* refused = std::get_if<records::ErrorBody>(&target)) co_return base::Err{Answer::reject(*refused)};
    DaemonTarget& t = std::get<DaemonTarget>(target);
    auto made = client::DaemonClient::create(t.vps.host, std::move(t.token), t.vps.spki_sha256, t.vps.daemon_port);
    if (!made) co_return base::Err{Answer::reject(refusal_from_error(std::move(made).error()))};
    co_return std::move(made).value().with_connection(connection);
}

Answer reject(const client::ClientError& error) {
    return Answer::reject(error.into_body());
}

}  // namespace zorvan::app::commands
