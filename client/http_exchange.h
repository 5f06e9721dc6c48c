#pragma once
// One HTTPS exchange with the daemon over a fresh pinned TLS connection. This is the only place
// that knows Asio and Beast; the daemon client above it maps statuses to errors.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/url.h"

namespace zorvan::client {

inline constexpr char user_agent[] = "VOKLA-Zorvan/1.6.1";

// Far above the largest real reply (a backtest report with its trades, equity and fills runs to
// tens of megabytes) and low enough that a hostile server cannot exhaust memory.
inline constexpr std::uint64_t max_reply_body_bytes = std::uint64_t{256} << 20;

struct HttpTimeouts {
  std::chrono::milliseconds connect{10'000};   // resolving and TCP connect
  std::chrono::milliseconds request{120'000};  // the whole exchange, connect included
};

struct HttpRequest {
  std::string method;
  std::string target;  // path and query, already encoded
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};
  // false: a 2xx reply's body is not read at all (endpoints whose reply is ignored).
  bool read_success_body = true;
};

struct HttpReply {
  unsigned status = 0;
  std::string body;       // empty when not read (401, or a 2xx that was not asked for)
  bool body_read = false;
};

// Why an exchange failed. The chain holds the texts from the outermost to the innermost cause.
struct HttpFailure {
  enum class Stage {
    send,       // before the reply's status and headers arrived
    read_body,  // a 2xx reply whose body could not be read whole
  };
  Stage stage = Stage::send;
  std::vector<std::string> chain;
  // The pin verifier refused the server's key: another server, whatever the texts say.
  bool pin_mismatch = false;
};

using HttpOutcome = std::variant<HttpReply, HttpFailure>;

class SpkiPinVerifier;
struct PinnedTls;

// The TLS configuration (pin verifier, no client certificate, TLS 1.2 and 1.3) and the
// timeouts of one daemon client. Immutable once built; exchanges may run concurrently.
class PinnedHttps {
 public:
  // Fails only when the TLS stack cannot build its configuration; the text says why.
  static std::variant<std::shared_ptr<const PinnedHttps>, std::string> create(DaemonHost host, std::uint16_t port,
                                                                              std::string spki_sha256,
                                                                              HttpTimeouts timeouts);
  ~PinnedHttps();

  const DaemonHost& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  // "https://" + host (IPv6 in brackets) + ":" + port
  std::string base_url() const;

  // One request on its own connection, which resumes the TLS session of an earlier one with
  // this server when it can (see pinned_tls.h). The exchange runs on a strand of its own over the
  // caller's executor, so its deadline timers and its socket never run on two threads at once;
  // the caller's cancellation (terminal or partial) aborts it.
  boost::asio::awaitable<HttpOutcome> exchange(HttpRequest request) const;

 private:
  PinnedHttps(DaemonHost host, std::uint16_t port, HttpTimeouts timeouts);
  boost::asio::awaitable<HttpOutcome> exchange_on_strand(HttpRequest request) const;
  DaemonHost host_;
  std::uint16_t port_;
  HttpTimeouts timeouts_;
  std::shared_ptr<const PinnedTls> tls_;
};

}  // namespace zorvan::client
