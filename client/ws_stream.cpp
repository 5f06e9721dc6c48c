#include "client/ws_stream.h"

#include <algorithm>
#include <array>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "base/logging.h"
#include "client/http_exchange.h"
#include "client/pinned_tls.h"
#include "client/spki_pin_verifier.h"
#include "client/tls_steps.h"
#include "client/url.h"
#include "client/ws_steps.h"

namespace zorvan::client::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace log = base::log;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view log_target = "zorvan_client::ws";

// Awaits that report errors as values do not throw on cancellation: the task asks itself.
asio::awaitable<void> throw_if_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) {
    throw boost::system::system_error(asio::error::operation_aborted);
  }
}

}  // namespace

// ---- the channels

EventChannel::EventChannel(const asio::any_io_executor& executor, std::size_t capacity)
    : channel_(executor, capacity) {}

asio::awaitable<std::optional<WsEvent>> EventChannel::receive() {
  if (end_taken_) co_return std::nullopt;
  WsEvent item;
  if (channel_.try_receive([&](error_code, WsEvent e) { item = std::move(e); })) {
    if (item.end_marker) {
      end_taken_ = true;
      co_return std::nullopt;
    }
    co_return item;
  }
  // Nothing buffered: the sender leaves an end marker when it goes, if there is room, and
  // there always is when the channel is empty.
  if (sender_gone_.load()) co_return std::nullopt;
  auto [ec, e] = co_await channel_.async_receive(tuple_awaitable);
  if (ec || e.end_marker) {
    end_taken_ = true;
    co_return std::nullopt;
  }
  co_return std::move(e);
}

bool EventChannel::drain(std::vector<WsEvent>& out, std::size_t max) {
  const std::size_t before = out.size();
  while (!end_taken_ && out.size() - before < max) {
    bool marker = false;
    if (!channel_.try_receive([&](error_code, WsEvent e) {
          if (e.end_marker) marker = true;
          else out.push_back(std::move(e));
        })) {
      break;
    }
    if (marker) end_taken_ = true;
  }
  return out.size() > before;
}

asio::awaitable<bool> EventChannel::receive_batch(std::vector<WsEvent>& out, std::size_t max) {
  if (max == 0) co_return !end_taken_;
  // What is already waiting goes in one batch; a suspension happens only on an empty channel,
  // and what came meanwhile joins the one item it woke for.
  if (drain(out, max)) co_return true;
  if (end_taken_ || sender_gone_.load()) co_return false;
  auto [ec, e] = co_await channel_.async_receive(tuple_awaitable);
  if (ec || e.end_marker) {
    end_taken_ = true;
    co_return false;
  }
  out.push_back(std::move(e));
  drain(out, max - 1);
  co_return true;
}

void EventChannel::close_receiver() {
  receiver_gone_.store(true);
  channel_.close();
  // Wakes a sender waiting for room; it then finds the receiver gone.
  channel_.cancel();
}

asio::awaitable<bool> EventChannel::send(WsEvent event) {
  if (receiver_gone_.load()) co_return false;
  // Room at once: no suspension. A refused try leaves the event untouched.
  if (channel_.try_send(error_code{}, std::move(event))) co_return true;
  auto [ec] = co_await channel_.async_send(error_code{}, std::move(event), tuple_awaitable);
  if (!ec) co_return true;
  if (receiver_gone_.load()) co_return false;
  co_await throw_if_cancelled();
  co_return false;
}

bool EventChannel::try_send(WsEvent& event) {
  return !receiver_gone_.load() && channel_.try_send(error_code{}, std::move(event));
}

void EventChannel::close_sender() {
  sender_gone_.store(true);
  // Wakes a receiver waiting on an empty channel.
  WsEvent end;
  end.end_marker = true;
  channel_.try_send(error_code{}, std::move(end));
}

CommandChannel::CommandChannel(const asio::any_io_executor& executor, std::size_t capacity)
    : channel_(executor, capacity) {}

CommandChannel::Offer CommandChannel::offer(records::WsClientCommand command) {
  std::lock_guard lock(offer_mutex_);
  for (int tries = 0; tries < 4; ++tries) {
    if (!channel_.is_open()) return Offer::stopped;
    if (channel_.try_send(error_code{}, command)) return Offer::queued;
    // Full: the oldest waiting subscription is superseded by this one anyway.
    channel_.try_receive([](error_code, records::WsClientCommand) {});
  }
  return channel_.is_open() ? Offer::queued : Offer::stopped;
}

