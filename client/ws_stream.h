#pragma once
// The daemon's event stream: one long-lived task per `connect` that keeps a WebSocket to
// wss://host:port/v1/ws open over the pinned TLS, pings it, gives up on a silent daemon (and on
// one whose pings go unanswered as long), reconnects with a growing delay, re-sends the chart
// subscription after every reconnect and hands events and connection changes to its owner
// through a bounded channel. The owner sends chart subscriptions the other way through a second
// bounded channel.
//
//   auto events = std::make_shared<ws::EventChannel>(executor);           // 256 items
//   ws::Stream stream = ws::connect(executor, {host, port, token, pin}, events);
//   stream.commands->offer({"BTCUSDT", Timeframe::M15, std::nullopt});
//   while (auto item = co_await events->receive()) ...                   // until released
//   stream.task.reset();                                                  // ends the stream
//
// The task never ends by itself: not on a failure, not when either channel closes. Releasing its
// handle aborts it wherever it waits (within one pass of its strand), drops the connection
// without a closing handshake and puts nothing more into the event channel.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "records/daemon/ws_messages.h"

namespace zorvan::client::ws {

// The stream's timing. The defaults are the daemon protocol's; tests shrink them.
struct Timings {
  std::chrono::milliseconds backoff_first{1'000};
  std::chrono::milliseconds backoff_max{15'000};
  std::chrono::milliseconds ping_period{15'000};
  std::chrono::milliseconds idle{45'000};
  // Resolution, TCP, TLS and the upgrade together: a stalled handshake must not hold the stream
  // without a status.
  std::chrono::milliseconds attempt_limit{20'000};
};

struct Target {
  std::string host;  // as stored in the server record
  std::uint16_t port = 0;
  std::string token;
  std::string spki_sha256;
};

// One item of the event channel. A server event travels as a pointer, so that a slot of the
// channel is never larger than one text.
struct WsEvent {
  enum class Kind { connected, disconnected, server };
  Kind kind = Kind::connected;
  std::string reason;  // disconnected only
  std::unique_ptr<records::WsServerEvent> server;
  // Left by a departing sender to wake its receiver; never handed out.
  bool end_marker = false;

  static WsEvent connected() { return {}; }
  static WsEvent disconnected(std::string reason) { return {Kind::disconnected, std::move(reason), nullptr, false}; }
  static WsEvent from_server(records::WsServerEvent e) {
    return {Kind::server, {}, std::make_unique<records::WsServerEvent>(std::move(e)), false};
  }
};

inline constexpr std::size_t event_channel_capacity = 256;
inline constexpr std::size_t command_channel_capacity = 32;

// Stream task → owner. Senders wait for room; the receiver sees the end once the stream task is
// gone and every item it produced has been taken.
class EventChannel {
 public:
  explicit EventChannel(const boost::asio::any_io_executor& executor,
                        std::size_t capacity = event_channel_capacity);

  // Owner: the next item, or none once the sender is gone and nothing is left.
  boost::asio::awaitable<std::optional<WsEvent>> receive();
  // Owner: appends every item already waiting, up to `max`, to `out`; waits only when none is.
  // False (and nothing appended) once the sender is gone and nothing is left.
  boost::asio::awaitable<bool> receive_batch(std::vector<WsEvent>& out, std::size_t max);
  // Owner: no more items will be taken; waiting and later sends fail.
  void close_receiver();

  // Stream task: waits for room. False when the receiver is gone; the caller's cancellation
  // aborts the wait (and throws) without delivering.
  boost::asio::awaitable<bool> send(WsEvent event);
  // Stream task: delivers at once if there is room, else leaves `event` untouched.
  bool try_send(WsEvent& event);
  // Stream task: it will send nothing more.
  void close_sender();
  bool receiver_gone() const { return receiver_gone_.load(); }

 private:
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, WsEvent)>;
  // Owner only: takes what is waiting; false once nothing is, or the end marker was met.
  bool drain(std::vector<WsEvent>& out, std::size_t max);

  Channel channel_;
  bool end_taken_ = false;  // owner only
  std::atomic<bool> sender_gone_{false};
  std::atomic<bool> receiver_gone_{false};
};

// Owner → stream task: chart subscriptions. Only the newest subscription matters, so a full
// channel (the stream cannot connect while the user keeps changing charts) drops its oldest
// command instead of making the owner wait.
class CommandChannel {
 public:
  explicit CommandChannel(const boost::asio::any_io_executor& executor,
                          std::size_t capacity = command_channel_capacity);
  enum class Offer { queued, stopped };
  // Never waits. `stopped` once the stream task no longer receives; the command is dropped.
  Offer offer(records::WsClientCommand command);

  using Channel =
      boost::asio::experimental::concurrent_channel<void(boost::system::error_code, records::WsClientCommand)>;
  Channel& channel() { return channel_; }
  void close() { channel_.close(); }

 private:
  Channel channel_;
  std::mutex offer_mutex_;
};

// The task's handle. Releasing it (or abort()) ends the stream.
class StreamTask {
 public:
  struct Link;
  explicit StreamTask(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  ~StreamTask() { abort(); }
  StreamTask(const StreamTask&) = delete;
  StreamTask& operator=(const StreamTask&) = delete;
  void abort();

 private:
  std::shared_ptr<Link> link_;
};

struct Stream {
  std::shared_ptr<CommandChannel> commands;
  std::unique_ptr<StreamTask> task;
};

// How the task is started: the application's runtime, or by default a strand of `executor`.
using Spawner = std::function<void(boost::asio::awaitable<void>)>;

// Starts the stream task and returns at once; no network work happens here and it cannot fail.
Stream connect(const boost::asio::any_io_executor& executor, Target target, std::shared_ptr<EventChannel> events,
               Timings timings = {}, Spawner spawn = {});

// The value of the header "Authorization" for `token`, or the header check's failure text
// (which never quotes the token).
std::optional<std::string> authorization_problem(std::string_view token);

}  // namespace zorvan::client::ws
