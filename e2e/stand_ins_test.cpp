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
#include "engine/sweep.h"
#include "records/analysis/calc.h"
#include "records/analysis/report_status.h"
#include "records/daemon/coins_response.h"
#include "records/daemon/instruments.h"
#include "records/daemon/jobs.h"
#include "records/daemon/market_data.h"
#include "records/daemon/sweep_page.h"
#include "records/daemon/system_status.h"
#include "records/json/json.h"
#include "records/requests/job_requests.h"
#include "records/requests/rows_query.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/stand_ins/account_lab.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/market_walk.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/stand_ins/sweep_rows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <thread>

namespace zorvan::test {
namespace {

namespace api = client::api;
using namespace std::chrono_literals;

// Host, port and pin come from the daemon itself, so the token is the one thing a test can vary:
// daemon.token() gives an accepted client, any other text a refused one. The daemon has to outlive
// the calls made through the client.
client::DaemonClient client_of(const StatefulDaemon& d, std::string token) {
  return *client::DaemonClient::create(d.host(), std::move(token), d.pin(), d.port());
}

// Feeds the matcher with paths made by the client's own builders, so that a builder and the table
// cannot drift apart unnoticed. The literal targets cover paths where a careless match would pick
// a neighbour, and the last three rows must match nothing: a known path with the wrong method, a
// path one letter short, and a known path with one more segment.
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
  // The same check for the account service. The near misses are the point of the last two rows:
  // "/reports" differs from the served "/report" by one letter, and "/api/v1/me" is a known path
  // asked with another method. A matcher that compared prefixes, or ignored the method, would pass
  // the rest and fail here.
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

// Follows one coin through start, a moved stop and the end, and looks at both sides after a
// change: the reply the client decodes and the state the daemon reports about itself. A daemon
// that echoed a plausible reply without changing its state would fail on the second.
TEST(StatefulDaemon, CoinsComeAndGoAndTheirStopMoves) {
  StatefulDaemon daemon;
  auto client = client_of(daemon, daemon.token());
  records::CoinConfig config;
  config.symbol = "BTCUSDT";
  config.interval = records::Timeframe::M15;
  auto started = run_awaitable(
      client.call<records::CoinsResponse>(api::coin_start({records::json::write_compact(config)}, false)));
  // Fatal, because the lines below dereference the reply. The streamed error text is evaluated
  // only when the check fails, so error() is not called on a reply that succeeded. The same
  // pattern recurs throughout.
  ASSERT_TRUE(started) << started.error().display();
  ASSERT_EQ(started->coins.size(), 1u);
  EXPECT_EQ(started->coins[0].symbol, "BTCUSDT");
  EXPECT_EQ(started->coins[0].config.interval, records::Timeframe::M15);

  auto moved = run_awaitable(client.call<records::CoinsResponse>(api::coin_move_stop("BTCUSDT", 60000.5)));
  ASSERT_TRUE(moved);
  // 60000.5 has an exact binary form, so the price can be compared with plain equality after its
  // trip through the path, the daemon and the JSON reply.
  EXPECT_EQ(daemon.stop_price("BTCUSDT"), 60000.5);
  EXPECT_EQ(moved->coins.at(0).stop_price, 60000.5);

  auto stopped = run_awaitable(client.call<records::CoinsResponse>(api::coin_stop("BTCUSDT", "close_and_stop")));
  ASSERT_TRUE(stopped) << stopped.error().display();
  EXPECT_TRUE(stopped->coins.empty());
  EXPECT_TRUE(daemon.coin_symbols().empty());
  // A coin that is not running is the daemon's refusal, not a success.
  EXPECT_FALSE(run_awaitable(client.call<records::CoinsResponse>(api::coin_stop("BTCUSDT", "close_and_stop"))));

  // The daemon's own record of what it was asked, the refused second stop included, must consist
  // of requests that the endpoint table can name.
  for (const auto& r : daemon.requests()) {
    EXPECT_TRUE(match_daemon_endpoint(r.method, r.target)) << r.method << " " << r.target;
  }
}

TEST(StatefulDaemon, CandlesComeAtTheirIntervalAndTheTokenIsChecked) {
  StatefulDaemon daemon;
  auto klines = run_awaitable(
      client_of(daemon, daemon.token())
          .call<records::KlinesResponse>(api::klines("ETHUSDT", "15", 50, std::nullopt, std::nullopt)));
  ASSERT_TRUE(klines);
  ASSERT_EQ(klines->klines.size(), 50u);
  // Starts at the second candle, since each check looks back at the one before. Interval "15"
  // means minutes, so neighbouring opens lie 15 * 60'000 = 900'000 ms apart.
  for (std::size_t i = 1; i < klines->klines.size(); ++i) {
    EXPECT_EQ(klines->klines[i].start_ts_ms - klines->klines[i - 1].start_ts_ms, 15 * 60'000);
    EXPECT_GE(klines->klines[i].high, klines->klines[i].low);
  }
  // The same daemon and the same kind of call as the accepted ones, with nothing but the token
  // changed, so a refusal here can be put down to the token check.
  auto refused = run_awaitable(client_of(daemon, "wrong").call<records::CoinsResponse>(api::coins(false)));
  EXPECT_FALSE(refused);
}

std::vector<records::WireKline> klines_page(client::DaemonClient& client, const std::string& symbol,
                                            const std::string& interval, std::uint32_t limit,
                                            std::optional<std::int64_t> end_ms) {
  // A page is asked for by its end and its length, not by its start: callers pass one millisecond
  // before a boundary to get the candles that open before it. A failed call is recorded with
  // EXPECT, as ASSERT cannot be used in a function that returns a value, and gives an empty
  // vector. Callers therefore check the size before they read front().
  auto page = run_awaitable(client.call<records::KlinesResponse>(api::klines(symbol, interval, limit, end_ms, std::nullopt)));
  EXPECT_TRUE(page) << page.error().display();
  return page ? page->klines : std::vector<records::WireKline>{};
}

// A candle is the candles it spans: their first open, their last close, their extremes, their trades.
void expect_made_of(const records::WireKline& whole, std::span<const records::WireKline> parts) {
  // The check must come before front() and back(), which are undefined on an empty span. In a
  // helper ASSERT leaves just the helper: the calling test goes on with its next candle.
  ASSERT_FALSE(parts.empty());
  SCOPED_TRACE(whole.start_ts_ms);
  // Time, open, close and extremes are picked from the parts, not computed, so they are compared
  // exactly. The parts have to be in time order for front() and back() to mean the first and the
  // last.
  EXPECT_EQ(whole.start_ts_ms, parts.front().start_ts_ms);
  EXPECT_EQ(whole.open, parts.front().open);
  EXPECT_EQ(whole.close, parts.back().close);
  double high = parts.front().high, low = parts.front().low, volume = 0;
  for (const auto& k : parts) {
    high = std::max(high, k.high);
    low = std::min(low, k.low);
    volume += k.volume;
  }
  EXPECT_EQ(whole.high, high);
  EXPECT_EQ(whole.low, low);
  // Volume is a sum, and adding the same doubles in another order can change the last digits. The
  // tolerance is relative, one part in a billion, so that it fits large and small volumes alike.
  EXPECT_NEAR(whole.volume, volume, volume * 1e-9);
}

// History is one walk, however it is paged, whatever its interval and whichever daemon serves it:
// each candle opens at the close before it, a longer candle is made of the shorter ones it spans.
TEST(StatefulDaemon, HistoryIsOneWalkAcrossPagesIntervalsAndDaemons) {
  StatefulDaemon daemon, other;
  auto client = client_of(daemon, daemon.token());
  constexpr std::int64_t kMinute = 60'000, kDay = 86'400'000;
  // The integer division drops the part of the day already gone: 1'766'000'000'000 / 86'400'000 is
  // 20439, and 20439 days are 1'765'929'600'000 ms, a UTC midnight. Starting from a midnight lets
  // hours and days below line up with whole runs of 5-minute candles.
  const std::int64_t midnight = 1'766'000'000'000 / kDay * kDay;

  auto newer = klines_page(client, "SOLUSDT", "5", 1000, midnight - 1);
  ASSERT_EQ(newer.size(), 1000u);
  // The second page ends one millisecond before the first candle of the newer page, so the two
  // neither overlap nor leave a gap. Together they hold 2000 candles of 5 minutes, 10'000 minutes
  // or a little under seven days.
  auto five = klines_page(client, "SOLUSDT", "5", 1000, newer.front().start_ts_ms - 1);
  ASSERT_EQ(five.size(), 1000u);
  // The older page stays in front, which keeps the whole run in time order. The loop below then
  // crosses the seam at index 1000 with the same checks as anywhere else, and that is what proves
  // paging does not restart the walk.
  five.insert(five.end(), newer.begin(), newer.end());
  double lowest = five.front().low, highest = five.front().high;
  for (std::size_t i = 0; i < five.size(); ++i) {
    const auto& k = five[i];
    ASSERT_GE(k.high, std::max(k.open, k.close)) << i;
    ASSERT_LE(k.low, std::min(k.open, k.close)) << i;
    ASSERT_GT(k.volume, 0) << i;
    lowest = std::min(lowest, k.low);
    highest = std::max(highest, k.high);
    if (i == 0) continue;
    ASSERT_EQ(k.start_ts_ms - five[i - 1].start_ts_ms, 5 * kMinute) << i;
    // Exact equality on purpose: the close of one candle and the open of the next are the same
    // point of the walk, not two nearby figures.
    ASSERT_EQ(k.open, five[i - 1].close) << "candle " << i << " does not open at the close before it";
  }
  // A week of a market, not a band: it went somewhere over the days.
  EXPECT_GT(highest / lowest, 1.03);

  // A page cut elsewhere, and the same page from another daemon, hold the same candles.
  for (const auto& k : klines_page(client, "SOLUSDT", "5", 300, midnight - 137 * kMinute)) {
    const auto same = std::find_if(five.begin(), five.end(), [&](const auto& f) { return f.start_ts_ms == k.start_ts_ms; });
    ASSERT_NE(same, five.end());
    EXPECT_EQ(*same, k);
  }
  auto other_client = client_of(other, other.token());
  // Two daemons are separate objects with separate tokens, so an equal page shows that the walk
  // depends on the symbol, interval and time asked for, not on the daemon that serves it.
  EXPECT_EQ(klines_page(other_client, "SOLUSDT", "5", 1000, midnight - 1), newer);

  // Each of the last two days is its 24 hours, each hour its twelve 5-minute candles.
  const auto hours = klines_page(client, "SOLUSDT", "60", 48, midnight - 1);
  ASSERT_EQ(hours.size(), 48u);
  ASSERT_EQ(hours.front().start_ts_ms, midnight - 2 * kDay);
  // Position of the first hour in the 5-minute run. Two days are 576 candles, so it comes out as
  // 2000 - 576 = 1424, and 1424 + 48 * 12 = 2000 just fits the bound below. If the start were not
  // found, the index would be 2000 and the bound would fail before a span is cut past the end.
  const auto first_five = static_cast<std::size_t>(
      std::find_if(five.begin(), five.end(), [&](const auto& k) { return k.start_ts_ms == hours.front().start_ts_ms; }) -
      five.begin());
  ASSERT_LE(first_five + 48 * 12, five.size());
  for (std::size_t h = 0; h < hours.size(); ++h) {
    // Hour h owns the twelve candles from 1424 + 12 * h. The days further down are checked against
    // the hours, so a day is tied to its 5-minute candles by way of them.
    expect_made_of(hours[h], std::span(five).subspan(first_five + 12 * h, 12));
  }
  const auto days = klines_page(client, "SOLUSDT", "D", 2, midnight - 1);
  ASSERT_EQ(days.size(), 2u);
  expect_made_of(days[0], std::span(hours).first(24));
  expect_made_of(days[1], std::span(hours).last(24));

  // A thousand days in one page, as one walk at a level of its own.
  const auto years = klines_page(client, "BTCUSDT", "D", 1000, midnight - 1);
  // The size is checked first because the loop and the level checks say nothing about an empty
  // page: they would simply not run.
  ASSERT_EQ(years.size(), 1000u);
  for (std::size_t i = 1; i < years.size(); ++i) {
    ASSERT_EQ(years[i].start_ts_ms - years[i - 1].start_ts_ms, kDay);
    ASSERT_EQ(years[i].open, years[i - 1].close) << i;
  }
  for (const auto& k : years) {
    ASSERT_GT(k.low, 10'000);
    ASSERT_LT(k.high, 300'000);
  }
}

// A finished report's summary agrees with its own trades: the page shows these figures beside
// the trade table and the equity line.
// A finished report of the stand-in, asked for as the report view asks.
records::ReportPayload report_of(client::DaemonClient& client, const records::ReportRequest& request,
                                 std::string* text_out = nullptr) {
  // A report takes two calls: the start gives a ticket, and the ticket's id fetches the text. The
  // text is fetched once, without polling, so the daemon has to have the finished report ready by
  // then; any other status fails the ReportDone check. On failure the result is an empty payload,
  // and callers guard with an ASSERT on the part they need.
  auto ticket = run_awaitable(
      client.call<records::ReportTicket>(api::report_start({records::json::write_compact(request)})));
  EXPECT_TRUE(ticket) << ticket.error().display();
  if (!ticket) return {};
  auto text = run_awaitable(client.call_text(api::report_get(ticket->report_id)));
  EXPECT_TRUE(text) << text.error().display();
  if (!text) return {};
  // Handed out before it is parsed, so the caller can inspect the JSON as it was sent, with
  // details that the decoded payload no longer shows, such as a null in place of a number.
  if (text_out) *text_out = *text;
  auto status = records::report_status_from_reader(*text);
  EXPECT_TRUE(status) << status.error().text();
  const auto* done = status ? std::get_if<records::ReportDone>(&status->v) : nullptr;
  EXPECT_TRUE(done) << *text;
  return done ? done->report : records::ReportPayload{};
}

// Recomputes the summary from the trade list alone and compares. Budget and deposit differ, 1000
// against 2000, so that a figure taken on the wrong one of them shows up.
TEST(StatefulDaemon, ADoneReportSummarisesItsTrades) {
  StatefulDaemon daemon;
  auto client = client_of(daemon, daemon.token());
  records::ReportRequest request;
  request.config.symbol = "BTCUSDT";
  request.config.interval = records::Timeframe::M60;
  request.config.margin = 1000;
  request.config.leverage = 2;
  request.config.orders = 5;
  request.config.coverage_pct = 12;
  request.config.multiplier_pct = 40;
  request.config.log_coef = 1.2;
  request.config.rsi_period = 14;
  request.config.rsi_entry = 45;
  // A trailing stop wider than its activation leaves some cycles at a loss.
  request.config.exit_mode = records::ExitMode::Trailing;
  request.config.trail_activation_pct = 0.5;
  request.config.trail_distance_pct = 1.5;
  request.deposit = 2000;
  request.to_ms = 1'700'000'000'000;
  // The LL suffix matters: 30 days are 2'592'000'000 ms, more than a 32-bit int holds, and without
  // it the product would overflow before it is widened.
  request.from_ms = request.to_ms - 30 * 86'400'000LL;
  std::string text;
  const records::ReportPayload p = report_of(client, request, &text);
  // Enough trades for the sums below to mean something. With an empty list the totals would all be
  // zero and many comparisons would pass by default.
  ASSERT_GT(p.trades.size(), 3u);
  ASSERT_TRUE(p.summary.row);
  const records::SweepRow& row = *p.summary.row;

  // Totals built up trade by trade. won and lost both grow by absolute amounts, so lost is
  // positive, and a trade of exactly zero adds nothing to either and is not counted as a win.
  double net = 0, won = 0, lost = 0;
  std::uint32_t wins = 0;
  for (const auto& t : p.trades) {
    net += t.net_pnl;
    (t.net_pnl > 0 ? won : lost) += std::abs(t.net_pnl);
    wins += t.net_pnl > 0;
    // net already includes this trade, so the check holds just when the trades are listed in the
    // order they closed. With results of +30 and -10 the equities must read 2030 and 2020.
    EXPECT_NEAR(t.equity_after, 2000 + net, 1e-6) << "trade " << t.idx;
  }
  // Fatal because lost divides the profit factor below, and because a run without losses would
  // leave these ratios untested.
  ASSERT_GT(lost, 0) << "a losing cycle gives the drawdown and the profit factor";
  const auto n = static_cast<std::uint32_t>(p.trades.size());
  EXPECT_NEAR(row.net_profit, net, 1e-6);
  EXPECT_NEAR(row.final_equity, 2000 + net, 1e-6);
  // The return is on the budget; the deposit above it only bears the losses.
  EXPECT_NEAR(row.total_return_pct, net / 1000 * 100, 1e-9);
  EXPECT_EQ(row.closed_trades, n);
  EXPECT_EQ(p.summary.trades_total, n);
  EXPECT_DOUBLE_EQ(row.win_rate_pct, 100.0 * wins / n);
  EXPECT_NEAR(row.gross_profit, won, 1e-6);
  EXPECT_NEAR(row.gross_loss, lost, 1e-6);
  EXPECT_NEAR(row.profit_factor, won / lost, 1e-9);
  EXPECT_GT(row.max_drawdown_pct, 0);
  EXPECT_NEAR(row.recovery_factor, row.total_return_pct / row.max_drawdown_pct, 1e-9);
  EXPECT_EQ(row.orders, 5u);
  // The window is exactly 30 days, which makes the monthly return equal to the whole return: the
  // expected figure needs no scaling.
  EXPECT_DOUBLE_EQ(p.summary.days, 30);
  EXPECT_NEAR(p.summary.return_pct_per_month, row.total_return_pct, 1e-9);
  EXPECT_EQ(p.summary.deposit, 2000);
  EXPECT_EQ(p.summary.orders, 5u);
  EXPECT_TRUE(p.summary.mmr && p.summary.lot) << "the report names the exchange's rules it ran by";
  ASSERT_TRUE(p.summary.best_trade && p.summary.worst_trade && p.summary.avg_win && p.summary.avg_loss);
  EXPECT_LT(*p.summary.worst_trade, 0);
  EXPECT_GT(*p.summary.best_trade, 0);
  // Every figure the page reads is a finite number: none is written as null.
  const auto tree = nlohmann::json::parse(text);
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

// A request's market, window (ending at a fixed day) and budget.
template <class Request>
Request over(std::string symbol, records::Timeframe tf, std::int64_t days, double margin) {
  // Touches the members that both sweep requests share, which is what lets one template serve the
  // two of them. The end is a constant and not the clock, so the market behind the request, and
  // with it the expected rows, does not change from one day to the next.
  Request r;
  r.symbol = std::move(symbol);
  r.interval = tf;
  r.to_ms = 1'766'000'000'000;
  r.from_ms = r.to_ms - days * 86'400'000LL;
  r.margin = margin;
  return r;
}

// A sweep of one combination: every axis a single point.
records::SweepRequest one_point_sweep() {
  auto sweep = over<records::SweepRequest>("BTCUSDT", records::Timeframe::M60, 30, 1000);
  auto& a = sweep.axes;
  // Gives all seven axes one point first and then overwrites three with workable values, so the
  // order of the two steps matters. An axis whose min equals its max has one point whatever its
  // step is. Left at 1 are the RSI entry, the take, the multiplier and the log coefficient.
  for (auto* r : {&a.rsi_period, &a.rsi_entry, &a.tp_pct, &a.orders, &a.coverage_pct, &a.multiplier_pct, &a.log_coef}) {
    *r = {1, 1, 1};
  }
  a.rsi_period = {14, 14, 1};
  a.orders = {5, 5, 1};
  a.coverage_pct = {20, 20, 1};
  return sweep;
}

// The counterpart for the second strategy. Three axes are pinned to a point here; sides, target
// sets and candle types stay as the request type has them by default.
records::KestravelSweepRequest one_point_kestravel_sweep() {
  auto sweep = over<records::KestravelSweepRequest>("BTCUSDT", records::Timeframe::M60, 30, 1000);
  sweep.axes.sma_period = {50, 50, 1};
  sweep.axes.band_pct = {0.5, 0.5, 1};
  sweep.axes.stop_pct = {2, 2, 1};
  return sweep;
}

// Opens the daemon's stream, asks for one chart's candles, and hands every daemon event to
// `enough` until it says so, for ten seconds at most.
void read_stream(const StatefulDaemon& daemon, records::WsClientCommand watch,
                 const std::function<bool(const records::WsServerEvent&)>& enough) {
  // The context, the timer and the coroutine's captures all live in this frame. Capturing by
  // reference works because run() below does not return while handlers are still being served, so
  // nothing touches the frame after it is gone.
  boost::asio::io_context io;
  auto events = std::make_shared<client::ws::EventChannel>(io.get_executor());
  auto stream = client::ws::connect(io.get_executor(), {daemon.host(), daemon.port(), daemon.token(), daemon.pin()},
                                    events);
  // Queued before the context runs, so the command is already waiting when the connection comes up
  // and the chart's candles need no second round.
  stream.commands->offer(std::move(watch));
  boost::asio::steady_timer limit(io, 10s);
  // A cancelled wait arrives here with an error code and is ignored; a wait that ran its full ten
  // seconds has none and stops the context. A stream that does not deliver thus ends in the
  // caller's failed expectations instead of a test that hangs.
  limit.async_wait([&](boost::system::error_code ec) {
    if (!ec) io.stop();
  });
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        for (;;) {
          // An empty item means that the channel was closed, so no further events can come. Items
          // of another kind than server, which carry no daemon event, are passed over without
          // calling enough.
          auto item = co_await events->receive();
          if (!item) break;
          if (item->kind == client::ws::WsEvent::Kind::server && enough(*item->server)) break;
        }
        // Each of these would otherwise keep work pending in the context. Dropping the task ends
        // the stream, closing the receiver tells its sender that nobody reads any more, and
        // cancelling the timer spares run() the rest of the ten seconds.
        stream.task.reset();
        events->close_receiver();
        limit.cancel();
      },
      boost::asio::detached);
  io.run();
}

// The stream on the same port: the market's state, the watched chart's live candle and the
// progress of a sweep started over HTTPS, through the client's own stream.
TEST(StatefulDaemon, TheStreamCarriesCandlesAndSweepProgress) {
  StatefulDaemon daemon({.tick = 50ms});
  auto client = client_of(daemon, daemon.token());
  const records::SweepRequest sweep = one_point_sweep();
  // The sweep is started before the stream is opened, so the stream has to report on a job whose
  // beginning it did not carry.
  auto created = run_awaitable(
      client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();

  // The flags latch: kline and job_done are or-ed with their earlier value, so a later event of
  // another job or chart cannot clear them. The order in which the three arrive does not matter.
  // After a timeout, the separate checks below tell which one did not come.
  bool market = false, kline = false, job_done = false;
  read_stream(daemon, {"BTCUSDT", records::Timeframe::M15, std::nullopt}, [&](const records::WsServerEvent& e) {
    const auto& v = e.v;
    if (std::holds_alternative<records::WsMarketEvent>(v)) market = true;
    if (auto* k = std::get_if<records::WsKlineEvent>(&v)) {
      kline = kline || (k->symbol == "BTCUSDT" && k->interval == records::Timeframe::M15);
    }
    if (auto* j = std::get_if<records::WsJobEvent>(&v)) {
      job_done = job_done || (j->id == created->id && j->status == "done" && j->progress == 100);
    }
    return market && kline && job_done;
  });
  EXPECT_TRUE(market);
  EXPECT_TRUE(kline);
  EXPECT_TRUE(job_done);
  // One read_stream call must mean one connection. A client that dropped and reconnected on the
  // way would still satisfy the flags above, but not this.
  EXPECT_EQ(daemon.stream_connections(), 1u);

  auto rows = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 100, .ranges = {}})));
  ASSERT_TRUE(rows) << rows.error().display();
  // The request's default axes are one point each: one combination, one row.
  EXPECT_EQ(rows->total, 1);
  EXPECT_EQ(rows->rows.size(), 1u);
}

// Milliseconds since the epoch by the system clock, the same scale as candle starts and the
// daemon's boot time, so the values can be compared directly.
std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The stream goes on from the history: its live candle opens at the close of the candle before
// it, and each symbol's ticker has a 24-hour change of its own, the one its candles show.
TEST(StatefulDaemon, TheStreamGoesOnFromTheHistory) {
  StatefulDaemon daemon({.tick = 50ms});
  auto client = client_of(daemon, daemon.token());
  // Taken before the stream opens, and matched by a second reading after it closes. The tick
  // examined below was made somewhere between the two, which is all the test knows about its
  // moment.
  const std::int64_t opened = wall_ms();
  // One tick's frames: the chart's live candle, then the ticker of each symbol (the watchlist's
  // BTC and ETH, and the chart's SOL), all of one moment.
  std::optional<records::WireKline> live;
  std::map<std::string, records::WsTickerEvent> tickers;
  read_stream(daemon, {"SOLUSDT", records::Timeframe::M1, std::nullopt}, [&](const records::WsServerEvent& e) {
    // A new candle of the chart starts a new collection: clearing the tickers keeps prices of an
    // earlier tick from being mixed with this one. Tickers that arrive before the first candle are
    // ignored for the same reason. Reading ends once three symbols have followed one candle.
    if (auto* k = std::get_if<records::WsKlineEvent>(&e.v); k && k->symbol == "SOLUSDT") {
      live = k->candle;
      tickers.clear();
    }
    if (auto* t = std::get_if<records::WsTickerEvent>(&e.v); t && live) tickers[t->symbol] = *t;
    return tickers.size() == 3;
  });
  const std::int64_t arrived = wall_ms();
  ASSERT_TRUE(live);
  ASSERT_EQ(tickers.size(), 3u);

  // Five minutes of history, not just one, because the minute may turn between the stream's last
  // tick and this request. The candle wanted is the one that opened 60'000 ms before the live one,
  // wherever it stands in the page.
  const auto history = klines_page(client, "SOLUSDT", "1", 5, std::nullopt);
  const auto before = std::find_if(history.begin(), history.end(),
                                   [&](const auto& k) { return k.start_ts_ms == live->start_ts_ms - 60'000; });
  ASSERT_NE(before, history.end());
  EXPECT_EQ(live->open, before->close);

  // A set, so that equal changes collapse into one. Three entries at the end mean that three
  // symbols moved by three different amounts.
  std::set<double> changes;
  for (const auto& [symbol, ticker] : tickers) {
    SCOPED_TRACE(symbol);
    ASSERT_TRUE(ticker.last_price && ticker.price_24h_pcnt);
    changes.insert(*ticker.price_24h_pcnt);
    // The change is a fraction, not a percentage: 0.3 stands for 30 % in a day.
    EXPECT_LT(std::abs(*ticker.price_24h_pcnt), 0.3);
    // The tick was made between the stream's opening and its arrival: the price a day before it,
    // read back from the change, lies within the minutes of a day before.
    const auto minutes = static_cast<std::uint32_t>((arrived - opened) / 60'000 + 2);
    const auto day_before = klines_page(client, symbol, "1", minutes, arrived - 86'400'000);
    ASSERT_FALSE(day_before.empty());
    double low = day_before.front().low, high = day_before.front().high;
    for (const auto& k : day_before) {
      low = std::min(low, k.low);
      high = std::max(high, k.high);
    }
    // Undoes the change to get the price of a day before: a last price of 110 with a change of 0.1
    // gives 110 / 1.1 = 100. That price has to lie within the candles fetched above, with a hair
    // of tolerance for the rounding of the division.
    const double then = *ticker.last_price / (1 + *ticker.price_24h_pcnt);
    EXPECT_GE(then, low * (1 - 1e-12));
    EXPECT_LE(then, high * (1 + 1e-12));
  }
  EXPECT_EQ(changes.size(), 3u) << "every symbol moved alike";
  // Each at a level of its own.
  EXPECT_GT(*tickers.at("BTCUSDT").last_price, 10'000);
  EXPECT_LT(*tickers.at("ETHUSDT").last_price, 20'000);
  EXPECT_GT(*tickers.at("ETHUSDT").last_price, 500);
  EXPECT_LT(*tickers.at("SOLUSDT").last_price, 2'000);
}

// ---- sweeps that answer the sweep that was asked

records::ParamRange range(double min, double max, double step) { return {min, max, step}; }

// A finished job's view, waited for through the job list.
records::JobView finished_job(client::DaemonClient& client, std::int64_t id, std::set<std::string>* stages = nullptr) {
  // Polls up to 1000 times with 5 ms in between, so a job gets at least five seconds. A list that
  // could not be read is tried again rather than counted as a failure. Any status but "running"
  // ends the wait, a failed job's too, so callers that care compare the status themselves.
  for (int i = 0; i < 1000; ++i) {
    auto jobs = run_awaitable(client.call<records::JobsResponse>(api::jobs(std::nullopt, std::nullopt)));
    if (jobs) {
      for (const auto& j : jobs->jobs) {
        if (j.id != id) continue;
        // Stages are noted as the polls happen to see them. One that lasts less than the time
        // between two polls may be missed, so a test that compares the whole set needs a daemon
        // with ticks well above 5 ms.
        if (stages && j.stage_code) {
          stages->insert(*j.stage_code);
          if (*j.stage_code == "sweeping") {
            EXPECT_TRUE(j.stage_params && j.stage_params->contains("done") && j.stage_params->contains("total"));
          }
        }
        if (j.status != "running") return j;
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  // Records the failure without leaving the test, and the caller receives an empty view. Checks
  // that follow it will then fail as well; this message is the one to read first.
  ADD_FAILURE() << "job " << id << " did not finish";
  return {};
}

// True when the value lies within the range and a whole number of steps from its min. On an axis
// from 0.5 to 3 by 0.5 the value 1.5 is two steps up and passes, while 1.7 is 2.4 steps up and
// does not. The tolerances are there because steps such as 0.1 have no exact binary form. The step
// must not be zero, as it divides.
template <class T>
bool on_grid(T value, const records::ParamRange& r) {
  const double v = static_cast<double>(value);
  if (v < r.min - 1e-9 || v > r.max + 1e-9) return false;
  const double steps = (v - r.min) / r.step;
  return std::abs(steps - std::round(steps)) < 1e-6;
}

// Takes one sweep of the main strategy from the request to its rows: the count, the stages, every
// row's place on the axes, the sense of its figures, and the same rows again for the same request.
TEST(StatefulDaemon, MainSweepRowsAreTheAskedCombinationsWithFiguresOfTheBudget) {
  // Ticks long enough for the job list to be read at every stage.
  StatefulDaemon daemon({.tick = 60ms});
  auto client = client_of(daemon, daemon.token());
  auto sweep = over<records::SweepRequest>("SOLUSDT", records::Timeframe::M5, 180, 10'000);
  sweep.leverage = 1;
  sweep.oos_pct = 20;
  auto& a = sweep.axes;
  a.orders = range(8, 14, 1);
  a.coverage_pct = range(25, 35, 5);
  a.multiplier_pct = range(15, 60, 15);
  a.tp_pct = range(0.5, 3, 0.5);
  a.grid_shape = records::GridShape::Power;
  a.power_coef = range(1, 1.5, 0.5);
  records::EntryAxes entry;
  ASSERT_TRUE(records::entry_axes_insert(entry, {records::SmaAxes{range(20, 50, 10)}, records::kOwnIntervalMask}));
  a.entry = entry;
  // Points per axis in the order they are set: 7 order counts, 3 coverages, 4 multipliers, 6
  // takes, 2 powers and 4 SMA periods, 4032 in all. The entry condition runs on the sweep's own
  // interval alone, so it adds no further factor. The number is below the page limit of 10'000
  // used further down, so one page returns the complete sweep.
  const std::uint64_t combinations = 7 * 3 * 4 * 6 * 2 * 4;
  EXPECT_EQ(zorvan_combinations(sweep), combinations);

  auto created = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();
  std::set<std::string> stages;
  const records::JobView job = finished_job(client, created->id, &stages);
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.progress, 100);
  // The whole set is compared, so a stage that is skipped and one that is not expected both fail.
  // The holdout stage is there because the request keeps 20 % of its window back.
  EXPECT_EQ(stages, (std::set<std::string>{"loading_history", "sweeping", "holdout_check"}));
  EXPECT_EQ(job.rows, static_cast<std::int64_t>(combinations));
  // The request as the daemon keeps it names the rules its rows were computed by.
  const auto stored = nlohmann::json::parse(job.params_json);
  EXPECT_EQ(stored["row_rules"], kZorvanRowRules);
  EXPECT_TRUE(stored["lot"].is_object());

  auto page = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 10'000, .ranges = {}})));
  ASSERT_TRUE(page) << page.error().display();
  ASSERT_EQ(page->rows.size(), combinations);
  EXPECT_EQ(page->total, static_cast<std::int64_t>(combinations));
  // Being on the grid is not enough: 4032 copies of one valid combination would pass that check.
  // The sets count the distinct values seen, and the totals after the loop demand all 7 order
  // counts, 6 takes and 4 periods.
  std::set<std::uint32_t> orders;
  std::set<double> tps, smas;
  std::size_t untradeable = 0, checked = 0;
  for (const auto& row : page->rows) {
    ASSERT_TRUE(on_grid(row.orders, a.orders)) << row.orders;
    ASSERT_TRUE(on_grid(row.coverage_pct, a.coverage_pct)) << row.coverage_pct;
    ASSERT_TRUE(on_grid(row.multiplier_pct, a.multiplier_pct)) << row.multiplier_pct;
    ASSERT_TRUE(on_grid(row.tp_pct, a.tp_pct)) << row.tp_pct;
    ASSERT_TRUE(on_grid(row.power_coef, a.power_coef)) << row.power_coef;
    EXPECT_EQ(row.grid_shape, records::GridShape::Power);
    ASSERT_TRUE(row.entry && row.entry->size() == 1);
    const auto* sma = std::get_if<records::SmaFilter>(&(*row.entry)[0].cond);
    ASSERT_TRUE(sma);
    ASSERT_TRUE(on_grid(sma->period, range(20, 50, 10)));
    orders.insert(row.orders);
    tps.insert(row.tp_pct);
    smas.insert(static_cast<double>(sma->period));
    // The return is the net profit on the budget, as the lab shows it once saved.
    EXPECT_NEAR(row.net_profit, sweep.margin * row.total_return_pct / 100, 1e-6);
    EXPECT_GE(row.win_rate_pct, 0);
    EXPECT_LE(row.win_rate_pct, 100);
    EXPECT_TRUE(row.open_trade_days && row.min_liq_dist_pct && row.margin_skips && row.lot_skips);
    // A row without trades needs an excuse, and the one accepted here is orders skipped for their
    // size. Such rows are counted, so that the limit of a quarter of the sweep, 1008 rows here,
    // keeps them the exception.
    if (row.closed_trades == 0) {
      // Its first order, the smallest, is below the exchange's least size: no cycle starts.
      EXPECT_GT(*row.lot_skips, 0u);
      ++untradeable;
    } else {
      // Without leverage a cycle ends only at its take, above break-even.
      EXPECT_GT(row.net_profit, 0);
      EXPECT_EQ(row.win_rate_pct, 100);
      EXPECT_GT(row.max_drawdown_pct, 0) << "an open grid stands below its entry on the way";
    }
    // The holdout figure is optional, and a row without it was not put through the check. At least
    // one row must have it.
    if (row.oos_return_pct) ++checked;
  }
  EXPECT_EQ(orders.size(), 7u);
  EXPECT_EQ(tps.size(), 6u);
  EXPECT_EQ(smas.size(), 4u);
  EXPECT_LT(untradeable, page->rows.size() / 4);
  EXPECT_GT(checked, 0u) << "the best rows get the holdout check";
  EXPECT_GE(page->rows.front().net_profit, page->rows.back().net_profit);
  // The page is sorted by net profit while the job names its best return. The first row serves for
  // both, because returns here are net profits divided by one and the same budget and so sort
  // alike.
  EXPECT_EQ(job.best_return_pct, page->rows.front().total_return_pct);

  // The same request gives the same rows.
  auto again = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(again);
  finished_job(client, again->id);
  auto same = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(again->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 10'000, .ranges = {}})));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->rows, page->rows);
}

// Takes the complete sweep as a yardstick first, then asks the daemon for a narrow page of it, and
// checks that filter, order and offset were applied on the daemon's side.
TEST(StatefulDaemon, TheDaemonFiltersSortsAndPagesTheRows) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  auto sweep = over<records::SweepRequest>("BTCUSDT", records::Timeframe::M15, 90, 1000);
  sweep.axes.rsi_period = range(10, 20, 5);
  sweep.axes.rsi_entry = range(20, 30, 5);
  sweep.axes.orders = range(4, 10, 2);
  sweep.axes.coverage_pct = range(5, 25, 10);
  sweep.axes.multiplier_pct = range(100, 200, 50);
  sweep.axes.log_coef = range(1, 1, 1);
  sweep.axes.tp_pct = range(0.4, 1.2, 0.4);
  auto created = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();
  finished_job(client, created->id);
  const auto all = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .limit = 10'000, .ranges = {}})));
  ASSERT_TRUE(all);
  // Three periods, three entries, four order counts, three coverages, three multipliers and three
  // takes: 972 rows. The log coefficient has a single point and adds no factor.
  ASSERT_EQ(all->total, 3 * 3 * 4 * 3 * 3 * 3);
  const auto profitable = static_cast<std::int64_t>(
      std::count_if(all->rows.begin(), all->rows.end(), [](const auto& r) { return r.net_profit > 0; }));
  // Both kinds of row must exist. If all rows were profitable, or none, the profit filter below
  // could be ignored by the daemon without any check noticing.
  ASSERT_GT(profitable, 0);
  ASSERT_LT(profitable, all->total);

  auto page = run_awaitable(client.call<records::SweepPage>(api::sweep_rows(
      created->id, records::RowsQuery{.sort = "total_return_pct", .desc = false, .offset = 10, .limit = 20,
                                      .only_profitable = true, .ranges = {{"rsi_period", 15, 20}}})));
  ASSERT_TRUE(page) << page.error().display();
  // total still counts the whole job, while filtered counts the rows that passed. The latter must
  // be below the number of profitable rows, since the period range of 15 to 20 also removes
  // profitable rows of period 10. With an offset of 10, a full page of 20 needs at least 30 rows
  // that passed.
  EXPECT_EQ(page->total, all->total);
  EXPECT_LT(page->filtered, profitable);
  ASSERT_EQ(page->rows.size(), 20u);
  for (std::size_t i = 0; i < page->rows.size(); ++i) {
    EXPECT_GT(page->rows[i].net_profit, 0);
    EXPECT_GE(page->rows[i].rsi_period, 15u);
    if (i > 0) {
      EXPECT_LE(page->rows[i - 1].total_return_pct, page->rows[i].total_return_pct);
    }
  }
}

// The second strategy has its own request, rows call, page type and sort key, "profit" in place of
// "net_profit", so it goes through code that the main sweep does not reach.
TEST(StatefulDaemon, SecondStrategySweepRowsAreTheAskedCombinations) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  auto sweep = over<records::KestravelSweepRequest>("ETHUSDT", records::Timeframe::M60, 365, 10'000);
  sweep.leverage = 3;
  auto& a = sweep.axes;
  a.sma_period = range(20, 60, 20);
  a.band_pct = range(0, 1, 0.5);
  a.stop_pct = range(1, 3, 1);
  a.sides = {records::Sides::Both, records::Sides::LongOnly};
  a.target_sets = {{{2, 50}, {4, 50}}, {{3, 100}}};
  // Three periods, three bands, three stops, two choices of sides and two target sets: 108 rows,
  // well within the limit of 1000 asked for below.
  const std::size_t combinations = 3 * 3 * 3 * 2 * 2;
  auto created = run_awaitable(
      client.call<records::JobCreated>(api::sweep_kestravel({records::write_kestravel_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();
  std::set<std::string> stages;
  const records::JobView job = finished_job(client, created->id, &stages);
  EXPECT_EQ(job.kind, "sweep_kestravel");
  EXPECT_EQ(job.status, "done");
  EXPECT_TRUE(stages.contains("sweeping"));
  EXPECT_EQ(nlohmann::json::parse(job.params_json)["row_rules"], kKestravelRowRules);

  auto page = run_awaitable(client.call<records::KestravelSweepPage>(
      api::kestravel_rows(created->id, records::RowsQuery{.sort = "profit", .desc = true, .limit = 1000, .ranges = {}})));
  ASSERT_TRUE(page) << page.error().display();
  ASSERT_EQ(page->rows.size(), combinations);
  EXPECT_EQ(page->target_sets, a.target_sets);
  std::set<std::uint32_t> periods;
  for (const auto& row : page->rows) {
    ASSERT_TRUE(on_grid(row.sma_period, a.sma_period));
    ASSERT_TRUE(on_grid(row.band_pct, a.band_pct));
    ASSERT_TRUE(on_grid(row.stop_pct, a.stop_pct));
    EXPECT_NE(row.sides, records::Sides::ShortOnly);
    // A row does not carry its targets but an index into the page's target_sets, which is why the
    // page must return the sets in the order they were asked for. With two sets the index is 0 or
    // 1.
    EXPECT_LT(row.target_set, 2u);
    EXPECT_NEAR(row.net_profit, sweep.margin * row.total_return_pct / 100, 1e-6);
    periods.insert(row.sma_period);
  }
  EXPECT_EQ(periods.size(), 3u);
  EXPECT_GE(page->rows.front().total_return_pct, page->rows.back().total_return_pct);
  // A main-strategy rows request for a second-strategy job is refused.
  EXPECT_FALSE(run_awaitable(client.call<records::SweepPage>(api::sweep_rows(created->id, records::RowsQuery{}))));
}

// The figures of a row agree with each other as a backtest's do, whatever the row: its trades,
// the share of them that made money, its return on the budget, its profit factor, its drawdown
// (of the account's balance, the deposit) and recovery.
template <class Row>
void expect_one_account(const Row& row, double budget, double capital) {
  // The number of wins is recovered from the win rate: 3 wins in 7 trades are stored as 42.857 %,
  // and that times 7 / 100 gives 3 again. A rate that does not lead back to a whole number belongs
  // to no real list of trades. Without trades both sides are zero and the check passes.
  const double n = row.closed_trades;
  const double wins = row.win_rate_pct * n / 100;
  ASSERT_NEAR(wins, std::round(wins), 1e-6) << "a win rate of " << row.win_rate_pct << " % of " << n << " trades";
  const double losses = n - std::round(wins);
  EXPECT_NEAR(row.net_profit, budget * row.total_return_pct / 100, 1e-6);
  // Four cases with different rules for the profit factor: no trades, no losses, no wins, and a
  // mixture. Without losses the ratio has no finite value and 9999 takes its place; without wins
  // it is 0. In a mixture it must lie above 1 exactly when the net profit is positive.
  if (n == 0) {
    EXPECT_EQ(row.total_return_pct, 0);
    EXPECT_EQ(row.win_rate_pct, 0);
    EXPECT_EQ(row.profit_factor, 0);
  } else if (losses == 0) {
    EXPECT_GT(row.net_profit, 0) << "every trade made money";
    EXPECT_EQ(row.profit_factor, 9999) << "no losses";
  } else if (wins < 0.5) {
    EXPECT_LT(row.net_profit, 0) << "no trade made money";
    EXPECT_EQ(row.profit_factor, 0);
  } else {
    EXPECT_GT(row.profit_factor, 0);
    EXPECT_EQ(row.profit_factor > 1, row.net_profit > 0) << row.profit_factor;
  }
  EXPECT_GE(row.max_drawdown_pct, 0);
  EXPECT_LE(row.max_drawdown_pct, 100);
  if (losses > 0) { EXPECT_GT(row.max_drawdown_pct, 0); }
  // The account ended below where it began: it fell at least that far from its high.
  if (row.net_profit < 0) { EXPECT_GE(row.max_drawdown_pct, std::min(100.0, -row.net_profit / capital * 100) - 1e-9); }
  EXPECT_NEAR(row.recovery_factor, row.max_drawdown_pct > 0 ? row.total_return_pct / row.max_drawdown_pct : 0, 1e-9);
  // An empty count does not compare equal to zero, so rows that never went through the holdout are
  // left alone. A row that did, and traded nothing there, must show a return of exactly zero.
  if (row.oos_closed_trades == 0u) { EXPECT_EQ(row.oos_return_pct, 0.0); }
}

// Calls the row generators directly, without a daemon or a client, so that many requests of
// different character can be checked row by row with expect_one_account.
TEST(SweepRows, EveryRowIsOneAccount) {
  const records::LotRules lot{0.001, 0.001, 5.0};
  struct Main {
    const char* name;
    records::SweepRequest request;
  };
  auto main_sweep = [&](std::string symbol, records::Timeframe tf, std::int64_t days, double margin, double leverage) {
    auto r = over<records::SweepRequest>(std::move(symbol), tf, days, margin);
    r.leverage = leverage;
    r.oos_pct = 20;
    r.lot = lot;
    r.axes.rsi_period = range(10, 20, 10);
    r.axes.rsi_entry = range(20, 30, 10);
    r.axes.orders = range(4, 12, 4);
    r.axes.coverage_pct = range(5, 35, 10);
    r.axes.multiplier_pct = range(20, 120, 50);
    r.axes.log_coef = range(1, 1, 1);
    r.axes.tp_pct = range(0.3, 2.7, 1.2);
    return r;
  };
  Main mains[] = {
      {"a quarter of BTC", main_sweep("BTCUSDT", records::Timeframe::M60, 90, 1000, 1)},
      {"half a year of SOL at 10x, liquidations among them", main_sweep("SOLUSDT", records::Timeframe::M5, 180, 500, 10)},
      {"a day: few cycles or none", main_sweep("ETHUSDT", records::Timeframe::M15, 1, 1000, 1)},
      {"a deposit of ten budgets", main_sweep("BTCUSDT", records::Timeframe::M60, 90, 100, 3)},
  };
  // The cases are adjusted by their index in the array above, so a case added in the middle would
  // shift these settings onto another one. In this one the return is taken on 100 and the drawdown
  // on 1000: a loss of 50 is -50 % of return but 5 % of drawdown.
  mains[3].request.deposit = 1000;
  mains[1].request.axes.exit_mode = records::ExitMode::Trailing;
  mains[1].request.axes.trail_activation_pct = range(0.5, 1.5, 0.5);
  mains[1].request.axes.trail_distance_pct = range(0.2, 0.6, 0.4);
  // Make sure that the requests really reach the two unusual kinds of row. Without them, a change
  // of the market or the axes could leave the liquidation and no-trade branches untested while the
  // test still passes.
  bool liquidated = false, idle = false;
  for (const auto& m : mains) {
    SCOPED_TRACE(m.name);
    for (const auto& row : zorvan_sweep_rows(m.request)) {
      // Without a deposit the budget is the whole account, hence the fallback to the margin.
      expect_one_account(row, m.request.margin, m.request.deposit.value_or(m.request.margin));
      liquidated = liquidated || row.liquidated == true;
      idle = idle || row.closed_trades == 0;
      if (row.liquidated == true) { EXPECT_TRUE(row.liq_ts_ms && *row.liq_ts_ms <= m.request.to_ms); }
    }
  }
  EXPECT_TRUE(liquidated);
  EXPECT_TRUE(idle);

  // The second strategy's entries are sized from the budget at the leverage and skipped, as the
  // daemon skips them, when the account cannot fund them or an order falls below the lot rules.
  struct Second {
    const char* name;
    records::KestravelSweepRequest request;
    // What a case expects of all its rows: entries funded and large enough, all skipped for want
    // of funds, all skipped for their size, or entries that pass while their targets are cut.
    enum Skips { none, margin_all, lot_all, targets } skips;
  };
  auto second = [&](std::string symbol, records::Timeframe tf, std::int64_t days, double margin, double leverage,
                    std::optional<double> deposit) {
    auto r = over<records::KestravelSweepRequest>(std::move(symbol), tf, days, margin);
    r.leverage = leverage;
    r.deposit = deposit;
    r.oos_pct = 20;
    r.lot = lot;
    r.axes.sma_period = range(20, 220, 100);
    r.axes.band_pct = range(0, 1, 0.5);
    r.axes.stop_pct = range(1, 10, 4.5);
    r.axes.sides = {records::Sides::Both, records::Sides::LongOnly};
    r.axes.target_sets = {{{2, 50}, {4, 50}}, {{3, 100}}, {}};
    return r;
  };
  Second seconds[] = {
      {"the form's budget on SOL", second("SOLUSDT", records::Timeframe::M5, 90, 100, 1, 1000), Second::none},
      {"ETH at 3x", second("ETHUSDT", records::Timeframe::M60, 365, 10'000, 3, 40'000), Second::none},
      {"no deposit: the fee reserve is not covered", second("SOLUSDT", records::Timeframe::M15, 90, 100, 1, std::nullopt),
       Second::margin_all},
      {"orders below the minimum notional", second("SOLUSDT", records::Timeframe::M15, 90, 2, 1, 1000), Second::lot_all},
      {"a first target of a tenth of a lot", second("ETHUSDT", records::Timeframe::M15, 90, 10, 1, 1000), Second::targets},
  };
  // Also set by index: the last case swaps the shared target sets for one whose first target
  // closes just 10 % of the position, while the second closes the remaining 90 %.
  seconds[4].request.axes.target_sets = {{{1, 10}, {2, 90}}};
  for (const auto& c : seconds) {
    SCOPED_TRACE(c.name);
    const auto& r = c.request;
    std::uint32_t trades = 0;
    for (const auto& row : kestravel_sweep_rows(r)) {
      // The return is taken on the budget, as the lab takes it; the deposit only bears the losses.
      expect_one_account(row, r.margin, r.deposit.value_or(r.margin));
      trades += row.closed_trades;
      // No position loses more than its stop and the fees at the leverage: the account falls by
      // at most that for each losing trade, and once more for the position still open.
      const double losses = row.closed_trades - std::round(row.win_rate_pct * row.closed_trades / 100);
      EXPECT_LE(row.max_drawdown_pct, (losses + 1) * r.leverage * (row.stop_pct + 0.2) + 1e-9);
      ASSERT_TRUE(row.margin_skips && row.lot_skips && row.targets_cut);
      switch (c.skips) {
        case Second::none:
          EXPECT_EQ(*row.lot_skips + *row.targets_cut, 0u);
          // Only an account that lost what an entry needs skips one: it trades no more, and so
          // never wins it back.
          if (*row.margin_skips > 0) { EXPECT_LT(row.total_return_pct, -50); }
          break;
        case Second::margin_all:
          EXPECT_EQ(row.closed_trades, 0u);
          EXPECT_GT(*row.margin_skips, 0u);
          break;
        case Second::lot_all:
          EXPECT_EQ(row.closed_trades, 0u);
          EXPECT_GT(*row.lot_skips, 0u);
          EXPECT_EQ(*row.margin_skips, 0u);
          break;
        case Second::targets:
          EXPECT_EQ(*row.lot_skips, 0u);
          // A row that opened no position had no targets to cut, so the count is demanded only of
          // rows that traded.
          if (row.closed_trades > 0) { EXPECT_GT(*row.targets_cut, 0u); }
          break;
      }
    }
    // Both directions at once: the two cases that skip all their entries must have no trades at
    // all, and the other two must have some. Checking row by row alone would accept a case in
    // which nothing happened.
    EXPECT_EQ(trades > 0, c.skips == Second::none || c.skips == Second::targets);
  }
}

// Asks for far more combinations than the row limit allows and checks which of them are kept, and
// which count the progress shows.
TEST(SweepRows, AWideSweepKeepsItsLimitSpreadOverEveryAxis) {
  auto sweep = over<records::SweepRequest>("BTCUSDT", records::Timeframe::M60, 30, 500);
  sweep.axes.rsi_period = range(5, 50, 1);
  sweep.axes.rsi_entry = range(10, 40, 1);
  sweep.axes.orders = range(2, 20, 1);
  sweep.axes.coverage_pct = range(5, 50, 5);
  sweep.axes.multiplier_pct = range(100, 150, 10);
  sweep.axes.log_coef = range(1, 1, 1);
  sweep.axes.tp_pct = range(0.5, 2, 0.5);
  // The axes multiply to 46 * 31 * 19 * 10 * 6 * 1 * 4 = 6'502'560 combinations. The assertion
  // keeps the test honest if the limit is ever raised.
  ASSERT_GT(zorvan_combinations(sweep), kSweepRowLimit);
  const auto rows = zorvan_sweep_rows(sweep);
  ASSERT_EQ(rows.size(), kSweepRowLimit);
  std::set<std::uint32_t> periods, orders;
  for (const auto& r : rows) {
    periods.insert(r.rsi_period);
    orders.insert(r.orders);
  }
  // Keeping the first rows in nested order would leave a slow axis at a few of its values. So the
  // kept rows must show more than 40 of the 46 periods and all 19 order counts.
  EXPECT_GT(periods.size(), 40u);
  EXPECT_EQ(orders.size(), 19u);

  // Its progress counts the combinations asked for, as the form showed them, not the rows kept.
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  auto created = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created);
  // A set of the totals seen while sweeping. Comparing it with a set of one value at the end says
  // two things: the total did not change between polls, and the sweeping stage was seen at least
  // once.
  std::set<std::uint64_t> totals;
  for (int i = 0; i < 1000; ++i) {
    auto jobs = run_awaitable(client.call<records::JobsResponse>(api::jobs(std::nullopt, std::nullopt)));
    ASSERT_TRUE(jobs);
    const auto it = std::find_if(jobs->jobs.begin(), jobs->jobs.end(), [&](const auto& j) { return j.id == created->id; });
    ASSERT_NE(it, jobs->jobs.end());
    if (it->stage_code == "sweeping" && it->stage_params) {
      totals.insert(it->stage_params->at("total").template get<std::uint64_t>());
      EXPECT_LE(it->stage_params->at("done").template get<std::uint64_t>(), zorvan_combinations(sweep));
    }
    if (it->status != "running") {
      EXPECT_EQ(it->rows, static_cast<std::int64_t>(kSweepRowLimit));
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(totals, std::set<std::uint64_t>{zorvan_combinations(sweep)});
}

// ---- one backtest for the rows, the reports and the lab

// The report a lab entry saved from a row asks for: the row's settings with the sweep's money,
// over the searched part of the sweep's window.
records::ReportRequest report_of_row(const records::SweepRequest& sweep, const records::JobView& job,
                                     const records::SweepRowView& row) {
  // Copies the row's settings one by one. A setting that is added to the rows has to be added here
  // too; otherwise the report runs with the default, and its figures part from the row's without a
  // hint at the cause.
  records::ReportRequest r;
  records::CoinConfig& c = r.config;
  c.rsi_period = row.rsi_period;
  c.rsi_entry = row.rsi_entry;
  c.entry = row.entry;
  c.tp_pct = row.tp_pct;
  c.adx_period = row.adx_period;
  c.adx_threshold = row.adx_threshold;
  c.exit_mode = row.exit_mode;
  c.trail_activation_pct = row.trail_activation_pct;
  c.trail_distance_pct = row.trail_distance_pct;
  c.exit_base = row.exit_base;
  c.orders = row.orders;
  c.coverage_pct = row.coverage_pct;
  c.multiplier_pct = row.multiplier_pct;
  c.log_coef = row.log_coef;
  c.grid_shape = row.grid_shape;
  c.power_coef = row.power_coef;
  c.symbol = sweep.symbol;
  c.interval = sweep.interval;
  c.margin = sweep.margin;
  c.leverage = sweep.leverage;
  // The window comes from the job, which names the period it used and the end of its searched
  // part. Running the report up to the request's own end would take in the holdout, and its trades
  // would no longer be the row's. The request serves as a fallback where the job names nothing.
  r.from_ms = job.from_ms.value_or(sweep.from_ms);
  r.to_ms = job.insample_to_ms.value_or(sweep.to_ms);
  r.deposit = sweep.deposit;
  return r;
}

records::ReportRequest report_of_row(const records::KestravelSweepRequest& sweep, const records::JobView& job,
                                     const records::KestravelRowView& row,
                                     const std::vector<std::vector<records::TakeProfitStep>>& target_sets) {
  records::ReportRequest r;
  records::CoinConfig& c = r.config;
  c.symbol = sweep.symbol;
  c.interval = sweep.interval;
  c.strategy = records::StrategyId::Kestravel;
  // Filled by position, so the order has to follow the members of KestravelParams. The row's
  // target_set is looked up in the sets of the page it came from; at() throws on an index that
  // belongs to another page.
  c.kestravel = records::KestravelParams{row.sma_period, row.line_type, row.band_pct,  row.sides,
                                         row.stop_pct,   target_sets.at(row.target_set), row.candle_type, row.first_entry};
  c.margin = sweep.margin;
  c.leverage = sweep.leverage;
  r.from_ms = job.from_ms.value_or(sweep.from_ms);
  r.to_ms = job.insample_to_ms.value_or(sweep.to_ms);
  r.deposit = sweep.deposit;
  return r;
}

// A few rows of a page worth a report each: the best and the worst, and the first of each kind
// that stands out (liquidated, skipping entries, cut grids, a trade still open).
template <class Row, class Marked>
std::vector<Row> rows_to_report(std::vector<Row> rows, Marked marked) {
  // Works on its own copy of the rows, as it sorts them. The result has two or three rows: the
  // marked one is the most profitable that satisfies the predicate, is left out when none does,
  // and may repeat the best or the worst. The list must not be empty.
  std::vector<Row> out;
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.net_profit > b.net_profit; });
  out.push_back(rows.front());
  out.push_back(rows.back());
  for (const auto& r : rows) {
    if (marked(r)) {
      out.push_back(r);
      break;
    }
  }
  return out;
}

// A price a trade names was traded in the minute it names.
void expect_traded(const std::string& symbol, double price, std::int64_t at) {
  // Rounds down to the start of the minute: a time of 150'000 falls in the minute from 120'000 to
  // 180'000. The price may lie anywhere between the extremes of that minute, since a report names
  // the time of an exit more finely than this check needs.
  const std::int64_t minute = at / 60'000 * 60'000;
  const auto range = market::price_range(symbol, minute, minute + 60'000);
  EXPECT_GE(price, range.low * (1 - 1e-9)) << "at " << at;
  EXPECT_LE(price, range.high * (1 + 1e-9)) << "at " << at;
}

// Sweeps, picks a few telling rows, and asks for the report of each row's settings. Rows and
// reports must tell the same story figure by figure, for both strategies.
TEST(Backtest, TheReportOfARowsSettingsShowsTheRowsTrades) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  auto sweep = over<records::SweepRequest>("ETHUSDT", records::Timeframe::M15, 120, 1000);
  sweep.leverage = 10;
  sweep.deposit = 1000;
  sweep.oos_pct = 20;
  auto& a = sweep.axes;
  records::EntryAxes entry;
  // The entry condition is tried on two timeframes, the sweep's own and the hour, and so doubles
  // the number of rows. The cast is needed because joining two masks with | can give a wider
  // integer type than the mask's.
  ASSERT_TRUE(records::entry_axes_insert(entry, {records::RsiAxes{range(10, 20, 10), range(30, 50, 20)},
                                                 static_cast<records::TimeframeMask>(records::kOwnIntervalMask |
                                                                                     records::timeframe_bit(records::Timeframe::M60))}));
  a.entry = entry;
  a.tp_pct = range(0.5, 2.5, 1);
  a.orders = range(4, 10, 3);
  a.coverage_pct = range(5, 35, 15);
  a.multiplier_pct = range(20, 60, 40);
  a.log_coef = range(1, 1, 1);
  auto created = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();
  const records::JobView job = finished_job(client, created->id);
  auto page = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 10'000, .ranges = {}})));
  ASSERT_TRUE(page) << page.error().display();
  // Two RSI periods, two entry levels, two timeframes, three takes, three order counts, three
  // coverages and two multipliers: 432 rows. Some of them must be liquidated, but not all, so that
  // the rows picked below include both kinds.
  ASSERT_EQ(page->rows.size(), 2u * 2 * 2 * 3 * 3 * 3 * 2);
  const auto liquidated = std::count_if(page->rows.begin(), page->rows.end(), [](const auto& r) { return r.liquidated == true; });
  EXPECT_GT(liquidated, 0) << "at 10x some grids reach their liquidation price";
  EXPECT_LT(liquidated, static_cast<long>(page->rows.size()));
  for (const auto& row : rows_to_report(page->rows, [](const auto& r) { return r.liquidated == true; })) {
    SCOPED_TRACE("orders " + std::to_string(row.orders) + ", coverage " + std::to_string(row.coverage_pct) + ", take " +
                 std::to_string(row.tp_pct));
    const records::ReportPayload report = report_of(client, report_of_row(sweep, job, row));
    ASSERT_TRUE(report.summary.row);
    const records::SweepRow& r = *report.summary.row;
    EXPECT_EQ(report.trades.size(), row.closed_trades);
    EXPECT_EQ(r.closed_trades, row.closed_trades);
    EXPECT_NEAR(r.net_profit, row.net_profit, 1e-6);
    EXPECT_NEAR(r.total_return_pct, row.total_return_pct, 1e-9);
    EXPECT_NEAR(r.win_rate_pct, row.win_rate_pct, 1e-9);
    EXPECT_NEAR(r.profit_factor, row.profit_factor, 1e-9);
    EXPECT_NEAR(r.max_drawdown_pct, row.max_drawdown_pct, 1e-9);
    EXPECT_NEAR(r.recovery_factor, row.recovery_factor, 1e-9);
    // The defaults are chosen so that an absent value does not slip through: a duration is not
    // negative, so -1 in the row cannot match the report.
    EXPECT_NEAR(r.max_trade_days, row.max_trade_days.value_or(-1), 1e-9);
    EXPECT_NEAR(r.open_trade_days, row.open_trade_days.value_or(-1), 1e-9);
    EXPECT_NEAR(r.open_trade_pnl_pct, row.open_trade_pnl_pct.value_or(-1), 1e-9);
    EXPECT_EQ(r.liquidated, row.liquidated.value_or(false));
    EXPECT_EQ(r.liq_ts_ms, row.liq_ts_ms);
    // Two different defaults, -1 and -2, because both sides are optional here. If both were
    // absent, one shared default would make them equal and hide it.
    EXPECT_NEAR(r.min_liq_dist_pct.value_or(-1), row.min_liq_dist_pct.value_or(-2), 1e-9);
    EXPECT_EQ(r.margin_skips, row.margin_skips.value_or(0));
    EXPECT_EQ(r.grid_cut, row.grid_cut.value_or(0));
    EXPECT_EQ(r.lot_skips, row.lot_skips.value_or(0));
    EXPECT_EQ(r.lot_cut, row.lot_cut.value_or(0));
    // The report shows a trade left open exactly when the row counts days for one.
    EXPECT_EQ(report.open_at_end.has_value(), row.open_trade_days.value_or(0) > 0);
    // The return is what the trades made, each at prices the market traded.
    double net = 0;
    for (const auto& t : report.trades) {
      net += t.net_pnl;
      // An entry is checked against the price at its very millisecond, an exit against the range
      // of its minute.
      EXPECT_NEAR(t.first_price, market::price_at(sweep.symbol, t.entry_ts_ms), 1e-9);
      expect_traded(sweep.symbol, t.exit_price, t.exit_ts_ms);
      EXPECT_GE(t.entry_ts_ms, report.from_ms);
      EXPECT_LE(t.exit_ts_ms, report.to_ms);
    }
    // The closed trades alone add up to the row's net profit. The result of a trade still open is
    // reported apart from it.
    EXPECT_NEAR(net, row.net_profit, 1e-6);
  }

  // The second strategy's rows and reports, over a year at 3x.
  auto ks = over<records::KestravelSweepRequest>("ETHUSDT", records::Timeframe::M60, 365, 100);
  ks.leverage = 3;
  ks.deposit = 1000;
  ks.oos_pct = 20;
  ks.axes.sma_period = range(20, 80, 30);
  ks.axes.band_pct = range(0, 1, 0.5);
  ks.axes.stop_pct = range(1, 5, 2);
  ks.axes.sides = {records::Sides::Both, records::Sides::LongOnly};
  ks.axes.candle_types = {records::CandleType::Japanese, records::CandleType::HeikinAshi};
  ks.axes.target_sets = {{{2, 50}, {4, 50}}, {{3, 100}}, {}};
  auto ks_created = run_awaitable(client.call<records::JobCreated>(api::sweep_kestravel({records::write_kestravel_sweep_request(ks)})));
  ASSERT_TRUE(ks_created) << ks_created.error().display();
  // The list read as the sweep starts already names its period and searched part, so that a row
  // saved as soon as the sweep ends, before the list is read again, keeps the window it was
  // computed on.
  auto at_start = run_awaitable(client.call<records::JobsResponse>(api::jobs(std::nullopt, std::nullopt)));
  ASSERT_TRUE(at_start);
  ASSERT_FALSE(at_start->jobs.empty());
  // The job just started must be the first in the list; the check of its id right below guards
  // that assumption before its window is compared.
  const records::JobView started = at_start->jobs.front();
  ASSERT_EQ(started.id, ks_created->id);
  const records::JobView ks_job = finished_job(client, ks_created->id);
  ASSERT_TRUE(ks_job.insample_to_ms);
  EXPECT_LT(*ks_job.insample_to_ms, ks.to_ms);
  EXPECT_EQ(started.insample_to_ms, ks_job.insample_to_ms);
  EXPECT_EQ(started.from_ms, ks_job.from_ms);
  EXPECT_EQ(started.to_ms, ks_job.to_ms);
  auto ks_page = run_awaitable(client.call<records::KestravelSweepPage>(
      api::kestravel_rows(ks_created->id, records::RowsQuery{.sort = "profit", .desc = true, .limit = 1000, .ranges = {}})));
  ASSERT_TRUE(ks_page) << ks_page.error().display();
  // Three periods, three bands, three stops, two choices of sides, two candle types and three
  // target sets: 324 rows. The third set is empty, so positions without any target are covered as
  // well.
  ASSERT_EQ(ks_page->rows.size(), 3u * 3 * 3 * 2 * 2 * 3);
  for (const auto& row : rows_to_report(ks_page->rows, [](const auto& r) { return r.targets_cut.value_or(0) > 0; })) {
    SCOPED_TRACE("line " + std::to_string(row.sma_period) + ", stop " + std::to_string(row.stop_pct) + ", targets " +
                 std::to_string(row.target_set));
    const records::ReportPayload report = report_of(client, report_of_row(ks, ks_job, row, ks_page->target_sets));
    ASSERT_TRUE(report.kestravel);
    const records::Metrics& m = report.kestravel->metrics;
    EXPECT_EQ(report.kestravel->trades.size(), row.closed_trades);
    EXPECT_EQ(m.closed_trades, row.closed_trades);
    EXPECT_NEAR(m.net_profit, row.net_profit, 1e-6);
    EXPECT_NEAR(m.total_return_pct, row.total_return_pct, 1e-9);
    EXPECT_NEAR(m.win_rate_pct, row.win_rate_pct, 1e-9);
    EXPECT_NEAR(m.profit_factor, row.profit_factor, 1e-9);
    EXPECT_NEAR(m.max_drawdown_pct, row.max_drawdown_pct, 1e-9);
    EXPECT_EQ(m.margin_skips, row.margin_skips.value_or(0));
    EXPECT_EQ(m.lot_skips, row.lot_skips.value_or(0));
    EXPECT_EQ(m.targets_cut, row.targets_cut.value_or(0));
    double net = 0;
    for (const auto& t : report.kestravel->trades) {
      net += t.pnl;
      EXPECT_NEAR(t.entry_price, market::price_at(ks.symbol, t.entry_ts_ms), 1e-9);
      expect_traded(ks.symbol, t.exit_price, t.exit_ts_ms);
      // No closing makes more than its part of the position moved with the price.
      EXPECT_LE(t.pnl, t.qty * std::abs(t.exit_price - t.entry_price) + 1e-9);
    }
    EXPECT_NEAR(net, row.net_profit, 1e-6);
  }
}

// The holdout of a row is walked as a report over the fresh part walks it: a row that had no trade
// open at the boundary shows the trades, return and drawdown of that report; one that had carries
// that trade into its holdout, and so shows other figures.
TEST(Backtest, ARowsHoldoutIsItsReportOverTheFreshPart) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  // Keeps the settings and the money and moves the window to the part held back, from the end of
  // the searched part to the end of the job's period. Both ends are dereferenced, so the job must
  // have them; the tests assert that before the first use.
  auto fresh_part = [](records::ReportRequest r, const records::JobView& job) {
    r.from_ms = *job.insample_to_ms;
    r.to_ms = *job.to_ms;
    return r;
  };
  struct Holdout {
    std::optional<double> ret, net, drawdown;
    std::optional<std::uint32_t> trades;
  };
  // Compares a row's holdout with its report over the fresh part: true when they agree.
  auto expect_report = [](const Holdout& h, double net, double ret, std::uint32_t trades, double drawdown, bool carried) {
    EXPECT_TRUE(h.ret && h.net && h.trades && h.drawdown);
    if (!(h.ret && h.net && h.trades && h.drawdown)) return false;
    const bool same = *h.trades == trades && std::abs(*h.net - net) < 1e-6;
    if (carried) return same;
    EXPECT_EQ(*h.trades, trades);
    EXPECT_NEAR(*h.net, net, 1e-6);
    EXPECT_NEAR(*h.ret, ret, 1e-9);
    EXPECT_NEAR(*h.drawdown, drawdown, 1e-9);
    return same;
  };

  auto sweep = over<records::SweepRequest>("SOLUSDT", records::Timeframe::M15, 120, 1000);
  sweep.deposit = 5000;
  sweep.oos_pct = 25;
  auto& a = sweep.axes;
  a.rsi_period = range(14, 14, 1);
  a.rsi_entry = range(30, 50, 20);
  a.tp_pct = range(0.5, 1.5, 0.5);
  a.orders = range(4, 8, 4);
  a.coverage_pct = range(10, 30, 10);
  a.multiplier_pct = range(20, 60, 40);
  a.log_coef = range(1, 1, 1);
  auto created = run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(sweep)})));
  ASSERT_TRUE(created) << created.error().display();
  const records::JobView job = finished_job(client, created->id);
  ASSERT_TRUE(job.insample_to_ms && job.to_ms);
  auto page = run_awaitable(client.call<records::SweepPage>(
      api::sweep_rows(created->id, records::RowsQuery{.sort = "net_profit", .desc = true, .limit = 10'000, .ranges = {}})));
  ASSERT_TRUE(page) << page.error().display();
  // compared and carried count reports by kind, up to four each, to bound the running time.
  // carried_apart counts those of the second kind whose figures really differ, and traded counts
  // all checked rows with holdout trades, also those beyond the four.
  std::size_t compared = 0, carried = 0, carried_apart = 0, traded = 0;
  for (const auto& row : page->rows) {
    if (!row.oos_return_pct) continue;
    if (*row.oos_closed_trades > 0) ++traded;
    const bool open = row.open_trade_days.value_or(0) > 0;
    if ((open ? carried : compared) >= 4) continue;
    ++(open ? carried : compared);
    SCOPED_TRACE("orders " + std::to_string(row.orders) + ", coverage " + std::to_string(row.coverage_pct) + ", take " +
                 std::to_string(row.tp_pct));
    const records::ReportPayload report = report_of(client, fresh_part(report_of_row(sweep, job, row), job));
    ASSERT_TRUE(report.summary.row);
    const records::SweepRow& r = *report.summary.row;
    const bool same = expect_report({row.oos_return_pct, row.oos_net_profit, row.oos_max_drawdown_pct, row.oos_closed_trades},
                                    r.net_profit, r.total_return_pct, r.closed_trades, r.max_drawdown_pct, open);
    if (open && !same) ++carried_apart;
  }
  EXPECT_GT(compared, 0u);
  EXPECT_GT(carried_apart, 0u) << "a trade open at the boundary counts in the holdout";
  EXPECT_GT(traded, 0u) << "rows that trade in the searched part trade in the holdout too";

  auto ks = over<records::KestravelSweepRequest>("ETHUSDT", records::Timeframe::M60, 365, 100);
  ks.leverage = 2;
  ks.deposit = 1000;
  ks.oos_pct = 20;
  ks.axes.sma_period = range(20, 80, 30);
  ks.axes.band_pct = range(0, 1, 1);
  ks.axes.stop_pct = range(1, 5, 4);
  ks.axes.target_sets = {{{2, 50}, {4, 50}}, {}};
  auto ks_created = run_awaitable(client.call<records::JobCreated>(api::sweep_kestravel({records::write_kestravel_sweep_request(ks)})));
  ASSERT_TRUE(ks_created) << ks_created.error().display();
  const records::JobView ks_job = finished_job(client, ks_created->id);
  ASSERT_TRUE(ks_job.insample_to_ms && ks_job.to_ms);
  auto ks_page = run_awaitable(client.call<records::KestravelSweepPage>(
      api::kestravel_rows(ks_created->id, records::RowsQuery{.sort = "profit", .desc = true, .limit = 1000, .ranges = {}})));
  ASSERT_TRUE(ks_page) << ks_page.error().display();
  compared = carried = carried_apart = traded = 0;
  for (const auto& row : ks_page->rows) {
    if (!row.oos_return_pct) continue;
    if (*row.oos_closed_trades > 0) ++traded;
    // Once both kinds have their four, the costly reports are skipped, while traded goes on
    // counting. The kind of a row is known only after its first report, hence the second limit
    // further down, which saves the second report when just that kind is full.
    if (compared >= 4 && carried >= 4) continue;
    SCOPED_TRACE("line " + std::to_string(row.sma_period) + ", stop " + std::to_string(row.stop_pct));
    // The row has no figure of a position still open at the boundary: the searched part's report has.
    const auto searched = report_of_row(ks, ks_job, row, ks_page->target_sets);
    const records::ReportPayload before = report_of(client, searched);
    ASSERT_TRUE(before.kestravel);
    // The report over the searched part tells whether a position stood open at the boundary, and
    // so decides which rule the holdout is held to.
    const bool open = before.kestravel->open_at_end.has_value();
    if ((open ? carried : compared) >= 4) continue;
    ++(open ? carried : compared);
    const records::ReportPayload report = report_of(client, fresh_part(searched, ks_job));
    ASSERT_TRUE(report.kestravel);
    const records::Metrics& m = report.kestravel->metrics;
    const bool same = expect_report({row.oos_return_pct, row.oos_net_profit, row.oos_max_drawdown_pct, row.oos_closed_trades},
                                    m.net_profit, m.total_return_pct, m.closed_trades, m.max_drawdown_pct, open);
    if (open && !same) ++carried_apart;
  }
  EXPECT_GT(compared, 0u);
  EXPECT_GT(carried_apart, 0u) << "a position open at the boundary counts in the holdout";
  EXPECT_GT(traded, 0u);
}

// A stage's progress moves with its own count: the last stage of a sweep ends at 100 %, not
// short of it beside a count that is complete.
TEST(StatefulDaemon, TheLastStageOfASweepEndsAtAHundred) {
  // Ticks of 150 ms against polls every 5 ms: the moment when a stage's count is complete lasts
  // long enough to be seen. seen_last fails the test if it was not.
  StatefulDaemon daemon({.tick = 150ms});
  auto client = client_of(daemon, daemon.token());
  auto ks = over<records::KestravelSweepRequest>("SOLUSDT", records::Timeframe::M60, 60, 100);
  ks.axes.sma_period = range(20, 60, 20);
  ks.axes.stop_pct = range(1, 3, 1);
  ks.axes.band_pct = range(0.5, 0.5, 1);
  auto main = one_point_sweep();
  main.oos_pct = 10;
  main.axes.tp_pct = range(0.5, 2, 0.5);
  struct Case {
    const char* name;
    std::string start;
    bool holdout;
  } cases[] = {
      {"second strategy, no holdout", "ks", false},
      {"main strategy with a holdout", "main", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = c.start == "ks"
                       ? run_awaitable(client.call<records::JobCreated>(api::sweep_kestravel({records::write_kestravel_sweep_request(ks)})))
                       : run_awaitable(client.call<records::JobCreated>(api::sweep_start({records::write_sweep_request(main)})));
    ASSERT_TRUE(created) << created.error().display();
    bool seen_last = false;
    for (int i = 0; i < 2000; ++i) {
      auto jobs = run_awaitable(client.call<records::JobsResponse>(api::jobs(std::nullopt, std::nullopt)));
      ASSERT_TRUE(jobs);
      const auto it = std::find_if(jobs->jobs.begin(), jobs->jobs.end(), [&](const auto& j) { return j.id == created->id; });
      ASSERT_NE(it, jobs->jobs.end());
      if (it->status != "running") break;
      // With a holdout the finished sweeping stage stands at 90 %, because the check is still to
      // come, and reaches 100 % in that check. Without one, sweeping is the last stage and has to
      // show 100 % itself. In any other state the progress must stay below 100.
      if (it->stage_code == "sweeping" && it->stage_params &&
          it->stage_params->at("done") == it->stage_params->at("total")) {
        if (!c.holdout) seen_last = true;
        EXPECT_EQ(it->progress, c.holdout ? 90 : 100);
      } else if (it->stage_code == "holdout_check") {
        seen_last = true;
        EXPECT_EQ(it->progress, 100);
      } else {
        EXPECT_LT(it->progress, 100) << it->stage_code.value_or("");
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(seen_last);
  }
}

TEST(Backtest, AReportsTradesKeepTheirGridsRules) {
  StatefulDaemon daemon;
  auto client = client_of(daemon, daemon.token());
  struct Case {
    const char* name;
    records::ReportRequest request;
  };
  // Builds a grid request from the figures that vary between the cases; shape, power, take and
  // window are common to them. The changes further down replace the take, the exit base or the
  // exit mode by the case's index.
  auto grid = [](std::string symbol, double margin, double leverage, std::uint32_t orders, double coverage, double multiplier) {
    records::ReportRequest r;
    r.config.symbol = std::move(symbol);
    r.config.interval = records::Timeframe::M15;
    r.config.margin = margin;
    r.config.leverage = leverage;
    r.config.orders = orders;
    r.config.coverage_pct = coverage;
    r.config.multiplier_pct = multiplier;
    r.config.grid_shape = records::GridShape::Power;
    r.config.power_coef = 1.3;
    r.config.tp_pct = 1;
    r.to_ms = 1'766'000'000'000;
    r.from_ms = r.to_ms - 95 * 86'400'000LL;
    return r;
  };
  std::vector<Case> cases{
      {"a take closer than the fees", grid("BTCUSDT", 10'000, 1, 8, 20, 30)},
      {"a take from break-even", grid("ETHUSDT", 1000, 1, 6, 15, 50)},
      {"a trailing stop wider than its start", grid("SOLUSDT", 1000, 2, 10, 25, 20)},
      {"a deep grid at 10x", grid("SOLUSDT", 500, 10, 12, 40, 40)},
  };
  cases[0].request.config.tp_pct = 0.05;
  cases[1].request.config.exit_base = records::ExitBase::Breakeven;
  cases[1].request.config.tp_pct = 0.3;
  cases[2].request.config.exit_mode = records::ExitMode::Trailing;
  cases[2].request.config.trail_activation_pct = 0.3;
  cases[2].request.config.trail_distance_pct = 0.8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const records::ReportPayload p = report_of(client, c.request);
    // The order count is read from the summary, the report's own word for the grid it ran. The
    // largest load of a trade and its number of filled orders are gathered in the loop, to be
    // compared with the summary's peak at the end.
    const std::uint32_t orders = p.summary.orders;
    ASSERT_GT(p.trades.size(), 2u);
    double load = 0;
    std::uint32_t load_orders = 0;
    for (const auto& t : p.trades) {
      SCOPED_TRACE("trade " + std::to_string(t.idx));
      if (t.exit_reason == records::ExitReason::Tp || t.exit_reason == records::ExitReason::TpAtClose) {
        EXPECT_GT(t.net_pnl, 0) << "a take closes above break-even";
        EXPECT_GT(t.exit_price, t.entry_price);
      }
      if (c.request.config.leverage <= 1) { EXPECT_NE(t.exit_reason, records::ExitReason::Liquidation); }
      EXPECT_GE(t.orders_filled, 1u);
      // orders_placed is zero when the trade names no count of its own, and then the grid's full
      // count is the bound.
      EXPECT_LE(t.orders_filled, t.orders_placed ? t.orders_placed : orders);
      // Its grid adds are its further orders filled, each within the grid below its first.
      double value = t.first_qty * t.first_price, qty = t.first_qty;
      std::uint32_t adds = 0;
      for (const auto& f : p.grid_adds) {
        if (f.trade_idx != t.idx) continue;
        ++adds;
        value += f.qty * f.price;
        qty += f.qty;
        EXPECT_LT(f.price, t.first_price);
        // The grid reaches down by its coverage: with 20 % and a first order at 100, no add may
        // lie below 80.
        EXPECT_GE(f.price, t.first_price * (1 - c.request.config.coverage_pct / 100) * (1 - 1e-9));
        EXPECT_GE(f.ts_ms, t.entry_ts_ms);
        EXPECT_LE(f.ts_ms, t.exit_ts_ms);
      }
      // The first order is part of the trade itself and does not appear among the adds, hence the
      // one more.
      EXPECT_EQ(adds + 1, t.orders_filled);
      EXPECT_NEAR(t.qty, qty, 1e-9);
      EXPECT_NEAR(t.entry_price, value / qty, 1e-6 * t.entry_price);
      // What it held is what its filled orders cost, a share of the cycle's budget.
      EXPECT_NEAR(t.peak_cash, value / std::max(1.0, c.request.config.leverage), 1e-6 * t.peak_cash);
      const double share = t.peak_cash / t.cycle_budget * 100;
      EXPECT_LE(share, 100 + 1e-9);
      if (t.orders_filled < orders) { EXPECT_LT(share, 100) << t.orders_filled << " of " << orders << " orders"; }
      // Strictly greater, so that among trades of equal load the first one gives the order count.
      if (share > load) {
        load = share;
        load_orders = t.orders_filled;
      }
    }
    ASSERT_TRUE(p.summary.peak_load_pct && p.summary.peak_orders_filled);
    // A trade still open at the end is not in the trade list, yet it may have been the one that
    // tied up the most. Leaving it out would make the summary's peak look too high.
    if (p.open_at_end && p.open_at_end->peak_cash / p.open_at_end->cycle_budget * 100 > load) {
      load = p.open_at_end->peak_cash / p.open_at_end->cycle_budget * 100;
      load_orders = p.open_at_end->orders_filled;
    }
    EXPECT_NEAR(*p.summary.peak_load_pct, load, 1e-9);
    EXPECT_EQ(*p.summary.peak_orders_filled, load_orders);
  }
}

// ---- every endpoint the interface calls is answered

TEST(StatefulDaemon, EveryEndpointOfTheClientIsServed) {
  // Sends the client's calls one after another to a single daemon. A call must be named by the
  // table as expected and must succeed, and afterwards the table is searched for entries that
  // nobody asked for.
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  records::CoinConfig config;
  config.symbol = "BTCUSDT";
  config.interval = records::Timeframe::M15;
  const client::JsonText coin{records::json::write_compact(config)};
  const records::SweepRequest sweep = one_point_sweep();
  const records::KestravelSweepRequest ks = one_point_kestravel_sweep();
  records::CalcJobRequest calc;
  calc.symbol = "BTCUSDT";
  calc.interval = records::Timeframe::M60;
  calc.to_ms = 1'766'000'000'000;
  calc.from_ms = calc.to_ms - 90 * 86'400'000LL;
  calc.margin = 1000;
  calc.max_orders = 12;
  records::ReportRequest report;
  report.config = config;
  report.to_ms = 1'766'000'000'000;
  report.from_ms = report.to_ms - 7 * 86'400'000LL;
  const client::JsonText keys{R"({"exchange":"bybit","mode":"demo","api_key":"k","api_secret":"s"})"};
  // In order: what a call needs (a coin, a job, a report, a second connection) comes first.
  const std::vector<std::pair<std::string, client::DaemonCall>> calls{
      {"info", api::info()},
      {"system", api::system()},
      {"logs", api::logs(10, std::nullopt)},
      {"logs_clear", api::logs_clear()},
      {"cache_stats", api::cache_stats()},
      {"cache_clear_symbol", api::cache_clear_symbol("BTCUSDT")},
      {"cache_clear_backtest", api::cache_clear_backtest()},
      {"cache_clear", api::cache_clear()},
      {"coins", api::coins(false)},
      {"coin_start", api::coin_start(coin, false)},
      {"coin_reconfigure", api::coin_reconfigure("BTCUSDT", coin)},
      {"coin_drop_pending", api::coin_drop_pending("BTCUSDT")},
      {"coin_pause", api::coin_pause("BTCUSDT")},
      {"coin_resume", api::coin_resume("BTCUSDT")},
      {"coin_retry", api::coin_retry("BTCUSDT")},
      {"coin_adopt", api::coin_adopt("BTCUSDT")},
      {"coin_move_take", api::coin_move_take("BTCUSDT", 70000.0)},
      {"coin_move_stop", api::coin_move_stop("BTCUSDT", 60000.0)},
      {"coin_close_part", api::coin_close_part("BTCUSDT", 50)},
      {"coin_stop", api::coin_stop("BTCUSDT", "close_and_stop")},
      {"archive", api::archive()},
      {"archive_delete", api::archive_delete(1)},
      {"connections", api::connections()},
      {"connection_add", api::connection_add(keys, std::string("Second"))},
      {"connection_rename", api::connection_rename(2, std::string("Spare"))},
      {"connection_delete", api::connection_delete(2)},
      {"exchange_keys_status", api::exchange_keys_status()},
      {"push_exchange_keys", api::push_exchange_keys(keys)},
      {"replace_bybit_key", api::replace_bybit_key("k", "s")},
      {"replace_agent_key", api::replace_agent_key("k")},
      {"account_balance", api::account_balance()},
      {"margin_to_cross", api::margin_to_cross()},
      {"watchlist", api::watchlist()},
      {"watchlist_add", api::watchlist_add("SOLUSDT")},
      {"watchlist_remove", api::watchlist_remove("SOLUSDT")},
      {"instrument", api::instrument("BTCUSDT")},
      {"instrument_for_config", api::instrument_for_config("BTCUSDT")},
      {"instruments", api::instruments("B")},
      {"backtest_instruments", api::backtest_instruments("B")},
      {"klines", api::klines("BTCUSDT", "15", 10, std::nullopt, std::nullopt)},
      {"backtest_candles", api::backtest_candles("BTCUSDT", "15", 0, 1, "15")},
      {"trades", api::trades(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
      {"trade_symbols", api::trade_symbols()},
      {"sweep_start", api::sweep_start({records::write_sweep_request(sweep)})},
      {"sweep_kestravel", api::sweep_kestravel({records::write_kestravel_sweep_request(ks)})},
      {"jobs", api::jobs(std::nullopt, std::nullopt)},
      {"sweep_rows", api::sweep_rows(1, records::RowsQuery{})},
      {"kestravel_rows", api::kestravel_rows(2, records::RowsQuery{})},
      {"job_cancel", api::job_cancel(1)},
      {"job_delete", api::job_delete(1)},
      {"calc_start", api::calc_start({records::write_calc_job_request(calc)})},
      {"report_start", api::report_start({records::write_report_request(report)})},
      {"report_get", api::report_get(1)},
      {"report_cancel", api::report_cancel(1)},
      {"reset_trades", api::reset_trades()},
      {"reset_exchange_keys", api::reset_exchange_keys()},
      {"pairing_token", api::pairing_token("a-new-token-of-thirty-two-chars!")},
  };
  // A calculation's result is there once it is done: the calculation's own test reads it.
  std::set<std::string> asked{"calc_result"};
  // The order is part of the test. The ids written into the calls, job 1 and 2, report 1 and
  // connection 2, are those a fresh daemon hands out in this sequence, so a job or connection
  // inserted earlier would shift them. Cancelling and deleting follow the reading of the rows. The
  // pairing token goes last, since it changes the token that this client still uses.
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    asked.insert(name);
    EXPECT_EQ(match_daemon_endpoint(call.method, call.path), name);
    auto reply = run_awaitable(client.call_text(call));
    EXPECT_TRUE(reply) << reply.error().display();
  }
  // Every entry of the client's API, the stream aside, is in the table above.
  for (const auto& p : daemon_endpoint_table()) {
    if (p.name != "live_stream") {
      EXPECT_TRUE(asked.contains(p.name)) << p.name;
    }
  }
  // The new token is the one that works from now on.
  EXPECT_FALSE(run_awaitable(client.call_text(api::info())));
  EXPECT_TRUE(run_awaitable(client_of(daemon, "a-new-token-of-thirty-two-chars!").call_text(api::info())));
}

TEST(StatefulDaemon, AGridCalculationRunsItsStagesAndGivesAResult) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  records::CalcJobRequest calc;
  calc.symbol = "ETHUSDT";
  calc.interval = records::Timeframe::M15;
  calc.to_ms = 1'766'000'000'000;
  calc.from_ms = calc.to_ms - 90 * 86'400'000LL;
  calc.margin = 1000;
  calc.max_orders = 12;
  auto created = run_awaitable(client.call<records::JobCreated>(api::calc_start({records::write_calc_job_request(calc)})));
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(finished_job(client, created->id).status, "done");
  auto text = run_awaitable(client.call_text(api::calc_result(created->id)));
  ASSERT_TRUE(text) << text.error().display();
  auto outcome = records::calc_outcome_from_reader(*text);
  ASSERT_TRUE(outcome) << outcome.error().text();
  const auto* ready = std::get_if<records::CalcJobResult>(&outcome->v);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->symbol, "ETHUSDT");
  // picked is an index into takes, so its bound is checked before it is used.
  ASSERT_LT(ready->picked, ready->takes.size());
  const auto& plan = ready->takes[ready->picked].plan;
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->orders, 12u);
  ASSERT_EQ(plan->ladder.size(), 12u);
  // budget_used is a running fraction: the last rung must stand at 1.0, the whole budget, and its
  // depth must be the plan's coverage. A ladder that stopped short, or overspent, would show in
  // its last rung.
  EXPECT_NEAR(plan->ladder.back().budget_used, 1.0, 1e-9) << "the grid spends its budget";
  EXPECT_NEAR(plan->ladder.back().depth_pct, plan->coverage_pct, 1e-6);
  // The hand-off's count is what the sweep form counts for the axes handed over, at the steps it
  // gives them: coverage and multiplier by 5, orders by 1, the power and the take by 0.1.
  for (const auto& take : ready->takes) {
    ASSERT_TRUE(take.plan);
    const auto& w = take.plan->axes;
    // Counts an axis with the engine's own function, the one for sweep ranges, so that the plan's
    // figure is held to the engine's way of counting. The steps are written out here, because the
    // plan hands over the two ends of a range and no step.
    const auto points = [](double from, double to, double step) {
      return engine::param_range_points(records::ParamRange{from, to, step});
    };
    SCOPED_TRACE(take.tp_pct);
    EXPECT_EQ(w.combinations, points(w.coverage.first, w.coverage.second, 5) *
                                  points(w.orders.first, w.orders.second, 1) *
                                  points(w.multiplier.first, w.multiplier.second, 5) *
                                  points(w.power.first, w.power.second, 0.1) * points(w.tp.first, w.tp.second, 0.1));
  }
}

// The calculation measures the market it was asked about: another symbol or another window gives
// other cycles, and no fall is deeper than the walk went over the window.
TEST(StatefulDaemon, AGridCalculationMeasuresTheAskedMarket) {
  StatefulDaemon daemon({.tick = 10ms});
  auto client = client_of(daemon, daemon.token());
  const std::int64_t day = 86'400'000LL;
  // Runs one calculation from request to result and returns an empty result at the first failure.
  // All returns have to name the same type, because the lambda's return type is deduced from them.
  // An empty result is caught by the check for takes in the loop below.
  auto calculated = [&](std::string symbol, records::Timeframe tf, std::int64_t to_ms, std::int64_t days,
                        std::optional<records::EntryFilters> entry = std::nullopt) {
    records::CalcJobRequest calc;
    calc.entry = std::move(entry);
    calc.symbol = std::move(symbol);
    calc.interval = tf;
    calc.to_ms = to_ms;
    calc.from_ms = to_ms - days * day;
    calc.margin = 1000;
    calc.max_orders = 12;
    auto created = run_awaitable(client.call<records::JobCreated>(api::calc_start({records::write_calc_job_request(calc)})));
    EXPECT_TRUE(created) << created.error().display();
    if (!created) return records::CalcJobResult{};
    EXPECT_EQ(finished_job(client, created->id).status, "done");
    auto text = run_awaitable(client.call_text(api::calc_result(created->id)));
    EXPECT_TRUE(text) << text.error().display();
    if (!text) return records::CalcJobResult{};
    auto outcome = records::calc_outcome_from_reader(*text);
    const auto* ready = outcome ? std::get_if<records::CalcJobResult>(&outcome->v) : nullptr;
    EXPECT_TRUE(ready) << *text;
    return ready ? *ready : records::CalcJobResult{};
  };
  const std::int64_t end = 1'766'000'000'000;
  records::EntryFilters rsi_entry;
  records::entry_table_insert(rsi_entry, records::EntryFilter{records::RsiFilter{14, 40}, records::Timeframe::M60});
  struct Case {
    const char* name;
    records::CalcJobResult result;
    std::int64_t from_ms, to_ms;
  };
  // The calculations run here, one after another, as the array is filled. The first case is the
  // reference: the second changes the window, the third the symbol and the length, the fourth the
  // entry. The comparisons at the end address them by index.
  Case cases[] = {
      {"twelve days of ETH", calculated("ETHUSDT", records::Timeframe::M5, end, 12), end - 12 * day, end},
      {"twelve earlier days of ETH", calculated("ETHUSDT", records::Timeframe::M5, end - 40 * day, 12), end - 52 * day,
       end - 40 * day},
      {"a year of BTC", calculated("BTCUSDT", records::Timeframe::M5, end, 365), end - 365 * day, end},
      {"twelve days of ETH entering by the hour's RSI", calculated("ETHUSDT", records::Timeframe::M5, end, 12, rsi_entry),
       end - 12 * day, end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& r = c.result;
    ASSERT_FALSE(r.takes.empty());
    const auto walk = market::price_range(r.symbol, c.from_ms, c.to_ms);
    // The deepest fall that the window allows, from its highest to its lowest price, as a share of
    // the highest: between 4000 and 3000 it is 25 %. Any single fall starts at or below the high
    // and ends at or above the low, so it cannot exceed this.
    const double widest = (walk.high - walk.low) / walk.high * 100;
    EXPECT_GT(r.entry_points, 0u);
    for (const auto& take : r.takes) {
      const auto& e = take.excursions;
      EXPECT_LE(e.points, r.entry_points);
      EXPECT_GT(e.max_depth_pct, 0);
      EXPECT_LE(e.max_depth_pct, widest + 1e-9) << "the walk spans " << widest << " % over the window";
      // The table is read from shallow to deep. A level counts no more points than there are, no
      // more separate events than points, and its share cannot grow with depth, as whatever fell
      // deeper passed the shallower level too.
      for (std::size_t i = 0; i < e.depth.size(); ++i) {
        EXPECT_LE(e.depth[i].points, e.points);
        EXPECT_LE(e.depth[i].events, e.depth[i].points);
        if (i > 0) { EXPECT_LE(e.depth[i].share, e.depth[i - 1].share); }
      }
      for (const auto& [level, depth] : e.percentile) EXPECT_LE(depth, e.max_depth_pct + 1e-9) << level;
      EXPECT_GE(take.closed_share, 0);
      EXPECT_LE(take.closed_share, 1);
    }
  }
  // Takes the measured excursions alone. Comparing whole results would prove nothing, since the
  // symbol or the window in them differs anyway.
  auto tables = [](const records::CalcJobResult& r) {
    std::vector<records::Excursions> out;
    for (const auto& t : r.takes) out.push_back(t.excursions);
    return out;
  };
  EXPECT_NE(tables(cases[0].result), tables(cases[1].result)) << "two windows";
  EXPECT_NE(tables(cases[0].result), tables(cases[2].result)) << "two symbols";
  // Every bar is an entry point, or only those at which the filter holds.
  EXPECT_EQ(cases[0].result.entry_points, cases[0].result.bars);
  EXPECT_LT(cases[3].result.entry_points, cases[0].result.entry_points);
  EXPECT_TRUE(cases[3].result.entry);
}

TEST(StatefulDaemon, TheServerPanelGetsTheFiguresOfACurrentDaemon) {
  // Read before the daemon is built, so that the chain below has a lower end: before, boot, daemon
  // start, now.
  const std::int64_t before = wall_ms();
  StatefulDaemon daemon;
  auto text = run_awaitable(client_of(daemon, daemon.token()).call_text(api::system()));
  ASSERT_TRUE(text) << text.error().display();
  auto info = records::read_system_info(*text);
  ASSERT_TRUE(info) << info.error().text();
  // The defaults make an absent total fail: 0 is not greater than anything free. An absent free
  // figure passes this line.
  EXPECT_GT(info->disk_total_bytes.value_or(0), info->disk_free_bytes.value_or(0));
  EXPECT_GT(info->mem_total_bytes.value_or(0), info->mem_available_bytes.value_or(0));
  EXPECT_GT(info->cpu_cores.value_or(0), 0u);
  EXPECT_TRUE(info->load_avg && info->boot_ms && info->daemon_started_ms);
  // A server installed a moment ago has been up since then, not for days.
  ASSERT_TRUE(info->boot_ms && info->daemon_started_ms);
  EXPECT_GE(*info->boot_ms, before);
  EXPECT_LE(*info->boot_ms, *info->daemon_started_ms);
  EXPECT_LE(*info->daemon_started_ms, wall_ms());
  EXPECT_TRUE(info->market_connected);
  ASSERT_EQ(info->connections.size(), 1u);
}

// Each symbol comes with its own exchange rules, a tick that fits its price among them: a coin
// worth a few tenths has ticks of a hundred-thousandth, not of a tenth.
TEST(StatefulDaemon, EachInstrumentHasRulesOfItsOwn) {
  StatefulDaemon daemon;
  struct Case {
    const char* symbol;
    double tick, step;
  };
  // The first three symbols have known rules. The last one has a tick of 0 here, which means that
  // no exact figures are expected of it; the general bounds below still apply, so a symbol without
  // an entry of its own has to get rules that fit its price.
  for (const Case c : {Case{"BTCUSDT", 0.1, 0.001}, Case{"SOLUSDT", 0.01, 0.1}, Case{"DOGEUSDT", 0.00001, 1}, Case{"ABCUSDT", 0, 0}}) {
    SCOPED_TRACE(c.symbol);
    auto text = run_awaitable(client_of(daemon, daemon.token()).call_text(api::instrument(c.symbol)));
    ASSERT_TRUE(text) << text.error().display();
    auto v = records::read_instrument_view(*text);
    ASSERT_TRUE(v) << v.error().text();
    const double price = v->last_price.value_or(0);
    if (c.tick > 0) {
      EXPECT_DOUBLE_EQ(v->price_tick, c.tick);
      EXPECT_DOUBLE_EQ(v->qty_step, c.step);
    }
    // Five significant figures of price or more, and a lot a small order can be made of.
    EXPECT_LE(v->price_tick, price / 1e4);
    EXPECT_LT(v->qty_step * price, 100);
  }
}

// ---- the account service's panels

struct AccountFixture {
  // The order of the members matters: they are initialised as declared, and the client's
  // initialiser asks the server for its address and trust anchor. The lab's answers are installed
  // in the constructor's body, before a test can send anything.
  CabinetStandIn cabinet;
  cabinet::CabinetClient api = *cabinet::CabinetClient::create({cabinet.base_url(), cabinet.trust_anchor()});
  std::string token;
  AccountFixture() {
    serve_account_lab(cabinet);
    // The access token is derived from the issued session: its first three characters are replaced
    // by "at-" and the rest is kept, so token and session stay recognisable as a pair.
    token = "at-" + cabinet.issue_session().substr(3);
  }
  cabinet::CabinetReply send(std::string method, std::string path, std::optional<std::string> body = std::nullopt) {
    // Sends a raw request, for endpoints where the status and body matter more than a decoded
    // answer. A call that got no reply at all is recorded as a failure and returns an empty reply;
    // a reply with an error status is returned as it is, for the caller to judge.
    auto r = run_awaitable(api.send_json_text(std::move(method), std::move(path), token, std::move(body)));
    EXPECT_TRUE(r);
    return r ? *r : cabinet::CabinetReply{};
  }
};

TEST(AccountStandIn, NotificationChoicesRoundTripAndTelegramLinks) {
  AccountFixture f;
  auto first = run_awaitable(f.api.get_notifications(f.token));
  ASSERT_TRUE(first);
  ASSERT_TRUE((*first)["groups"].is_array());
  ASSERT_FALSE((*first)["groups"].empty());
  // The event's key is taken from the service's own list, so the test does not depend on which
  // events it offers.
  const std::string event = (*first)["groups"][0]["items"][0]["key"];
  EXPECT_TRUE((*first)["email"]["enabled"].get<bool>());
  EXPECT_FALSE((*first)["telegram"]["connected"].get<bool>());

  auto ticked = run_awaitable(f.api.update_notifications(f.token, {{"channel", "telegram"}, {"prefs", {{event, false}}}}));
  ASSERT_TRUE(ticked);
  EXPECT_EQ((*ticked)["telegram"]["prefs"][event], false);
  auto off = run_awaitable(f.api.update_notifications(f.token, {{"channel", "email"}, {"enabled", false}}));
  ASSERT_TRUE(off);
  // Read afresh instead of relying on the replies to the two updates: this shows that they were
  // stored, and that the second, for another channel, did not undo the first.
  auto read = run_awaitable(f.api.get_notifications(f.token));
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["telegram"]["prefs"][event], false) << "an update changes what the next read returns";
  EXPECT_FALSE((*read)["email"]["enabled"].get<bool>());
  EXPECT_FALSE((*read)["email"]["prefs"].contains(event)) << "the other channel keeps its own ticks";
  // A change the service does not know is refused, not half applied.
  EXPECT_FALSE(run_awaitable(f.api.update_notifications(f.token, {{"channel", "fax"}, {"enabled", true}})));

  auto linked = run_awaitable(f.api.telegram_link(f.token));
  ASSERT_TRUE(linked);
  const auto& pending = (*linked)["telegram"]["pending"];
  ASSERT_TRUE(pending.is_object());
  const std::string link = pending["deep_link"];
  EXPECT_TRUE(link.starts_with("https://t.me/vokla_zorvan_bot?start=" + pending["code"].get<std::string>())) << link;
  // The user presses Start in the bot a few seconds later.
  bool connected = false;
  // Up to 200 reads at 100 ms, about twenty seconds. The link counts as finished when the channel
  // is connected and nothing is pending any more; either one alone would be a state halfway
  // through.
  for (int i = 0; i < 200 && !connected; ++i) {
    auto now = run_awaitable(f.api.get_notifications(f.token));
    connected = now && (*now)["telegram"]["connected"].get<bool>() && (*now)["telegram"]["pending"].is_null();
    if (!connected) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(connected);
}

TEST(AccountStandIn, AFavoriteOpensOnTheWindowAndMoneyItWasSavedWith) {
  AccountFixture f;
  records::FavoriteCombo combo;
  combo.strategy_id = "rsi_mr";
  combo.symbol = "BTCUSDT";
  combo.timeframe = "5";
  combo.candle_type = "japanese";
  // The length of the report's window: 1'764'083'200'000 - 1'750'000'000'000 ms are 163 days of
  // 86'400'000. The candle range set below ends later than that window, so the two must be stored
  // and returned separately.
  combo.optimization_period_days = 163;
  combo.params = {{"dca_orders", 8}, {"dca_budget_usdt", 10000}};
  combo.snapshot = {1280, 100, 3.5};
  combo.report = {{"source", "vokla-zorvan"},
                  {"window", {{"from_ms", 1'750'000'000'000}, {"to_ms", 1'764'083'200'000}}},
                  {"sim", {{"margin", 10000}, {"leverage", 1}, {"reinvest", false}}}};
  combo.candle_interval = "5";
  combo.candle_start_ms = 1'750'000'000'000;
  combo.candle_end_ms = 1'765'640'000'000;
  auto saved = run_awaitable(f.api.save_favorite(f.token, combo));
  ASSERT_TRUE(saved);
  auto stored = run_awaitable(f.api.favorite_report(f.token, saved->favorite_id));
  ASSERT_TRUE(stored) << "a saved favorite's report is there to open";
  // There are two layers here: the call succeeded, and it found a report. The bare favorite at the
  // end passes the first and not the second.
  ASSERT_TRUE(*stored);
  EXPECT_EQ((*stored)->favorite_id, saved->favorite_id);
  EXPECT_EQ((*stored)->report, combo.report);
  EXPECT_EQ((*stored)->candle_range.interval, combo.candle_interval);
  EXPECT_EQ((*stored)->candle_range.start_ms, combo.candle_start_ms);
  EXPECT_EQ((*stored)->candle_range.end_ms, combo.candle_end_ms);

  // A second-strategy row on Heikin-Ashi candles is listed in the service's notation for them,
  // which the lab reads back as such, and found again by the terminal's name for them.
  records::FavoriteCombo ks = combo;
  ks.strategy_id = "kestravel";
  ks.candle_type = "heikin_ashi";
  ks.params = {{"sma_period", 200}, {"band_pct", 0.5}, {"stop_pct", 3}};
  auto ks_saved = run_awaitable(f.api.save_favorite(f.token, ks));
  ASSERT_TRUE(ks_saved);
  auto listed = run_awaitable(f.api.list_favorites(f.token, 1, {cabinet::LabListFilter::All{}}));
  ASSERT_TRUE(listed);
  const auto it = std::find_if(listed->data.begin(), listed->data.end(),
                               [&](const auto& e) { return e.favorite_id == ks_saved->favorite_id; });
  ASSERT_NE(it, listed->data.end());
  EXPECT_EQ(it->candle_type, "HA");
  // The identity is built from the values as the terminal wrote them, "heikin_ashi" included,
  // although the list shows "HA". The lookup must lead to the same id in spite of the two
  // notations.
  records::FavoriteIdentity identity{ks.strategy_id, ks.symbol, ks.candle_type, ks.optimization_period_days, ks.timeframe,
                                     ks.params};
  auto found = run_awaitable(f.api.lookup_favorite(f.token, identity));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->favorite_id, ks_saved->favorite_id);

  // One saved with nothing of the kind has no report; an unknown favorite has none either.
  records::FavoriteCombo bare = combo;
  // One changed parameter gives this favorite an identity of its own. With the same parameters it
  // would describe the first one, which has a report.
  bare.params["dca_orders"] = 9;
  bare.report = nullptr;
  bare.candle_interval.reset();
  bare.candle_start_ms.reset();
  bare.candle_end_ms.reset();
  auto bare_saved = run_awaitable(f.api.save_favorite(f.token, bare));
  ASSERT_TRUE(bare_saved);
  // Both ids give a successful call with nothing in it, so the lab can treat a favorite without a
  // report as an ordinary answer and not as an error. The literal is typed because both elements
  // of the list must have one type.
  for (std::int64_t id : {bare_saved->favorite_id, std::int64_t{987654}}) {
    auto none = run_awaitable(f.api.favorite_report(f.token, id));
    ASSERT_TRUE(none) << id;
    EXPECT_FALSE(*none) << id;
  }
}

TEST(AccountStandIn, EveryAccountEndpointOfTheClientIsServed) {
  AccountFixture f;
  records::FavoriteCombo combo;
  combo.strategy_id = "rsi_mr";
  combo.symbol = "BTCUSDT";
  combo.timeframe = "60";
  combo.candle_type = "japanese";
  combo.optimization_period_days = 30;
  combo.params = {{"dca_orders", 5}, {"dca_budget_usdt", 1000}};
  auto saved = run_awaitable(f.api.save_favorite(f.token, combo));
  ASSERT_TRUE(saved);
  const std::int64_t id = saved->favorite_id;
  // The name is not ASCII, here and in the rename below, so list names are also shown to survive
  // the trip as UTF-8.
  auto list = run_awaitable(f.api.save_lab_list(f.token, std::nullopt, "Лучшие", "green"));
  ASSERT_TRUE(list);
  struct Case {
    std::string name, method, path;
    std::optional<std::string> body;
  };
  const std::vector<Case> cases{
      {"me", "GET", cabinet::me_path(), std::nullopt},
      {"favorites", "GET", cabinet::favorites_path(1, 50, {cabinet::LabListFilter::All{}}), std::nullopt},
      {"favorite_lookup", "POST", cabinet::favorite_lookup_path(), records::json::write_compact(combo)},
      {"favorite_list", "PUT", cabinet::favorite_path(id, "/list"), records::serialize_list_id_body(list->id)},
      {"lab_lists", "GET", cabinet::lab_lists_page_path(), std::nullopt},
      {"lab_list_update", "PATCH", cabinet::lab_list_path(list->id), R"({"name":"Топ","color":"blue"})"},
      {"library", "GET", cabinet::library_path(1, 50), std::nullopt},
      {"library_add", "POST", cabinet::library_add_path(), R"({"favorite_id":)" + std::to_string(id) + "}"},
      {"share_create", "POST", cabinet::share_create_path(), records::json::write_compact(combo)},
      {"notifications", "GET", cabinet::notifications_target(), std::nullopt},
      {"notifications_update", "PUT", cabinet::notifications_target(), R"({"channel":"email","enabled":true})"},
      {"telegram_link", "POST", cabinet::notifications_target("/telegram/link"), "{}"},
      {"release", "GET", cabinet::release_path(), std::nullopt},
      {"lab_list_delete", "DELETE", cabinet::lab_list_path(list->id), std::nullopt},
      {"favorite_delete", "DELETE", cabinet::favorite_path(id), std::nullopt},
  };
  // Names counted as asked for without a row in the table. Saving the favorite and creating the
  // list have just been done above, and the remaining ones are not called by this test.
  std::set<std::string> asked{"device_code", "token", "revoke", "favorite_save", "lab_list_create",
                              // A favorite saved without a report has none (404; the test
                              // above opens one), and a share opens by a code only a share gives.
                              "favorite_report", "share_open"};
  // The rows run in order and build on one another: the favorite is put into the list before the
  // list is changed, and the two deletions come last. Moved up, they would leave the rows after
  // them with ids that no longer exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked.insert(c.name);
    EXPECT_EQ(match_account_endpoint(c.method, c.path), c.name);
    const auto reply = f.send(c.method, c.path, c.body);
    EXPECT_GE(reply.status, 200) << reply.body;
    EXPECT_LT(reply.status, 300) << reply.body;
  }
  // As for the daemon, a new entry in the account table fails here until it is given a row or a
  // place among the names above.
  for (const auto& p : account_endpoint_table()) EXPECT_TRUE(asked.contains(p.name)) << p.name;
  // The list holds the favorite until the list goes; then it is in no list.
  auto page = run_awaitable(f.api.list_favorites(f.token, 1, {cabinet::LabListFilter::All{}}));
  ASSERT_TRUE(page);
  // An empty page also shows that adding to the library and creating a share left no further
  // favorites behind.
  EXPECT_TRUE(page->data.empty()) << "the favorite was deleted";
}

}  // namespace
}  // namespace zorvan::test
