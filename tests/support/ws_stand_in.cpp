/*
 * Plays a WebSocket server on a loopback TLS port, records what clients do and sends them scripted
 * or test-driven messages. Each accepted socket gets a session on its own strand, which goes
 * through TLS, the HTTP upgrade and then a read loop and a write loop side by side. The test's
 * threads and the two network threads meet in the state under one mutex; a condition variable
 * signals new log entries and counts. To send, a test queues an action and wakes the write loop,
 * which alone takes actions from the queue.
 */
#include "tests/support/ws_stand_in.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/support/ws_server_steps.h"

namespace zorvan::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
// Completions come back as a tuple with the error code in it, so an ended wait or accept is a
// value and not an exception.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
using ws_server_steps::Ws;
}  // namespace

// The mutex guards the script, the log, the upgrades, the latest session and both counters. A
// session's stream, timer and done flag are instead used on its strand and need no lock.
struct WsStandIn::Impl {
  struct Session {
    explicit Session(asio::strand<asio::io_context::executor_type> s) : strand(s), wake(s) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::steady_timer wake;
    std::deque<WsAction> actions;  // guarded by Impl::mutex
    std::unique_ptr<Ws> ws;
    std::size_t number = 0;
    bool done = false;
  };

  WsStandInOptions options;
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<WsAction> script;
  std::vector<WsReceived> log;
  std::vector<WsUpgrade> upgrades;
  // The session that send() writes to: the newest one whose upgrade was approved. It stays here
  // after its connection ends.
  std::shared_ptr<Session> latest;
  std::size_t tcp_count = 0;
  std::size_t upgraded = 0;

  explicit Impl(WsStandInOptions o) : options(std::move(o)) {
    const CertMaterial& cert = test_cert(options.cert);
    tls.use_certificate_chain(asio::buffer(cert.cert_pem));
    tls.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    // Port 0 let the system choose, so the real number is known only after binding. The socket
    // already listens when the constructor returns, so a client may connect at once.
    port = acceptor.local_endpoint().port();
    // Spawned before the threads start, because run() returns immediately when there is no work.
    asio::co_spawn(io, accept_loop(), asio::detached);
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
  }

  // stop() makes run() return even with connections open, and the threads are joined before the
  // members they use are destroyed.
  ~Impl() {
    io.stop();
    for (auto& t : threads) t.join();
  }

