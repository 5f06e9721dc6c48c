#pragma once
// The TLS client configuration of every daemon connection, HTTPS and the event stream alike:
// the pin verifier as the only judge of the server's certificate, no client certificate.
//
// A daemon command opens a connection of its own, and a full handshake (key exchange,
// certificate, signature) costs most of a command's time. HTTPS connections therefore resume
// the TLS session last established with the same server under the same pin:
//
//   tls->resume_with(ssl, "127.0.0.1:8443");   // before the handshake
//   ... handshake ...
//   if (auto refusal = tls->check_resumed(ssl, peer)) ... refuse the server ...
//
// A session is kept only when the certificate of its full handshake carries the pinned key,
// and the configuration (so its sessions) belongs to one pin: another pin never resumes it. A
// server that cannot resume it makes a full handshake, which the verifier judges as always.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/ssl/context.hpp>

typedef struct ssl_session_st SSL_SESSION;

namespace zorvan::client {

class SpkiPinVerifier;
struct PinRefusal;

struct PinnedTls {
  PinnedTls();
  ~PinnedTls();
  PinnedTls(const PinnedTls&) = delete;
  PinnedTls& operator=(const PinnedTls&) = delete;

  std::shared_ptr<const SpkiPinVerifier> verifier;
  // Only OpenSSL's own locked calls reach it after it is built.
  mutable boost::asio::ssl::context context{boost::asio::ssl::context::tls_client};

  // Offers `ssl` the session last kept for `peer` (host and port) and keeps the sessions the
  // server issues on it in its place.
  void resume_with(SSL* ssl, const std::string& peer) const;
  // After a completed handshake that resumed a session: the pin judged again on the session's
  // certificate (the verifier does not run on resumption). Empty when the pin holds or the
  // handshake was a full one; a refused session is forgotten.
  std::optional<PinRefusal> check_resumed(SSL* ssl, const std::string& peer) const;
  // The next connection to `peer` makes a full handshake.
  void forget(const std::string& peer) const;

  // Called by the TLS stack with every session a server issues.
  void keep(SSL* ssl, SSL_SESSION* session) const;

 private:
  mutable std::mutex mutex_;
  // One reference held on each.
  mutable std::map<std::string, SSL_SESSION*, std::less<>> sessions_;
};

// The configuration for `pin`, shared by every connection of that pin while any of them holds
// it, and for a few pins used last even when none does. Null when the TLS stack cannot build
// it; `problem` then says why.
std::shared_ptr<const PinnedTls> shared_tls(const std::string& pin, std::string& problem);

}  // namespace zorvan::client
