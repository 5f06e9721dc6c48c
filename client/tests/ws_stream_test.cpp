#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "client/ws_stream.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/ws_stand_in.h"

namespace zorvan::client::ws {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::WsAction;
using test::WsReceived;
using test::WsStandIn;

// What the owner saw, one line per item: "+" connected, "- reason", or the event's page name.
struct Seen {
  std::string line;
  // Taken when the collector records the item, so it can lag slightly behind the moment the stream
  // sent it.
  Clock::time_point at;
};

// A stream on an event loop of two threads, with an owner that records every item.
class Harness {
 public:
  // The loop threads run before the stream exists. Items sent before collect() starts wait in the
  // event channel.
  explicit Harness(Target target, Timings timings = fast()) {
    events_ = std::make_shared<EventChannel>(io_.get_executor());
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    stream_ = connect(io_.get_executor(), std::move(target), events_, timings);
    asio::co_spawn(io_, collect(), asio::detached);
  }
  // The order matters: dropping the task ends the stream, the collector then sees the end of the
  // channel and finishes, and only then is the loop stopped. Joining the threads last keeps them
  // from touching members that are being destroyed.
  ~Harness() {
    stream_.task.reset();
    wait_until_ended(5s);
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  // Short waits between attempts, while pings and the idle limit are at 10 s so that they stay out
  // of tests that are not about them. Tests of one timing start from these values and change only
  // that.
  static Timings fast() {
    Timings t;
    t.backoff_first = 20ms;
    t.backoff_max = 80ms;
    t.ping_period = 10s;
    t.idle = 10s;
    t.attempt_limit = 2s;
    return t;
  }

  CommandChannel& commands() { return *stream_.commands; }
  void release() { stream_.task.reset(); }
  EventChannel& events() { return *events_; }

  // Waits until `n` items have come; returns them all.
  std::vector<Seen> wait_for(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    // A timeout is not reported: fewer than `n` items come back, so callers check the size before
    // indexing. More than `n` may come back as well.
    cv_.wait_for(lock, timeout, [&] { return seen_.size() >= n; });
    return seen_;
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool wait_until_ended(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return ended_; });
  }
  std::vector<std::string> lines(std::size_t n) {
    std::vector<std::string> out;
    for (auto& s : wait_for(n)) out.push_back(s.line);
    return out;
  }