// ---- the task's handle

struct StreamTask::Link {
  std::mutex mutex;
  bool aborted = false;
  bool running = false;
  std::optional<asio::any_io_executor> executor;
  asio::cancellation_signal signal;
  std::atomic<bool> stop{false};
};

void StreamTask::abort() {
  if (!link_) return;
  auto link = std::move(link_);
  link->stop.store(true);
  std::lock_guard lock(link->mutex);
  link->aborted = true;
  if (link->running && link->executor) {
    asio::post(*link->executor, [link] {
      std::lock_guard inner(link->mutex);
      if (link->running) link->signal.emit(asio::cancellation_type::all);
    });
  }
}

std::optional<std::string> authorization_problem(std::string_view token) {
  for (unsigned char c : token) {
    if ((c < 32 && c != '\t') || c == 127) return std::string("failed to parse header value: invalid HTTP header value");
  }
  return std::nullopt;
}

namespace {

using ws_steps::Ws;

// The socket and the configuration whose verifier it relies on; the socket goes first.
struct Wire {
  Wire(const asio::any_io_executor& ex, std::shared_ptr<const PinnedTls> t) : tls(std::move(t)), ws(ex, tls->context) {}
  std::shared_ptr<const PinnedTls> tls;
  Ws ws;
};

struct TaskState {
  Target target;
  Timings timings;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<CommandChannel> commands;
  std::shared_ptr<StreamTask::Link> link;
  // The last command taken from the command channel: re-sent after every reconnect.
  std::optional<records::WsClientCommand> stored;
  // A command taken from the channel and not yet handled by a connection.
  std::optional<records::WsClientCommand> pending;
  bool commands_closed = false;
  bool ended = false;
  std::optional<asio::steady_timer> pump_resume;
  asio::steady_timer* current_wake = nullptr;  // the running connection's, if any

  void wake_current() {
    if (current_wake) current_wake->cancel();
  }

  // A status or an event, unless the stream has been released meanwhile. False: the receiver
  // is gone.
  asio::awaitable<bool> deliver(WsEvent event) {
    if (link->stop.load()) throw boost::system::system_error(asio::error::operation_aborted);
    co_return co_await events->send(std::move(event));
  }
};

struct Connection {
  Connection(std::unique_ptr<Wire> s, const asio::any_io_executor& ex)
      : wire(std::move(s)), socket(&wire->ws), wake(ex) {}
  std::unique_ptr<Wire> wire;
  Ws* socket;
  asio::steady_timer wake;  // the keep-alive side waits on it; commands cancel it when ready
  Clock::time_point idle_deadline;
  // While a ping is unanswered: when the daemon is given up for it. Frames that still come do
  // not make up for a missing pong: a route that passes only the daemon's side would otherwise
  // keep a connection whose subscriptions go nowhere up for good.
  Clock::time_point pong_deadline = Clock::time_point::max();
  // The reading side waits for room in the event channel: the daemon is not the one silent.
  bool held = false;
  bool closed_by_server = false;

