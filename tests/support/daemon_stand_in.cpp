/*
 * Runs a scripted HTTPS server on background threads inside the test process. An accept coroutine
 * starts one session coroutine per connection. Each session completes the TLS handshake, then
 * repeatedly reads a request, logs it, picks a reply and writes it, until the connection ends.
 * Test threads script replies and read the log while sessions run, so routes, fallback and log
 * share one mutex, and the counters are atomic. Destruction stops the event loop and joins its
 * threads before the shared state goes away.
 */
#include "tests/support/daemon_stand_in.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/tls_server_steps.h"

namespace zorvan::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The casts matter: std::tolower is undefined for negative values, which a plain char above 127
// can be.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Errors come back as the first element of a tuple and are not thrown, so a coroutine can end
// quietly when its socket fails.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

}  // namespace

std::string LoggedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

// Tells a header sent with an empty value from one that was not sent; header() returns an empty
// string for both.
bool LoggedRequest::has_header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return true;
  }
  return false;
}

// The acceptor is built on io, so io must stay declared before it.
struct DaemonStandIn::Impl {
  StandInOptions options;
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  // A few threads: handshakes cost CPU, and benchmarks send a thousand at once. Each session is
  // one chain of operations, so sessions need no strand of their own.
  std::vector<std::thread> threads;
  // Set before the threads start and not changed afterwards, so it is read without the mutex.
  std::uint16_t port = 0;

  // Guards routes, log and fallback.
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::deque<StandInReply>> routes;
  std::vector<LoggedRequest> log;
  std::optional<StandInReply> fallback;
  std::atomic<std::size_t> connections{0}, handshakes{0}, resumptions{0};

  // The socket is listening by the time the constructor returns, so a client may connect at once.
  explicit Impl(StandInOptions o) : options(std::move(o)) {
    const CertMaterial& cert = test_cert(options.cert);
    tls.use_certificate_chain(asio::buffer(cert.cert_pem));
    tls.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    if (options.tls12_only) SSL_CTX_set_max_proto_version(tls.native_handle(), TLS1_2_VERSION);
    // Port 0 asks the system for a free port; the number it chose is read back after the bind.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    // Spawned before the threads start: run() returns at once when the loop has no work.
    asio::co_spawn(io, accept_loop(), asio::detached);
    for (int i = 0; i < 3; ++i) threads.emplace_back([this] { io.run(); });
  }

  ~Impl() {
    // Sessions that are still waiting are abandoned, not finished. Joining then ensures that no
    // thread touches the members while they are destroyed.
    io.stop();
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }

  // Precedence is scripted route, then handler, then fallback, then the built-in 404.
  StandInReply pick(const LoggedRequest& request) {
    std::lock_guard lock(mutex);
    auto it = routes.find({request.method, request.path()});
    if (it == routes.end() || it->second.empty()) {
      if (options.handler) {
        if (auto handled = options.handler(request)) return std::move(*handled);
      }
      if (fallback) return *fallback;
      return StandInReply{.status = 404, .body = R"({"code":"not_found","message":"no route"})"};
    }
    StandInReply r = it->second.front();
    // The last reply stays in the queue. With 500 and then 200 scripted, the first request gets
    // 500 and every later one 200.
    if (it->second.size() > 1) it->second.pop_front();
    return r;
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    ++connections;
    socket.set_option(tcp::no_delay(true));
    // Such a connection counts in connections but not in handshakes. The client sees an open
    // socket that stays silent.
    if (options.stall_handshake) {
      asio::steady_timer forever(io, std::chrono::hours(1));
      co_await forever.async_wait(tuple_awaitable);
      co_return;
    }
    tls_server_steps::Stream stream(std::move(socket), tls);
    if (co_await tls_server_steps::handshake(stream)) co_return;
    ++handshakes;
    if (SSL_session_reused(stream.native_handle())) ++resumptions;
    // Lives outside the loop because a read may take in bytes of the next request on the same
    // connection; a new buffer each time would lose them.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser handles one message, so each request needs a new one.
      tls_server_steps::RequestParser parser;
      // Raises the body limit to 1 GiB (1,073,741,824 bytes), so large uploads are not rejected.
      parser.body_limit(std::uint64_t{1} << 30);
      if (co_await tls_server_steps::read_request(stream, buffer, parser)) co_return;
      auto& req = parser.get();
      LoggedRequest entry{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
      for (const auto& field : req) entry.headers.emplace_back(field.name_string(), field.value());
      if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) entry.sni = name;
      {
        // The entry is logged before the reply is picked or delayed, so a test can see a request
        // whose answer is still held back. The lock ends with this block because pick() takes the
        // same mutex.
        std::lock_guard lock(mutex);
        log.push_back(entry);
      }
      StandInReply reply = pick(entry);
      // Waiting on a timer suspends this session only and leaves the thread free for others.
      if (reply.delay.count() > 0) {
        asio::steady_timer wait(io, reply.delay);
        co_await wait.async_wait(tuple_awaitable);
      }
      if (reply.close_without_answer) {
        beast::error_code ignored;
        // Closes the TCP socket directly, without a TLS close message, so the client sees the
        // connection cut off.
        beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream).socket().close(ignored);
        co_return;
      }
      tls_server_steps::Response res;
      res.version(11);
      res.result(reply.status);
      res.set(http::field::content_type, "application/json");
      res.body() = std::move(reply.body);
      res.prepare_payload();
      // After the payload: a test may claim a Content-Length that the body does not have.
      for (const auto& [k, v] : reply.headers) res.set(k, v);
      // Follows the client's wish, and is set after the scripted headers so that they do not
      // decide it.
      res.keep_alive(req.keep_alive());
      const bool failed = static_cast<bool>(co_await tls_server_steps::write_response(stream, res));
      if (failed || !req.keep_alive()) {
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
        co_return;
      }
    }
  }
};

DaemonStandIn::DaemonStandIn() : DaemonStandIn(StandInOptions{}) {}
DaemonStandIn::DaemonStandIn(StandInOptions options) : impl_(std::make_unique<Impl>(options)) {}
DaemonStandIn::~DaemonStandIn() = default;

std::uint16_t DaemonStandIn::port() const { return impl_->port; }
std::string DaemonStandIn::pin() const { return test_cert(impl_->options.cert).spki_sha256; }

void DaemonStandIn::on(std::string method, std::string path, StandInReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

// Both steps happen under one lock, so no request can find the queue empty in between.
void DaemonStandIn::replace(std::string method, std::string path, StandInReply reply) {
  std::lock_guard lock(impl_->mutex);
  auto& queue = impl_->routes[{std::move(method), std::move(path)}];
  queue.clear();
  queue.push_back(std::move(reply));
}

void DaemonStandIn::on_any(StandInReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(reply);
}

// Returns a copy made under the lock, which a test can inspect while sessions go on logging.
std::vector<LoggedRequest> DaemonStandIn::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t DaemonStandIn::connections() const { return impl_->connections; }
std::size_t DaemonStandIn::handshakes() const { return impl_->handshakes; }
std::size_t DaemonStandIn::resumptions() const { return impl_->resumptions; }

// Clears the log only; counters, routes and fallback keep their values.
void DaemonStandIn::clear_log() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

// The system picks a free port, and closing the acceptor releases it, so a later connection is
// refused as long as nothing else has bound that port.
std::uint16_t refused_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::uint16_t port = acceptor.local_endpoint().port();
  acceptor.close();
  return port;
}

}  // namespace zorvan::test