 private:
  asio::awaitable<void> collect() {
    while (auto item = co_await events_->receive()) {
      std::string line;
      if (item->kind == WsEvent::Kind::connected) line = "+";
      else if (item->kind == WsEvent::Kind::disconnected) line = "- " + item->reason;
      else line = std::string(records::live_event_name(*item->server)) + " " + records::ws_event_payload(*item->server);
      // Taken after the co_await and released before the next one: the coroutine may resume on the
      // other loop thread, and a mutex must be unlocked by the thread that locked it.
      std::lock_guard lock(mutex_);
      seen_.push_back({line, Clock::now()});
      cv_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  // Declared first and so destroyed last, after the channel and the stream that use its executor.
  asio::io_context io_;
  // Keeps run() from returning while the loop has nothing to do, as before the stream is started.
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  std::shared_ptr<EventChannel> events_;
  Stream stream_;
  // Guards seen_ and ended_, which the loop threads write and the test thread reads.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
  bool ended_ = false;
};

Target target_of(const WsStandIn& daemon, std::string token = "token") {
  return {daemon.host(), daemon.port(), std::move(token), daemon.pin()};
}

constexpr char market_up[] = R"({"type":"market","connected":true})";

// The harness runs on shortened times, so the real defaults are checked here on their own.
TEST(WsStream, TheDefaultsAreTheProtocolsValues) {
  Timings t;
  EXPECT_EQ(t.backoff_first, 1s);
  EXPECT_EQ(t.backoff_max, 15s);
  EXPECT_EQ(t.ping_period, 15s);
  EXPECT_EQ(t.idle, 45s);
  EXPECT_EQ(event_channel_capacity, 256u);
  EXPECT_EQ(command_channel_capacity, 32u);
}

TEST(WsStream, UpgradesWithTheTokenAndRelaysEventsInOrderSkippingWhatIsNoEvent) {
  WsStandIn daemon;
  // Six actions give only three items: the unknown type, the broken JSON and the binary frame are
  // skipped without ending the connection. With "+" before them and the reconnect's "+" after,
  // that makes the five lines awaited below.
  daemon.on_open({WsAction::text(market_up), WsAction::text(R"({"type":"nope"})"), WsAction::text("{]"),
                  WsAction::binary("\x01\x02"), WsAction::text(R"({"type":"market","connected":false})"),
                  WsAction::close()});
  Harness h(target_of(daemon));
  auto lines = h.lines(5);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "+");
  EXPECT_EQ(lines[1], std::string("live://market ") + market_up);
  EXPECT_EQ(lines[2], R"(live://market {"type":"market","connected":false})");
  EXPECT_EQ(lines[3], "- сервер закрыл соединение");
  EXPECT_EQ(lines[4], "+");  // the first wait after a good connection is the short one
  auto up = daemon.upgrades().at(0);
  EXPECT_EQ(up.target, "/v1/ws");
  EXPECT_EQ(up.authorization, "Bearer token");
}

TEST(WsStream, ADaemonThatIsDownIsRetriedWithGrowingWaits) {
  const std::uint16_t port = test::refused_port();
  // The pin only has to be well formed; with the port refused, no certificate is ever compared
  // with it.
  Harness h({"127.0.0.1", port, "token", std::string(64, 'a')});
  auto seen = h.wait_for(6, 10s);
  ASSERT_GE(seen.size(), 6u);
  // The wait doubles from 20 ms and stops growing at backoff_max, 80 ms.
  const std::chrono::milliseconds expected[] = {20ms, 40ms, 80ms, 80ms, 80ms};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(seen[i].line.rfind("- connect: ", 0), 0u) << seen[i].line;
    // Only the lower bound is checked, as a busy machine may take longer. The 2 ms allow for the
    // first item having been recorded late.
    EXPECT_GE(seen[i + 1].at - seen[i].at, expected[i] - 2ms) << i;
  }
}

TEST(WsStream, RefusalsBeforeTheUpgradeAreRetried) {
  struct Case {
    const char* name;
    test::TestCert served;
    std::string token;
    std::string reason_holds;
    bool upgrade_sent;
  };
  const Case cases[] = {
      {"wrong pin", test::TestCert::key_b, "token", "TLS handshake: ", false},
      {"wrong token", test::TestCert::key_a, "other", "WebSocket upgrade: ", true},
  };
  for (const auto& c : cases) {
    WsStandIn daemon({.cert = c.served, .token = "token"});
    Target target = target_of(daemon, c.token);
    // Both cases pin key_a. The daemon serving key_b fails in the handshake; the one serving key_a
    // passes it and then refuses the token.
    target.spki_sha256 = test::test_cert(test::TestCert::key_a).spki_sha256;
    Harness h(target);
    // Two lines with the same reason show that the refusal was followed by another attempt.
    auto lines = h.lines(2);
    ASSERT_GE(lines.size(), 2u) << c.name;
    for (const auto& l : lines) EXPECT_NE(l.find(c.reason_holds), std::string::npos) << c.name << ": " << l;
    // The token travels in the upgrade request, so with a wrong pin it must not have been sent at
    // all.
    EXPECT_EQ(daemon.upgrades().empty(), !c.upgrade_sent) << c.name;
    for (const auto& l : lines) EXPECT_EQ(l.find("other"), std::string::npos) << "the token leaked: " << l;
  }
}

TEST(WsStream, ATokenWithAControlCharacterFailsBeforeAnyTraffic) {
  WsStandIn daemon;
  Harness h(target_of(daemon, "tok\nen"));
  auto lines = h.lines(2);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "- failed to parse header value: invalid HTTP header value");
  // The header value is rejected before connecting, yet the failure is reported and retried like
  // any other: two lines came, but no TCP connection.
  EXPECT_EQ(daemon.tcp_connections(), 0u);
}