  void end() {
    error_code ignored;
    beast::get_lowest_layer(*socket).socket().close(ignored);
    wake.cancel();
  }
};

bool is_end_of_stream(const error_code& ec) {
  return ec == websocket::error::closed || ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
         ec == beast::http::error::end_of_stream;
}

// The reading side: every frame is read into the one buffer of the connection, read as an
// event where it lies and put into the event channel. A full channel holds the reading, so the
// daemon is read no faster than the owner takes events. Ends with the connection's end reason.
asio::awaitable<std::string> read_frames(std::shared_ptr<TaskState> st, std::shared_ptr<Connection> c) {
  beast::flat_buffer buffer;
  const auto idle = st->timings.idle;
  for (;;) {
    buffer.clear();
    const error_code ec = co_await ws_steps::read(*c->socket, buffer);
    if (ec) {
      co_await throw_if_cancelled();
      if (c->closed_by_server || is_end_of_stream(ec)) co_return "сервер закрыл соединение";
      co_return ec.message();
    }
    c->idle_deadline = Clock::now() + idle;
    if (!c->socket->got_text()) continue;
    const auto data = buffer.cdata();
    auto event = records::read_server_event(std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (!event) {
      log::debug(log_target, "ws: unknown frame", {{"error", event.error()}});
      continue;
    }
    if (st->link->stop.load()) throw boost::system::system_error(asio::error::operation_aborted);
    WsEvent item = WsEvent::from_server(std::move(*event));
    if (st->events->try_send(item)) continue;
    c->held = true;
    const bool delivered = co_await st->deliver(std::move(item));
    c->held = false;
    c->idle_deadline = Clock::now() + idle;
    // A pong may be waiting behind the frames not read meanwhile.
    if (c->pong_deadline != Clock::time_point::max()) c->pong_deadline = c->idle_deadline;
    if (!delivered) co_return "получатель событий закрыт";
  }
}

// The command side, one command at a time, for the whole life of the task: a command taken
// while no connection is up waits here for the next one, behind the stored subscription.
// (Cancelling a wait on the channel would leave it refusing every later send, so the wait ends
// only when the channel closes with the task.)
asio::awaitable<void> take_commands(std::shared_ptr<TaskState> st) {
  for (;;) {
    auto [ec, command] = co_await st->commands->channel().async_receive(tuple_awaitable);
    if (st->ended) co_return;
    if (ec) {
      st->commands_closed = true;
      st->wake_current();
      co_return;
    }
    st->pending = std::move(command);
    st->wake_current();
    st->pump_resume->expires_at(Clock::time_point::max());
    co_await st->pump_resume->async_wait(tuple_awaitable);
    if (st->ended) co_return;
  }
}

// The keep-alive side: pings on their period, the idle rule (for frames, and for the pong of a
// ping) and the chart subscriptions. Its timer is set only when the next ping or a limit moves,
// never per frame. Ends with the connection's end reason.
asio::awaitable<std::string> keep_alive(std::shared_ptr<TaskState> st, std::shared_ptr<Connection> c) {
  const auto& t = st->timings;
  // The first tick of the ping timer is due at once and taken by the upgrade itself.
  auto next_ping = Clock::now() + t.ping_period;
  for (;;) {
    const auto now = Clock::now();
    if (!c->held && (now >= c->idle_deadline || now >= c->pong_deadline)) co_return "сервер не отвечает";
    if (now >= next_ping) {
      // Ticks missed while the side was held up come one after another.
      next_ping += t.ping_period;
      if (c->pong_deadline == Clock::time_point::max()) c->pong_deadline = now + t.idle;
      const error_code ec = co_await ws_steps::ping(*c->socket);
      co_await throw_if_cancelled();
      if (ec) co_return "не удалось отправить пинг";
      continue;
    }
    if (st->commands_closed && !st->pending) co_return "клиент остановлен";
    if (st->pending) {
      st->stored = std::move(*st->pending);
      st->pending.reset();
      st->pump_resume->cancel();
      std::string text = records::write_client_command(*st->stored);
      c->socket->text(true);
      const error_code ec = co_await ws_steps::write(*c->socket, asio::buffer(text));
      co_await throw_if_cancelled();
      if (ec) co_return "не удалось отправить команду";
      continue;
    }
    // A frame moves the idle limit later; waking at the old one only finds it moved.
    c->wake.expires_at(c->held ? next_ping : std::min({c->idle_deadline, c->pong_deadline, next_ping}));
    co_await c->wake.async_wait(tuple_awaitable);
    co_await throw_if_cancelled();
  }
}

// Runs one side of a connection; whichever side ends first closes the socket, which also ends
// a read that does not heed cancellation.
asio::awaitable<std::string> closing(std::shared_ptr<Connection> c, asio::awaitable<std::string> side) {
  struct Close {
    Connection& c;
    ~Close() { c.end(); }
  } close{*c};
  co_return co_await std::move(side);
}

// One established connection, until it ends; the reason is the result. Its two sides run on
// the stream's strand; when one ends, the socket closes and the other is cancelled and awaited,
// so nothing of the connection outlives this call.
asio::awaitable<std::string> run_connection(std::shared_ptr<TaskState> st, std::unique_ptr<Wire> socket) {
  auto ex = co_await asio::this_coro::executor;
  auto c = std::make_shared<Connection>(std::move(socket), ex);
  struct Ender {
    Connection& c;
    TaskState& st;
    ~Ender() {
      st.current_wake = nullptr;
      c.end();
    }
  } ender{*c, *st};
  st->current_wake = &c->wake;

  // Pings and pongs are answered and reported by the WebSocket layer itself; they count as
  // traffic for the idle rule like any other frame.
  Connection* raw = c.get();
  const auto idle = st->timings.idle;
  c->socket->control_callback([raw, idle](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::close) {
      raw->closed_by_server = true;
      return;
    }
    raw->idle_deadline = Clock::now() + idle;
    if (kind == websocket::frame_type::pong) raw->pong_deadline = Clock::time_point::max();
  });

  if (st->stored) {
    std::string text = records::write_client_command(*st->stored);
    c->socket->text(true);
    const error_code ec = co_await ws_steps::write(*c->socket, asio::buffer(text));
    co_await throw_if_cancelled();
    if (ec) co_return "не удалось восстановить подписку";
  }
  c->idle_deadline = Clock::now() + idle;

  auto [order, e0, r0, e1, r1] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, closing(c, read_frames(st, c)), asio::deferred),
                                                       asio::co_spawn(ex, closing(c, keep_alive(st, c)), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  co_await throw_if_cancelled();
  std::exception_ptr& failure = order[0] == 0 ? e0 : e1;
  if (failure) std::rethrow_exception(failure);
  co_return std::move(order[0] == 0 ? r0 : r1);
}

std::string describe(const char* step, const error_code& ec) {
  return std::string(step) + ": " + ec.message();
}

using Attempt = std::variant<std::unique_ptr<Wire>, std::string>;

// Resolution, TCP, TLS and the upgrade. The caller bounds it in time.
asio::awaitable<Attempt> open_connection(std::shared_ptr<TaskState> st) {
  auto ex = co_await asio::this_coro::executor;
  const Target& target = st->target;
  if (auto problem = authorization_problem(target.token)) co_return *problem;
  std::string host_problem;
  auto host = parse_daemon_host(target.host, &host_problem);
  if (!host) co_return "invalid URL: " + host_problem;
  std::string tls_problem;
  auto tls = shared_tls(target.spki_sha256, tls_problem);
  if (!tls) co_return "TLS configuration: " + tls_problem;

  std::vector<tcp::endpoint> endpoints;
  if (host->is_ip_literal) {
    endpoints.emplace_back(asio::ip::make_address(host->connect_name), target.port);
  } else {
    auto resolver = std::make_shared<tcp::resolver>(ex);
    asio::steady_timer guard(ex, st->timings.attempt_limit);
    guard.async_wait([resolver](error_code ec) {
      if (!ec) resolver->cancel();
    });
    auto slot = (co_await asio::this_coro::cancellation_state).slot();
    slot.assign([resolver](asio::cancellation_type) { resolver->cancel(); });
    auto [ec, results] = co_await tls_steps::resolve(*resolver, host->connect_name, std::to_string(target.port));
    slot.clear();
    guard.cancel();
    co_await throw_if_cancelled();
    if (ec) co_return describe("resolve", ec);
    for (const auto& r : results) endpoints.push_back(r.endpoint());
  }

  auto wire = std::make_unique<Wire>(ex, std::move(tls));
  Ws& socket = wire->ws;
  auto& lowest = beast::get_lowest_layer(socket);
  // TCP, TLS and the upgrade share one limit: a daemon that stalls a handshake still gives a
  // status, and the stream tries again.
  lowest.expires_after(st->timings.attempt_limit);
  if (const error_code ec = co_await tls_steps::connect(socket.next_layer(), endpoints); ec) {
    co_await throw_if_cancelled();
    if (ec == beast::error::timeout) co_return "connection attempt timed out after " + std::to_string(st->timings.attempt_limit.count()) + " ms";
    co_return describe("connect", ec);
  }
  co_await throw_if_cancelled();
  if (!host->is_ip_literal) SSL_set_tlsext_host_name(socket.next_layer().native_handle(), host->connect_name.c_str());
  if (const error_code ec = co_await tls_steps::handshake(socket.next_layer()); ec) {
    co_await throw_if_cancelled();
    if (auto refusal = SpkiPinVerifier::refusal_of(socket.next_layer().native_handle())) {
      co_return "TLS handshake: " + refusal->text;
    }
    if (ec == beast::error::timeout) co_return "connection attempt timed out after " + std::to_string(st->timings.attempt_limit.count()) + " ms";
    co_return describe("TLS handshake", ec);
  }
  const std::string bearer = "Bearer " + target.token;
  socket.set_option(websocket::stream_base::decorator([&bearer](websocket::request_type& req) {
    req.set(beast::http::field::authorization, bearer);
    req.set(beast::http::field::user_agent, user_agent);
  }));
  const std::string authority = host->authority + ":" + std::to_string(target.port);
  const error_code ec = co_await ws_steps::handshake(socket, authority, "/v1/ws");
  // The decorator borrowed `bearer`, which goes now.
  socket.set_option(websocket::stream_base::decorator([](websocket::request_type&) {}));
  co_await throw_if_cancelled();
  if (ec) {
    if (ec == beast::error::timeout) co_return "connection attempt timed out after " + std::to_string(st->timings.attempt_limit.count()) + " ms";
    co_return describe("WebSocket upgrade", ec);
  }
  lowest.expires_never();
  co_return std::move(wire);
}

asio::awaitable<void> event_loop(std::shared_ptr<TaskState> st) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer wait(ex);
  auto backoff = st->timings.backoff_first;
  for (;;) {
    Attempt a = co_await open_connection(st);
    if (auto* socket = std::get_if<std::unique_ptr<Wire>>(&a)) {
      backoff = st->timings.backoff_first;
      co_await st->deliver(WsEvent::connected());
      std::string reason = co_await run_connection(st, std::move(*socket));
      co_await st->deliver(WsEvent::disconnected(std::move(reason)));
    } else {
      co_await st->deliver(WsEvent::disconnected(std::move(std::get<std::string>(a))));
    }
    wait.expires_after(backoff);
    co_await wait.async_wait(asio::use_awaitable);
    backoff = std::min(backoff * 2, st->timings.backoff_max);
  }
}

