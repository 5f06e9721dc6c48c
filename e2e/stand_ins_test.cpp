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
#include "records/analysis/report_status.h"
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

// A finished report's summary agrees with its own trades: the page shows these figures beside
// the trade table and the equity line.
TEST(StatefulDaemon, ADoneReportSummarisesItsTrades) {
  StatefulDaemon daemon;
  auto client = client_of(daemon, daemon.token());
  records::ReportRequest request;
  request.config.symbol = "BTCUSDT";
  request.config.interval = records::Timeframe::M60;
  request.config.margin = 100;
  request.config.orders = 5;
  request.deposit = 1000;
  request.to_ms = 1'700'000'000'000;
  request.from_ms = request.to_ms - 30 * 86'400'000LL;
  auto ticket = run_awaitable(
      client.call<records::ReportTicket>(api::report_start({records::json::write_compact(request)})));
  ASSERT_TRUE(ticket) << ticket.error().display();
  auto text = run_awaitable(client.call_text(api::report_get(ticket->report_id)));
  ASSERT_TRUE(text) << text.error().display();
  auto status = records::report_status_from_reader(*text);
  ASSERT_TRUE(status) << status.error().text();
  const auto* done = std::get_if<records::ReportDone>(&status->v);
  ASSERT_TRUE(done) << *text;
  const records::ReportPayload& p = done->report;
  ASSERT_EQ(p.trades.size(), 4u);
  ASSERT_TRUE(p.summary.row);
  const records::SweepRow& row = *p.summary.row;

  double net = 0, won = 0, lost = 0;
  std::uint32_t wins = 0;
  for (const auto& t : p.trades) {
    net += t.net_pnl;
    (t.net_pnl > 0 ? won : lost) += std::abs(t.net_pnl);
    wins += t.net_pnl > 0;
  }
  ASSERT_GT(lost, 0) << "a losing cycle gives the drawdown and the profit factor";
  EXPECT_NEAR(row.net_profit, net, 1e-9);
  EXPECT_NEAR(row.final_equity, 1000 + net, 1e-9);
  EXPECT_NEAR(row.final_equity, p.trades.back().equity_after, 1e-9);
  EXPECT_NEAR(row.total_return_pct, net / 1000 * 100, 1e-9);
  EXPECT_EQ(row.closed_trades, 4u);
  EXPECT_EQ(p.summary.trades_total, 4u);
  EXPECT_DOUBLE_EQ(row.win_rate_pct, 100.0 * wins / 4);
  EXPECT_NEAR(row.gross_profit, won, 1e-9);
  EXPECT_NEAR(row.gross_loss, lost, 1e-9);
  EXPECT_NEAR(row.profit_factor, won / lost, 1e-9);
  EXPECT_GT(row.max_drawdown, 0);
  EXPECT_GT(row.recovery_factor, 0);
  EXPECT_EQ(row.orders, 5u);
  EXPECT_DOUBLE_EQ(p.summary.days, 30);
  EXPECT_NEAR(p.summary.return_pct_per_month, row.total_return_pct, 1e-9);
  EXPECT_EQ(p.summary.deposit, 1000);
  EXPECT_EQ(p.summary.orders, 5u);
  ASSERT_TRUE(p.summary.best_trade && p.summary.worst_trade && p.summary.avg_win && p.summary.avg_loss);
  EXPECT_LT(*p.summary.worst_trade, 0);
  EXPECT_GT(*p.summary.best_trade, 0);
  // Every figure the page reads is a finite number: none is written as null.
  const auto tree = nlohmann::json::parse(*text);
  for (const auto& [key, value] : tree["report"]["summary"]["row"].items()) {
    if (value.is_number()) {
      EXPECT_TRUE(std::isfinite(value.get<double>())) << key;
    }
  }
  for (const char* key : {"net_profit", "total_return_pct", "win_rate_pct", "profit_factor", "max_drawdown_pct",
                          "recovery_factor", "final_equity"}) {
    EXPECT_TRUE(tree["report"]["summary"]["row"][key].is_number()) << key;
  }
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
