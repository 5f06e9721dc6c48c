#pragma once
// A daemon stand-in with state, for clicking through the whole product: real TLS on one port
// that serves both the HTTPS routes and the /v1/ws event stream, as the daemon does.
//
//   zorvan::test::StatefulDaemon daemon;            // key A on 127.0.0.1, an ephemeral port
//   ... pair the client with daemon.host(), daemon.port(), daemon.token(), daemon.pin() ...
//   daemon.requests();                              // every request, the stream's upgrade included
//
// What it keeps: the coins started (they appear in the coin list after a start and go after a
// stop; their stop price moves), a watchlist, sweep jobs that advance a quarter per tick and push
// their progress as job events on the stream, their result rows, and backtest reports. Rows and
// reports are one backtest model (backtest_model.h). The
// stream sends the market's state on open, then at every tick the live candle of each chart the
// client watches and the price of every watched symbol. Prices follow each symbol's own random
// walk, a fixed function of time (market_walk.h), so candles served over HTTPS, live ones, the
// tickers' 24-hour changes, coins and reports agree. Every reply is written by the records' writers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/daemon_stand_in.h"

namespace zorvan::test {

struct StatefulDaemonOptions {
  // The server certificate and key (PEM); empty: the test certificate of key A.
  std::string cert_pem{};
  std::string key_pem{};
  std::string token = "stand-in-token";
  std::string bind = "127.0.0.1";
  std::uint16_t port = 0;  // 0: an ephemeral port
  // The stream's tick: live candles, prices and job progress.
  std::chrono::milliseconds tick{500};
  // Each request is also appended here as one JSON line {method, target, user_agent, authorized}.
  std::optional<std::filesystem::path> request_log{};
  // Closed trades in every backtest report, spread evenly over its window, for measuring long
  // reports; 0: the backtest of the report's settings, as the sweeps' rows run it.
  std::size_t report_trades = 0;
};

class StatefulDaemon {
 public:
  StatefulDaemon();
  explicit StatefulDaemon(StatefulDaemonOptions options);
  ~StatefulDaemon();
  StatefulDaemon(const StatefulDaemon&) = delete;
  StatefulDaemon& operator=(const StatefulDaemon&) = delete;

  std::string host() const { return "127.0.0.1"; }
  std::uint16_t port() const;
  const std::string& token() const;
  std::string pin() const;  // SHA-256 of the certificate's public key, lowercase hex

  // Every request received so far (the stream's upgrade as GET /v1/ws), in order.
  std::vector<LoggedRequest> requests() const;
  // The symbols of the running coins.
  std::vector<std::string> coin_symbols() const;
  // The stop price of a running coin.
  std::optional<double> stop_price(const std::string& symbol) const;
  // Stream connections upgraded so far, and frames the client sent on them.
  std::size_t stream_connections() const;
  std::vector<std::string> stream_commands() const;

  // When the last finished report was answered (its reply written out, about to be sent), in
  // milliseconds of the system clock; 0 before any.
  std::int64_t last_report_answer_ms() const;
  // The size of that reply in bytes.
  std::size_t last_report_answer_bytes() const;

  // The market's price of a symbol at a time.
  static double price_at(const std::string& symbol, std::int64_t ms);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The pin of a PEM certificate: SHA-256 of its public key's DER, lowercase hex.
std::string pem_certificate_pin(const std::string& cert_pem);

}  // namespace zorvan::test