asio::awaitable<void> stream_task(std::shared_ptr<TaskState> st) {
  auto ex = co_await asio::this_coro::executor;
  auto link = st->link;
  {
    std::lock_guard lock(link->mutex);
    if (link->aborted) {
      st->events->close_sender();
      st->commands->close();
      co_return;
    }
    link->running = true;
    link->executor = ex;
  }
  st->pump_resume.emplace(ex);
  asio::co_spawn(ex, take_commands(st), asio::detached);
  struct Finish {
    TaskState& st;
    ~Finish() {
      st.ended = true;
      if (st.pump_resume) st.pump_resume->cancel();
      {
        std::lock_guard lock(st.link->mutex);
        st.link->running = false;
        st.link->executor.reset();
        st.link->signal.slot().clear();
      }
      st.commands->close();
      st.events->close_sender();
    }
  } finish{*st};
  // The owner's cancellation (the runtime closing) ends the stream like a release does.
  auto own = (co_await asio::this_coro::cancellation_state).slot();
  if (own.is_connected()) {
    own.assign([link](asio::cancellation_type type) {
      link->stop.store(true);
      link->signal.emit(type);
    });
  }
  try {
    co_await asio::co_spawn(ex, event_loop(st), asio::bind_cancellation_slot(link->signal.slot(), asio::use_awaitable));
  } catch (const boost::system::system_error&) {
    // Aborted: the only way a stream ends.
  }
  if (own.is_connected()) own.clear();
}

}  // namespace

Stream connect(const asio::any_io_executor& executor, Target target, std::shared_ptr<EventChannel> events,
               Timings timings, Spawner spawn) {
  auto st = std::make_shared<TaskState>();
  st->target = std::move(target);
  st->timings = timings;
  st->events = std::move(events);
  st->commands = std::make_shared<CommandChannel>(executor);
  st->link = std::make_shared<StreamTask::Link>();
  Stream stream{st->commands, std::make_unique<StreamTask>(st->link)};
  if (spawn) {
    spawn(stream_task(st));
  } else {
    asio::co_spawn(asio::make_strand(executor), stream_task(st), asio::detached);
  }
  return stream;
}

}  // namespace zorvan::client::ws
