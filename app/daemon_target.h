#pragma once
// The daemon target: the paired server record with the daemon access token, loaded first by
// every command that talks to the daemon.

#include <string>
#include <variant>

#include "app/app_state.h"
#include "app/settings.h"
#include "records/errors/error_body.h"

namespace zorvan::app {

struct DaemonTarget {
    VpsRecord vps;
    std::string token;  // the stored access token, unchanged (an empty one included)
};

// The target, or the ready error reply: vps_not_connected without a server record (the
// credential store is then not asked), daemon_token_missing without a token, or the
// classified credential-store failure.
std::variant<DaemonTarget, records::ErrorBody> load_daemon_target(const AppState& state);

}  // namespace zorvan::app
