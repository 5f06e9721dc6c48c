#pragma once
// Where the account service is: the build's endpoint, unless the environment points the client
// at another one (a stand-in on loopback, a staging host). Read once, at start-up.
//
//   ZORVAN_ACCOUNT_SERVICE_URL  https://host[:port]
//   ZORVAN_ACCOUNT_SERVICE_CA   a PEM file trusted in place of the system's roots for that origin

#include <optional>
#include <string>

#include "cabinet/https.h"

namespace zorvan::app {

inline constexpr char account_url_variable[] = "ZORVAN_ACCOUNT_SERVICE_URL";
inline constexpr char account_ca_variable[] = "ZORVAN_ACCOUNT_SERVICE_CA";

struct AccountEndpointChoice {
    cabinet::Endpoint endpoint;
    // Why the environment's endpoint was refused; none when it was taken or not given.
    std::optional<std::string> refused;
};

// The endpoint given by `url` and the PEM file at `ca_path` (either may be absent), checked as
// the account client will use it. Anything malformed refuses the whole override and keeps
// `fallback`: an https origin only, and never a CA without its URL.
AccountEndpointChoice choose_account_endpoint(const char* url, const char* ca_path, cabinet::Endpoint fallback);

// choose_account_endpoint over the process environment and the build's endpoint; logs the
// override taken, or an error line naming why it was refused.
cabinet::Endpoint account_endpoint_from_environment();

}  // namespace zorvan::app
