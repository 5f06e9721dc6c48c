#pragma once
// A stand-in for the trading daemon: real TLS (a certificate made at test time) on 127.0.0.1 at
// an ephemeral port, scripted replies per route, and a log of every request it received.
//
//   zorvan::test::DaemonStandIn daemon;                       // key A, valid certificate
//   daemon.on("GET", "/v1/coins", {.status = 200, .body = R"({"coins":[]})"});
//   auto client = *zorvan::client::DaemonClient::create(daemon.host(), "token", daemon.pin(),
//                                                       daemon.port());
//   ... run the command (or client.call<R>(api::coins(false))) ...
//   auto sent = daemon.requests();                            // method, raw target, headers, body
//   EXPECT_EQ(sent.at(0).target, "/v1/coins?connection=7");
//   EXPECT_EQ(sent.at(0).header("authorization"), "Bearer token");
//
// Routes match the method and the path (the target without its query). Several replies given to
// one route are used in order, the last one for every further request. A request without a route
// gets a 404 with an error body of code "not_found" (see on_any). Other certificates: pass a
// TestCert (expired, wrong name, key B) or StandInOptions. The stand-in stops in its destructor.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_certs.h"

namespace zorvan::test {

struct StandInReply {
  unsigned status = 200;
  std::string body{};  // sent byte for byte; Content-Length follows its size
  std::vector<std::pair<std::string, std::string>> headers{};  // set last: they may replace Content-Type (default application/json) or Content-Length
  std::chrono::milliseconds delay{0};  // wait this long after the request before answering
  bool close_without_answer = false;   // drop the connection after reading the request
};

struct LoggedRequest {
  std::string method;
  std::string target;  // the raw request target, query included, as it came on the wire
  std::vector<std::pair<std::string, std::string>> headers;  // in wire order, names as sent
  std::string body;
  std::string sni{};  // the server name the client sent in its TLS handshake, empty for none
  // The first header of that name (case-insensitive), empty when there is none.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  std::string path() const { return target.substr(0, target.find('?')); }
};

struct StandInOptions {
  TestCert cert = TestCert::key_a;
  bool tls12_only = false;       // cap the server at TLS 1.2 (default: 1.2 and 1.3)
  bool stall_handshake = false;  // accept TCP but never answer the TLS handshake
  // Answers a request that no scripted route matches, before the fallback reply; none: not
  // handled. Runs on the stand-in's thread, one request at a time.
  std::function<std::optional<StandInReply>(const LoggedRequest&)> handler{};
};

class DaemonStandIn {
 public:
  DaemonStandIn();
  explicit DaemonStandIn(StandInOptions options);
  explicit DaemonStandIn(TestCert cert) : DaemonStandIn(StandInOptions{.cert = cert}) {}
  ~DaemonStandIn();
  DaemonStandIn(const DaemonStandIn&) = delete;
  DaemonStandIn& operator=(const DaemonStandIn&) = delete;

  std::string host() const { return "127.0.0.1"; }
  std::uint16_t port() const;
  // The pin of the certificate this stand-in serves.
  std::string pin() const;

  // Scripts the reply of method + path; call again to queue further replies.
  void on(std::string method, std::string path, StandInReply reply);
  // Drops what was scripted for method + path and scripts this one reply.
  void replace(std::string method, std::string path, StandInReply reply);
  // The reply of every request that no route matches (default: 404 with code "not_found").
  void on_any(StandInReply reply);
  // A 200 reply with the given JSON text.
  void on_json(std::string method, std::string path, std::string body) {
    on(std::move(method), std::move(path), StandInReply{.body = std::move(body)});
  }

  // Every complete request received so far, in order of arrival.
  std::vector<LoggedRequest> requests() const;
  // TCP connections accepted, TLS handshakes that completed, and those of them that resumed an
  // earlier session.
  std::size_t connections() const;
  std::size_t handshakes() const;
  std::size_t resumptions() const;
  void clear_log();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port that nothing listens on (bound once, then released).
std::uint16_t refused_port();

}  // namespace zorvan::test
