#pragma once
// The daemon target: the paired server record with the daemon access token, loaded first by
// every command that talks to the daemon.

#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "app/app_state.h"
#include "app/settings.h"
#include "records/errors/error_body.h"

namespace zorvan::app {

struct DaemonTarget {
    VpsRecord vps;
    std::string token;  // the stored access token, unchanged (an empty one included)
};

using DaemonTargetLoad = std::variant<DaemonTarget, records::ErrorBody>;

// The target, or the ready error reply: vps_not_connected without a server record (the
// credential store is then not asked), daemon_token_missing without a token, or the
// classified credential-store failure. Blocks on the credential store when the token is not
// cached yet: for the blocking pool, start-up and tests.
DaemonTargetLoad load_daemon_target(const AppState& state);

// The same for a task on the event loop: the token comes from the store's cache, or is read on
// the blocking pool.
boost::asio::awaitable<DaemonTargetLoad> load_daemon_target_async(const AppState& state);

// A secret read through the store's cache; a cache miss asks the credential store on the
// blocking pool, never on the calling thread.
boost::asio::awaitable<SecretRead> read_secret_async(Store& store, std::string_view name);

}  // namespace zorvan::app
