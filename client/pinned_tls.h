#pragma once
// The TLS client configuration of every daemon connection, HTTPS and the event stream alike:
// the pin verifier as the only judge of the server's certificate, no client certificate.

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

namespace zorvan::client {

class SpkiPinVerifier;

struct PinnedTls {
  std::shared_ptr<const SpkiPinVerifier> verifier;
  // Only OpenSSL's own locked calls reach it after it is built.
  mutable boost::asio::ssl::context context{boost::asio::ssl::context::tls_client};
};

// The configuration for `pin`, shared by every connection of that pin while any of them holds
// it. Null when the TLS stack cannot build it; `problem` then says why.
std::shared_ptr<const PinnedTls> shared_tls(const std::string& pin, std::string& problem);

}  // namespace zorvan::client