TEST(WsStream, AStalledHandshakeEndsAtTheAttemptLimit) {
  WsStandIn daemon({.stall_handshake = true});
  Timings t = Harness::fast();
  // Far below the 2 s of fast(), so the limit, and its value in the message, comes from this
  // setting.
  t.attempt_limit = 100ms;
  Harness h(target_of(daemon), t);
  auto lines = h.lines(1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "- connection attempt timed out after 100 ms");
}

TEST(WsStream, ASilentDaemonIsGivenUpAndOneThatAnswersPingsIsKept) {
  Timings t = Harness::fast();
  t.ping_period = 60ms;
  t.idle = 300ms;
  {
    WsStandIn daemon({.silent = true});
    Harness h(target_of(daemon), t);
    auto seen = h.wait_for(2);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].line, "- сервер не отвечает");
    // The gap between "+" and the disconnect must be about the whole idle time: at least 295 ms of
    // the 300.
    EXPECT_GE(seen[1].at - seen[0].at, t.idle - 5ms);
  }
  {
    WsStandIn daemon;
    Harness h(target_of(daemon), t);
    // Fifteen pings at 60 ms take about 900 ms, three times the idle limit, so the connection
    // lasts that long only if the pongs count.
    ASSERT_TRUE(daemon.wait_for_frames(15, 5s));  // pings over several idle periods
    EXPECT_EQ(h.lines(1), std::vector<std::string>{"+"});
    const auto frames = daemon.received();
    for (const auto& f : frames) {
      EXPECT_EQ(f.kind, WsReceived::Kind::ping);
      EXPECT_EQ(f.data, "");
    }
    // Still the first upgrade: the stream never reconnected in between.
    EXPECT_EQ(daemon.upgraded(), 1u);
  }
}

TEST(WsStream, FramesFromTheDaemonKeepTheConnectionAlive) {
  Timings t = Harness::fast();
  t.ping_period = 10s;  // no pings: only the daemon's own frames count
  t.idle = 400ms;
  WsStandIn daemon({.silent = true});
  Harness h(target_of(daemon), t);
  ASSERT_TRUE(daemon.wait_for_upgrades(1));
  h.wait_for(1);
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(60ms);
    // Binary, ping and junk text in turn, each sent twice. None of them becomes an item, so the
    // only line stays "+" until the daemon falls silent.
    daemon.send(i % 3 == 0 ? WsAction::binary("b") : i % 3 == 1 ? WsAction::ping() : WsAction::text("junk"));
  }
  EXPECT_EQ(h.lines(1), std::vector<std::string>{"+"});
  auto seen = h.wait_for(2);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].line, "- сервер не отвечает");
}

// A route that passes only the daemon's side: its frames keep coming, the pings get no pong.
// The stream is given up all the same, and the next one is opened.
TEST(WsStream, PingsLeftUnansweredEndTheConnectionThoughFramesKeepComing) {
  Timings t = Harness::fast();
  t.ping_period = 60ms;
  t.idle = 400ms;
  WsStandIn daemon({.silent = true});
  Harness h(target_of(daemon), t);
  ASSERT_TRUE(daemon.wait_for_upgrades(1));
  h.wait_for(1);
  bool given_up = false;
  for (auto until = Clock::now() + 10s; !given_up && Clock::now() < until;) {
    daemon.send(WsAction::text(market_up));
    // A frame every 40 ms, a tenth of the idle limit, so silence cannot be what ends the
    // connection.
    std::this_thread::sleep_for(40ms);
    // The market events are recorded too, so the disconnect has no fixed index and all lines are
    // searched.
    for (const auto& s : h.seen()) given_up = given_up || s.line == "- сервер не отвечает";
  }
  EXPECT_TRUE(given_up) << ::testing::PrintToString(h.lines(1));
  EXPECT_TRUE(daemon.wait_for_upgrades(2));
}

