#pragma once
// The daemon endpoints the client may call, built from the client's own request builders: each
// entry is a method and a path pattern whose variable segments (a symbol, an id) match any one
// segment. A test checks every request a stand-in saw against it, so a request the client makes
// outside its own API (a typo, a stray call) shows up at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::test {

struct EndpointPattern {
  std::string name;    // the builder's name: "coins", "coin_stop", "live_stream", ...
  std::string method;
  std::vector<std::string> segments;  // "*" for a variable segment
};

const std::vector<EndpointPattern>& daemon_endpoint_table();

// The name of the endpoint a request is for (its query ignored), none when it matches no entry.
std::optional<std::string> match_daemon_endpoint(std::string_view method, std::string_view target);

// The account service's endpoints, built from the account client's own path builders.
const std::vector<EndpointPattern>& account_endpoint_table();
std::optional<std::string> match_account_endpoint(std::string_view method, std::string_view target);

// The segments of a path ("/v1/coins/BTC/stop" → v1, coins, BTC, stop), its query cut off.
std::vector<std::string> path_segments(std::string_view target);

}  // namespace zorvan::test
