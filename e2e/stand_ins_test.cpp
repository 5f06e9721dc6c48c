#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cabinet/cabinet_client.h"
#include "client/daemon_api.h"
#include "client/daemon_client.h"
#include "client/ws_stream.h"
#include "records/daemon/coins_response.h"
#include "records/daemon/jobs.h"
#include "records/daemon/market_data.h"
#include "records/daemon/sweep_page.h"
#include "records/json/json.h"
#include "records/requests/job_requests.h"
#include "records/requests/rows_query.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/stateful_daemon.h"

namespace zorvan::test {
namespace {

namespace api = client::api;
using namespace std::chrono_literals;

client::DaemonClient client_of(const StatefulDaemon& d, std::string token) {
  return *client::DaemonClient::create(d.host(), std::move(token), d.pin(), d.port());
}

TEST(EndpointTable, NamesEachRequestByItsBuilder) {
  struct Case {
    const char* method;
    std::string target;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"GET", api::coins(true).path, "coins"},
      {"GET", "/v1/coins/archive?connection=1", "archive"},  // not a coin called "archive"
      {"POST", api::coin_stop("ETH/USDT", "close_and_stop").path, "coin_stop"},
      {"POST", api::coin_move_stop("BTCUSDT", 1).path, "coin_move_stop"},
      {"GET", api::sweep_rows(7, records::RowsQuery{}).path, "sweep_rows"},
      {"GET", api::report_get(3).path, "report_get"},
      {"GET", "/v1/ws", "live_stream"},
      {"DELETE", api::coins(false).path, std::nullopt},
      {"GET", "/v1/coin", std::nullopt},
      {"GET", "/v1/coins/BTCUSDT/stop/extra", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_EQ(match_daemon_endpoint(c.method, c.target), c.name);
  }
}

TEST(EndpointTable, NamesEachAccountRequestByItsPath) {
  const struct {
    const char* method;
    std::string target;
    std::optional<std::string> name;
  } cases[] = {
      {"POST", "/api/v1/strategy/favorites/save-rerun", "favorite_save"},  // not the favorite "save-rerun"
      {"GET", cabinet::favorite_path(42, "/report"), "favorite_report"},
      {"PUT", cabinet::favorite_path(42, "/list"), "favorite_list"},
      {"GET", cabinet::favorites_path(3, 50, {cabinet::LabListFilter::Unlisted{}}), "favorites"},
      {"PATCH", cabinet::lab_list_path(9), "lab_list_update"},
      {"POST", "/oauth/token", "token"},
      {"GET", "/api/v1/strategy/favorites/42/reports", std::nullopt},
      {"POST", "/api/v1/me", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_EQ(match_account_endpoint(c.method, c.target), c.name);
  }
}

TEST(StatefulDaemon, CoinsComeAndGoAndTheirStopMoves) {
  StatefulDaemon daemon;
  auto client = client_of(daemon, daemon.token());
  records::CoinConfig config;
  config.symbol = "BTCUSDT";
  config.interval = records::Timeframe::M15;
  auto started = run_awaitable(
      client.call<records::CoinsResponse>(api::coin_start({records::json::write_compact(config)}, false)));
  ASSERT_TRUE(started) << started.error().display();
  ASSERT_EQ(started->coins.size(), 1u);
  EXPECT_EQ(started->coins[0].symbol, "BTCUSDT");
  EXPECT_EQ(started->coins[0].config.interval, records::Timeframe::M15);

  auto moved = run_awaitable(client.call<records::CoinsResponse>(api::coin_move_stop("BTCUSDT", 60000.5)));
  ASSERT_TRUE(moved);
  EXPECT_EQ(daemon.stop_price("BTCUSDT"), 60000.5);
  EXPECT_EQ(moved->coins.at(0).stop_price, 60000.5);

  auto stopped = run_awaitable(client.call<records::CoinsResponse>(api::coin_stop("BTCUSDT", "close_and_stop")));
  ASSERT_TRUE(stopped) << stopped.error().display();
  EXPECT_TRUE(stopped->coins.empty());
  EXPECT_TRUE(daemon.coin_symbols().empty());
  // A coin that is not running is the daemon's refusal, not a success.
  EXPECT_FALSE(run_awaitable(client.call<records::CoinsResponse>(api::coin_stop("BTCUSDT", "close_and_stop"))));

  for (const auto& r : daemon.requests()) {
    EXPECT_TRUE(match_daemon_endpoint(r.method, r.target)) << r.method << " " << r.target;
  }
}

TEST(StatefulDaemon, CandlesFollowOneCurveAndTheTokenIsChecked) {
  StatefulDaemon daemon;
  auto klines = run_awaitable(
      client_of(daemon, daemon.token())
          .call<records::KlinesResponse>(api::klines("ETHUSDT", "15", 50, std::nullopt, std::nullopt)));
  ASSERT_TRUE(klines);
  ASSERT_EQ(klines->klines.size(), 50u);
  for (std::size_t i = 1; i < klines->klines.size(); ++i) {
    EXPECT_EQ(klines->klines[i].start_ts_ms - klines->klines[i - 1].start_ts_ms, 15 * 60'000);
    EXPECT_GE(klines->klines[i].high, klines->klines[i].low);
  }
  auto refused = run_awaitable(client_of(daemon, "wrong").call<records::CoinsResponse>(api::coins(false)));
  EXPECT_FALSE(refused);
}

// The stream on the same port: the market's state, the watched chart's live candle and the
// progress of a sweep started over HTTPS, through the client's own stream.
TEST(StatefulDaemon, TheStreamCarriesCandlesAndSweepProgress) {
  StatefulDaemon daemon({.tick = 50ms});
  auto client = client_of(daemon, daemon.token());
  records::SweepRequest sweep;
  sweep.symbol = "BTCUSDT";
  sweep.interval = records::Timeframe::M60;
  auto created = run_awaitable(
      client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();

  boost::asio::io_context io;
  auto events = std::make_shared<client::ws::EventChannel>(io.get_executor());
  auto stream = client::ws::connect(io.get_executor(), {daemon.host(), daemon.port(), daemon.token(), daemon.pin()},
                                    events);
  stream.commands->offer({"BTCUSDT", records::Timeframe::M15, std::nullopt});
  bool market = false, kline = false, job_done = false;
  boost::asio::steady_timer limit(io, 10s);
  limit.async_wait([&](boost::system::error_code ec) {
    if (!ec) io.stop();
  });
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        while (!(market && kline && job_done)) {
          auto item = co_await events->receive();
          if (!item) break;
          if (item->kind != client::ws::WsEvent::Kind::server) continue;
          const auto& v = item->server->v;
          if (std::holds_alternative<records::WsMarketEvent>(v)) market = true;
          if (auto* k = std::get_if<records::WsKlineEvent>(&v)) {
            kline = kline || (k->symbol == "BTCUSDT" && k->interval == records::Timeframe::M15);
          }
          if (auto* j = std::get_if<records::WsJobEvent>(&v)) {
            job_done = job_done || (j->id == created->id && j->status == "done" && j->progress == 1.0);
          }
        }
        stream.task.reset();
        events->close_receiver();
        limit.cancel();
      },
      boost::asio::detached);
  io.run();
  EXPECT_TRUE(market);
  EXPECT_TRUE(kline);
  EXPECT_TRUE(job_done);
  EXPECT_EQ(daemon.stream_connections(), 1u);

  auto rows = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 100})));
  ASSERT_TRUE(rows) << rows.error().display();
  EXPECT_EQ(rows->total, 12);
  EXPECT_EQ(rows->rows.size(), 12u);
}

}  // namespace
}  // namespace zorvan::test