TEST(WsStream, TheSubscriptionIsResentFirstAfterAReconnect) {
  WsStandIn daemon;
  const records::WsClientCommand a{"AAA", records::Timeframe::M15, std::nullopt};
  const records::WsClientCommand b{"BBB", records::Timeframe::D, 2};
  Harness h(target_of(daemon));
  h.wait_for(1);
  ASSERT_EQ(h.commands().offer(a), CommandChannel::Offer::queued);
  // The first command must have reached the daemon before the drop; otherwise it could still be
  // waiting in the channel and the resend would not be tested.
  ASSERT_TRUE(daemon.wait_for_frames(1));
  daemon.send(WsAction::drop());
  ASSERT_TRUE(daemon.wait_for_upgrades(2));
  // Waits in the channel until the connection is up, and goes after the stored one.
  h.commands().offer(b);
  ASSERT_TRUE(daemon.wait_for_frames(3));
  auto frames = daemon.received();
  // The count is exact because pings, every 10 s here, do not come in between: `a` on the first
  // connection, `a` again on the second, then `b`.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, records::write_client_command(a));
  EXPECT_EQ(frames[1].data, records::write_client_command(a));
  EXPECT_EQ(frames[1].connection, 2u);
  EXPECT_EQ(frames[2].data, records::write_client_command(b));
  auto lines = h.lines(3);
  // Only the mark of a disconnect is checked, not the wording of its reason.
  EXPECT_EQ(lines[1].substr(0, 2), "- ");
}

TEST(WsStream, AFullCommandChannelKeepsTheNewestSubscription) {
  const std::uint16_t port = test::refused_port();
  Harness h({"127.0.0.1", port, "token", std::string(64, 'a')});
  // Forty offers to a channel of 32 with no connection to drain it: each is still queued, so older
  // commands must give way.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(h.commands().offer({"S" + std::to_string(i), records::Timeframe::M1, std::nullopt}),
              CommandChannel::Offer::queued);
  }
  records::WsClientCommand newest;
  std::size_t waiting = 0;
  // Each receive overwrites `newest`, so after draining it holds the command that was last in the
  // queue.
  while (h.commands().channel().try_receive([&](boost::system::error_code, records::WsClientCommand c) { newest = c; })) {
    ++waiting;
  }
  // The stream's own command reader may or may not have taken one already (it holds it while
  // no connection is up), depending on whether it started before the offers: either way the
  // channel stays full and the newest subscription is the one kept last.
  EXPECT_GE(waiting, command_channel_capacity - 1);
  EXPECT_LE(waiting, command_channel_capacity);
  EXPECT_EQ(newest.symbol, "S39");
}

TEST(WsStream, AfterReleaseNothingMoreArrivesAndCommandsAreRefused) {
  WsStandIn daemon;
  Harness h(target_of(daemon));
  h.wait_for(1);
  // The burst is far larger than the event channel's 256 places, and release follows after ten
  // items, so events are still under way when the stream ends.
  daemon.send(WsAction::burst(market_up, 2000));
  h.wait_for(10);
  h.release();
  ASSERT_TRUE(h.wait_until_ended(2s));
  const std::size_t at_end = h.seen().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h.seen().size(), at_end);
  // The command channel outlives the task, and its offer() tells a sender that the stream has
  // stopped.
  EXPECT_EQ(h.commands().offer({"X", records::Timeframe::M1, std::nullopt}), CommandChannel::Offer::stopped);
}

TEST(WsStream, ReleaseEndsAStreamStuckInAHandshakeAtOnce) {
  WsStandIn daemon({.stall_handshake = true});
  Timings t = Harness::fast();
  // With a limit of 60 s, an end within one second can only come from the release.
  t.attempt_limit = 60s;
  Harness h(target_of(daemon), t);
  ASSERT_TRUE(daemon.wait_for_tcp(1));
  const auto start = Clock::now();
  h.release();
  ASSERT_TRUE(h.wait_until_ended(5s));
  EXPECT_LT(Clock::now() - start, 1s);
  // A released stream reports no disconnect; the channel just ends.
  EXPECT_TRUE(h.seen().empty());
}

TEST(WsStream, WithTheReceiverGoneTheFirstEventEndsTheConnection) {
  WsStandIn daemon;
  Harness h(target_of(daemon));
  h.wait_for(1);
  // The harness can no longer record anything from here on, so the proof of the reconnect comes
  // from the daemon's second upgrade.
  h.events().close_receiver();
  daemon.send(WsAction::text(market_up));
  // The stream drops the connection and comes back: statuses vanish, the task goes on.
  ASSERT_TRUE(daemon.wait_for_upgrades(2));
}

}  // namespace
}  // namespace zorvan::client::ws