  void record(WsReceived::Kind kind, std::string data, std::size_t number) {
    std::lock_guard lock(mutex);
    log.push_back({kind, std::move(data), number, Clock::now()});
    changed.notify_all();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      {
        std::lock_guard lock(mutex);
        // Counted before TLS begins, so connections that later fail the handshake or are refused
        // are included.
        ++tcp_count;
        changed.notify_all();
      }
      auto session = std::make_shared<Session>(asio::make_strand(io));
      asio::co_spawn(session->strand, serve(session, std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::shared_ptr<Session> s, tcp::socket socket) {
    if (options.stall_handshake) {
      // The socket is a parameter of this coroutine and stays open while it waits: the client sees
      // a TCP connection on which TLS is never answered.
      asio::steady_timer forever(s->strand, std::chrono::hours(1));
      co_await forever.async_wait(tuple_awaitable);
      co_return;
    }
    s->ws = std::make_unique<Ws>(std::move(socket), tls);
    auto& ws = *s->ws;
    if (co_await tls_server_steps::handshake(ws.next_layer())) co_return;
    beast::flat_buffer buffer;
    tls_server_steps::Request req;
    if (co_await tls_server_steps::read_request(ws.next_layer(), buffer, req)) co_return;
    WsUpgrade up{std::string(req.target()), std::string(req[http::field::authorization]), false};
    const bool authorised = up.authorization == "Bearer " + options.token;
    // The target must match exactly, so "/v1/ws?x=1" is refused. The request is recorded before
    // the decision takes effect, which lets tests see refused ones too.
    up.accepted = authorised && websocket::is_upgrade(req) && req.target() == "/v1/ws";
    {
      std::lock_guard lock(mutex);
      upgrades.push_back(up);
      changed.notify_all();
    }
    if (!up.accepted) {
      // A wrong token gives 401 whatever the path; with the right token, a wrong path or a request
      // that is no upgrade gives 404.
      tls_server_steps::Response res{authorised ? http::status::not_found : http::status::unauthorized, 11};
      res.body() = R"({"code":"unauthorized","message":"bad token"})";
      res.prepare_payload();
      co_await tls_server_steps::write_response(ws.next_layer(), res);
      beast::error_code ignored;
      beast::get_lowest_layer(ws).socket().close(ignored);
      co_return;
    }
    // The session takes sends before the 101 goes out: a client may see itself connected and
    // its test send at once, before this side has returned from the accept.
    {
      std::lock_guard lock(mutex);
      s->number = upgraded + 1;
      // Copied, not moved, so that later connections start with the same script.
      for (const auto& a : script) s->actions.push_back(a);
      latest = s;
    }
    if (co_await ws_server_steps::accept(ws, req)) co_return;
    {
      std::lock_guard lock(mutex);
      ++upgraded;
      changed.notify_all();
    }
    const std::size_t number = s->number;
    // Beast calls this from within a read, which is also where it answers pings. With the silent
    // option no read loop runs, so incoming pings stay unanswered and unrecorded.
    ws.control_callback([this, number](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::ping) record(WsReceived::Kind::ping, std::string(payload), number);
      if (kind == websocket::frame_type::close) record(WsReceived::Kind::close, {}, number);
    });
    if (!options.silent) asio::co_spawn(s->strand, read_loop(s), asio::detached);
    co_await write_loop(s);
  }

  asio::awaitable<void> read_loop(std::shared_ptr<Session> s) {
    for (;;) {
      // A fresh buffer for each message, because a read appends to what the buffer already holds.
      beast::flat_buffer buffer;
      if (co_await ws_server_steps::read(*s->ws, buffer)) {
        s->done = true;
        // Wakes a write loop that is waiting on an empty queue, so that it sees done and ends.
        s->wake.cancel();
        co_return;
      }
      record(s->ws->got_text() ? WsReceived::Kind::text : WsReceived::Kind::binary,
             beast::buffers_to_string(buffer.data()), s->number);
    }
  }

  asio::awaitable<void> write_loop(std::shared_ptr<Session> s) {
    auto& ws = *s->ws;
    for (;;) {
      // The action is moved out so that the lock is released before the first co_await; holding it
      // there would block the test's threads during network work.
      std::optional<WsAction> next;
      {
        std::lock_guard lock(mutex);
        if (!s->actions.empty()) {
          next = std::move(s->actions.front());
          s->actions.pop_front();
        }
      }
      if (!next) {
        if (s->done) co_return;
        s->wake.expires_after(std::chrono::seconds(30));
        // send() queues first and then posts the cancel to this strand, so the cancel cannot run
        // between the queue check and this wait. If it comes during a write it does nothing, and
        // the next pass finds the action. The 30 seconds only limit one wait.
        co_await s->wake.async_wait(tuple_awaitable);
        continue;
      }
      beast::error_code ec;
      switch (next->kind) {
        case WsAction::Kind::text:
          ws.text(true);
          ec = co_await ws_server_steps::write(ws, asio::buffer(next->data));
          break;
        case WsAction::Kind::binary:
          ws.binary(true);
          ec = co_await ws_server_steps::write(ws, asio::buffer(next->data));
          break;
        case WsAction::Kind::burst:
          ws.text(true);
          // Sends the same message count times and stops at the first error; a count of 0 sends
          // nothing.
          for (std::size_t i = 0; i < next->count && !ec; ++i) {
            ec = co_await ws_server_steps::write(ws, asio::buffer(next->data));
          }
          break;
        case WsAction::Kind::ping:
          ec = co_await ws_server_steps::ping(ws);
          break;
        case WsAction::Kind::close:
          ec = co_await ws_server_steps::close(ws, websocket::close_code::normal);
          co_return;
        case WsAction::Kind::drop: {
          beast::error_code ignored;
          // Closes the TCP socket directly, with neither a WebSocket close frame nor a TLS
          // shutdown, so the client sees a broken connection.
          beast::get_lowest_layer(ws).socket().close(ignored);
          co_return;
        }
      }
      if (ec) co_return;
    }
  }

  template <class Pred>
  bool wait(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock lock(mutex);
    // The condition is checked under the lock before waiting, so one that already holds returns
    // true at once. The result is false only if it still fails at the timeout.
    return changed.wait_for(lock, timeout, pred);
  }
};

WsStandIn::WsStandIn() : WsStandIn(WsStandInOptions{}) {}
WsStandIn::WsStandIn(WsStandInOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
WsStandIn::~WsStandIn() = default;

std::uint16_t WsStandIn::port() const { return impl_->port; }
std::string WsStandIn::pin() const { return test_cert(impl_->options.cert).spki_sha256; }

// Applies to connections upgraded from now on; sessions already open keep their own copy.
void WsStandIn::on_open(std::vector<WsAction> script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

void WsStandIn::send(WsAction action) {
  std::shared_ptr<Impl::Session> s;
  {
    std::lock_guard lock(impl_->mutex);
    s = impl_->latest;
    // Before the first approved upgrade there is nobody to send to, and the action is dropped.
    if (!s) return;
    s->actions.push_back(std::move(action));
  }
  // The timer is not thread-safe, so it is cancelled on the session's strand. The captured pointer
  // keeps the session alive until then.
  asio::post(s->strand, [s] { s->wake.cancel(); });
}

// Returns a copy, since the network threads may append to the log as soon as the lock is released.
std::vector<WsReceived> WsStandIn::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}
std::vector<WsUpgrade> WsStandIn::upgrades() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgrades;
}
std::size_t WsStandIn::tcp_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tcp_count;
}
std::size_t WsStandIn::upgraded() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgraded;
}

// Counts the whole log since the start, pings and closes included: after two entries, wait for the
// next one with n = 3.
bool WsStandIn::wait_for_frames(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->log.size() >= n; });
}
// Counts completed upgrades only, while upgrades() lists refused requests as well.
bool WsStandIn::wait_for_upgrades(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->upgraded >= n; });
}
bool WsStandIn::wait_for_tcp(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait(timeout, [&] { return impl_->tcp_count >= n; });
}

}  // namespace zorvan::test
