#include "client/pinned_tls.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <deque>

#include "client/spki_pin_verifier.h"

namespace zorvan::client {

namespace {

// The peer ("host:port") a connection was opened to, owned by the connection.
int peer_index() {
  static const int index = SSL_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<std::string*>(ptr); });
  return index;
}

int new_session(SSL* ssl, SSL_SESSION* session) {
  auto* tls = static_cast<const PinnedTls*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (tls == nullptr) return 0;
  tls->keep(ssl, session);
  return 1;  // keep() took the reference
}

// The pin judged on a certificate the TLS stack holds.
std::optional<PinRefusal> judge(const SpkiPinVerifier& verifier, X509* cert) {
  if (cert == nullptr) return PinRefusal{PinRefusal::Kind::unreadable, "cannot read the server certificate: none in the session"};
  unsigned char* der = nullptr;
  const int len = i2d_X509(cert, &der);
  if (len <= 0) return PinRefusal{PinRefusal::Kind::unreadable, "cannot read the server certificate"};
  auto refusal = verifier.check_parsed(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len)));
  OPENSSL_free(der);
  return refusal;
}

}  // namespace

PinnedTls::PinnedTls() {
  SSL_CTX* ctx = context.native_handle();
  SSL_CTX_set_app_data(ctx, this);
  // Sessions are kept here, per peer, never in OpenSSL's own store: a session must only ever be
  // offered to the server it was made with.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, new_session);
}

PinnedTls::~PinnedTls() {
  SSL_CTX_set_app_data(context.native_handle(), nullptr);
  for (auto& [peer, session] : sessions_) SSL_SESSION_free(session);
}

void PinnedTls::resume_with(SSL* ssl, const std::string& peer) const {
  const int index = peer_index();
  delete static_cast<std::string*>(SSL_get_ex_data(ssl, index));
  SSL_set_ex_data(ssl, index, new std::string(peer));
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(peer);
  if (found == sessions_.end()) return;
  // Each connection gets a copy of its own: OpenSSL writes to the session of a connection (a
  // connection dropped without a TLS close, as every exchange is, spoils it for resumption), and
  // the kept one is offered to many at once.
  SSL_SESSION* copy = SSL_SESSION_dup(found->second);
  if (copy == nullptr) return;
  SSL_set_session(ssl, copy);
  SSL_SESSION_free(copy);
}

void PinnedTls::keep(SSL* ssl, SSL_SESSION* session) const {
  const auto* peer = static_cast<const std::string*>(SSL_get_ex_data(ssl, peer_index()));
  // Only a session whose certificate carries the pinned key is ever offered again; a resumed
  // connection's new sessions carry the certificate of the session it resumed. The connection
  // goes on using (and may spoil) the session it was given: a copy is kept.
  SSL_SESSION* copy = nullptr;
  if (peer != nullptr && SSL_SESSION_is_resumable(session) && !judge(*verifier, SSL_SESSION_get0_peer(session))) {
    copy = SSL_SESSION_dup(session);
  }
  SSL_SESSION_free(session);
  if (copy == nullptr) return;
  std::lock_guard lock(mutex_);
  auto [it, added] = sessions_.try_emplace(*peer, copy);
  if (!added) {
    SSL_SESSION_free(it->second);
    it->second = copy;
  }
}

std::optional<PinRefusal> PinnedTls::check_resumed(SSL* ssl, const std::string& peer) const {
  if (!SSL_session_reused(ssl)) return std::nullopt;
  auto refusal = judge(*verifier, SSL_get0_peer_certificate(ssl));
  if (refusal) forget(peer);
  return refusal;
}

void PinnedTls::forget(const std::string& peer) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(peer);
  if (found == sessions_.end()) return;
  SSL_SESSION_free(found->second);
  sessions_.erase(found);
}

// Building a TLS configuration costs more than a handshake on loopback, and every command builds
// a client: clients of the same pin share one while any of them lives, and the last few pins
// used keep theirs (with their sessions) between commands. It is immutable once built apart from
// its locked session list (the verifier keeps no state), and OpenSSL lets many connections use
// it at once.
std::shared_ptr<const PinnedTls> shared_tls(const std::string& pin, std::string& problem) {
  static constexpr std::size_t kept_pins = 4;
  // The TLS library first: its clean-up at exit then runs after the kept configurations are
  // freed.
  static const bool tls_ready = OPENSSL_init_ssl(0, nullptr) == 1;
  if (!tls_ready) {
    problem = "cannot initialise the TLS library";
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const PinnedTls>> by_pin;
  static std::deque<std::shared_ptr<const PinnedTls>> recent;  // newest first
  std::lock_guard lock(mutex);
  auto remember = [&](std::shared_ptr<const PinnedTls> tls) {
    std::erase(recent, tls);
    recent.push_front(tls);
    if (recent.size() > kept_pins) recent.pop_back();
    return tls;
  };
  if (auto found = by_pin[pin].lock()) return remember(std::move(found));
  for (auto it = by_pin.begin(); it != by_pin.end();) it = it->second.expired() ? by_pin.erase(it) : std::next(it);
  try {
    auto tls = std::make_shared<PinnedTls>();
    tls->verifier = SpkiPinVerifier::make(pin);
    SSL_CTX* ctx = tls->context.native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
      problem = "cannot restrict TLS versions";
      return nullptr;
    }
    tls->verifier->install(ctx);
    by_pin[pin] = tls;
    return remember(std::move(tls));
  } catch (const std::exception& e) {
    problem = e.what();
    return nullptr;
  }
}

}  // namespace zorvan::client
