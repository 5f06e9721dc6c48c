#pragma once
// The stateful daemon stand-in as the server's daemon program runs it: its identity (certificate,
// key, access token) from the folder the program's --init made, on the address of ZIVUZAV_BIND.

#include <string>

namespace zorvan::test {

// Serves until the process is killed; 1 when the identity cannot be read or the port not bound.
int serve_stateful_daemon(const std::string& identity_dir, const std::string& bind, const std::string& request_log);

}  // namespace zorvan::test
