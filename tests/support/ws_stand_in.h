#pragma once
// A stand-in for the daemon's event stream: real TLS (a certificate made at test time) on
// 127.0.0.1, the WebSocket upgrade at /v1/ws with the bearer token checked, scripted frames per
// connection, and a recorder of everything the client sent.
//
//   zorvan::test::WsStandIn daemon({.token = "tok"});
//   daemon.on_open({WsAction::text(R"({"type":"market","connected":true})")});   // each connection
//   ... connect the stream to daemon.host(), daemon.port(), "tok", daemon.pin() ...
//   daemon.wait_for_frames(1);
//   daemon.send(WsAction::close());                                               // latest connection
//
// A wrong token gets a 401 instead of the upgrade. `silent` connections never read, so they
// answer no ping either.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_certs.h"

namespace zorvan::test {

struct WsAction {
  enum class Kind { text, binary, ping, close, drop, burst };
  Kind kind = Kind::text;
  std::string data;
  std::size_t count = 1;  // burst: the text sent this many times, as fast as the client takes it

  static WsAction text(std::string t) { return {Kind::text, std::move(t)}; }
  static WsAction binary(std::string b) { return {Kind::binary, std::move(b)}; }
  static WsAction ping() { return {Kind::ping, {}}; }
  static WsAction close() { return {Kind::close, {}}; }
  // Closes the TCP connection without any WebSocket close.
  static WsAction drop() { return {Kind::drop, {}}; }
  static WsAction burst(std::string t, std::size_t n) { return {Kind::burst, std::move(t), n}; }
};

struct WsStandInOptions {
  TestCert cert = TestCert::key_a;
  std::string token = "token";
  bool stall_handshake = false;  // accept TCP but never answer the TLS handshake
  bool silent = false;           // after the upgrade, never read (no pongs)
};

// What the client sent, in order of arrival.
struct WsReceived {
  enum class Kind { text, binary, ping, close };
  Kind kind = Kind::text;
  std::string data;
  std::size_t connection = 0;  // 1 for the first upgraded connection
  std::chrono::steady_clock::time_point at;
};

struct WsUpgrade {
  std::string target;
  std::string authorization;
  bool accepted = false;
};

class WsStandIn {
 public:
  WsStandIn();
  explicit WsStandIn(WsStandInOptions options);
  ~WsStandIn();
  WsStandIn(const WsStandIn&) = delete;
  WsStandIn& operator=(const WsStandIn&) = delete;

  std::string host() const { return "127.0.0.1"; }
  std::uint16_t port() const;
  std::string pin() const;

  // Run on every connection right after its upgrade, in order.
  void on_open(std::vector<WsAction> script);
  // Run on the latest upgraded connection.
  void send(WsAction action);

  std::vector<WsReceived> received() const;
  std::vector<WsUpgrade> upgrades() const;
  std::size_t tcp_connections() const;
  std::size_t upgraded() const;

  // Wait until that many frames (pings included) / accepted upgrades (send() then reaches the
  // newest) / TCP connections have come; false on timeout.
  bool wait_for_frames(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool wait_for_upgrades(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool wait_for_tcp(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvan::test
