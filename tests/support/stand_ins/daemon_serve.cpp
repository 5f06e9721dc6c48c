/*
 * Reads a certificate, key and token from one folder, splits the bind string into address and
 * port, and keeps a StatefulDaemon alive on them by blocking the calling thread for good. An
 * incomplete identity or an exception from the daemon's constructor ends in a line on stderr and
 * the result 1.
 */
#include "tests/support/stand_ins/daemon_serve.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "tests/support/stand_ins/stateful_daemon.h"

namespace zorvan::test {

namespace {

// A file that cannot be opened gives an empty string, which the caller takes as a missing
// identity.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int serve_stateful_daemon(const std::string& identity_dir, const std::string& bind, const std::string& request_log) {
  StatefulDaemonOptions options;
  options.cert_pem = read_all(identity_dir + "/cert.pem");
  options.key_pem = read_all(identity_dir + "/key.pem");
  options.token = read_all(identity_dir + "/token");
  while (!options.token.empty() && (options.token.back() == '\n' || options.token.back() == '\r')) options.token.pop_back();
  if (options.cert_pem.empty() || options.key_pem.empty() || options.token.empty()) {
    std::fprintf(stderr, "no identity in %s\n", identity_dir.c_str());
    return 1;
  }
  // The last colon splits address from port; a bare "8443" is a port on all IPv4 interfaces.
  const auto colon = bind.rfind(':');
  options.bind = colon == std::string::npos ? "0.0.0.0" : bind.substr(0, colon);
  options.port = static_cast<std::uint16_t>(std::stoi(colon == std::string::npos ? bind : bind.substr(colon + 1)));
  if (!request_log.empty()) options.request_log = request_log;
  try {
    StatefulDaemon daemon(std::move(options));
    // pause returns after a handled signal, so the loop keeps the daemon in scope.
    for (;;) ::pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot serve on %s: %s\n", bind.c_str(), e.what());
    return 1;
  }
}

}  // namespace zorvan::test
