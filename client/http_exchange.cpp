#include "client/http_exchange.h"

#include <memory>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include "client/pinned_tls.h"
#include "client/spki_pin_verifier.h"
#include "client/tls_steps.h"

namespace zorvan::client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Timeouts must read as timeouts further up, whatever the library calls them.
std::string describe(const std::string& step, const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return step + ": operation timed out";
  return step + ": " + ec.message();
}

}  // namespace

PinnedHttps::PinnedHttps(DaemonHost host, std::uint16_t port, HttpTimeouts timeouts)
    : host_(std::move(host)), port_(port), timeouts_(timeouts) {}

PinnedHttps::~PinnedHttps() = default;

std::variant<std::shared_ptr<const PinnedHttps>, std::string> PinnedHttps::create(DaemonHost host, std::uint16_t port,
                                                                                 std::string spki_sha256,
                                                                                 HttpTimeouts timeouts) {
  std::shared_ptr<PinnedHttps> self(new PinnedHttps(std::move(host), port, timeouts));
  std::string problem;
  self->tls_ = shared_tls(spki_sha256, problem);
  if (!self->tls_) return problem;
  return std::shared_ptr<const PinnedHttps>(std::move(self));
}

std::string PinnedHttps::base_url() const { return "https://" + host_.authority + ":" + std::to_string(port_); }

asio::awaitable<HttpOutcome> PinnedHttps::exchange(HttpRequest request) const {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // The caller's cancellation reaches the exchange on its own strand through a signal both ends
  // own. Left to asio, the forwarding handler lives in the spawned operation and posts its signal
  // to the strand; when the exchange ends before that post runs (a cancellation at shutdown while
  // a silent peer holds the request), the post reads the freed handler. Here every post keeps the
  // signal, and what it reaches, alive.
  auto signal = std::make_shared<asio::cancellation_signal>();
  asio::cancellation_slot caller = (co_await asio::this_coro::cancellation_state).slot();
  if (caller.is_connected()) {
    caller.assign([signal, strand](asio::cancellation_type type) {
      asio::dispatch(strand, [signal, type] { signal->emit(type); });
    });
  }
  HttpOutcome outcome = co_await asio::co_spawn(strand, exchange_on_strand(std::move(request)),
                                                asio::bind_cancellation_slot(signal->slot(), asio::use_awaitable));
  if (caller.is_connected()) caller.clear();
  co_return outcome;
}

asio::awaitable<HttpOutcome> PinnedHttps::exchange_on_strand(HttpRequest request) const {
  auto executor = co_await asio::this_coro::executor;
  const auto start = Clock::now();
  const auto deadline = start + timeouts_.request;
  const auto connect_deadline = std::min(deadline, start + timeouts_.connect);
  const std::string url = base_url() + request.target;
  auto send_failure = [&](std::vector<std::string> causes) {
    HttpFailure f{HttpFailure::Stage::send, {"error sending request for url (" + url + ")"}};
    for (auto& c : causes) f.chain.push_back(std::move(c));
    return f;
  };

  tls_steps::Stream stream(executor, tls_->context);
  auto& tcp_layer = beast::get_lowest_layer(stream);
  SSL* ssl = stream.native_handle();
  const std::string peer = host_.connect_name + ":" + std::to_string(port_);
  tls_->resume_with(ssl, peer);

  // 1. Resolve and connect, within the connect timeout.
  std::vector<tcp::endpoint> endpoints;
  if (host_.is_ip_literal) {
    endpoints.emplace_back(asio::ip::make_address(host_.connect_name), port_);
  } else {
    // SNI for names only: a name the daemon does not expect is harmless, the pin decides.
    SSL_set_tlsext_host_name(ssl, host_.connect_name.c_str());
    // Shared with the handlers below: a deadline that fires as the answer arrives may still run.
    auto resolver = std::make_shared<tcp::resolver>(executor);
    // The resolver takes no cancellation of its own: the deadline and the caller's cancellation
    // both cancel it here, on this exchange's strand.
    asio::steady_timer guard(executor, connect_deadline);
    guard.async_wait([resolver](beast::error_code ec) {
      if (!ec) resolver->cancel();
    });
    auto slot = (co_await asio::this_coro::cancellation_state).slot();
    slot.assign([resolver](asio::cancellation_type) { resolver->cancel(); });
    auto [ec, results] = co_await tls_steps::resolve(*resolver, host_.connect_name, std::to_string(port_));
    slot.clear();
    guard.cancel();
    if (ec == asio::error::operation_aborted) co_return send_failure({"resolve: operation timed out"});
    if (ec) co_return send_failure({describe("resolve", ec)});
    for (const auto& r : results) endpoints.push_back(r.endpoint());
  }
  tcp_layer.expires_at(connect_deadline);
  if (auto ec = co_await tls_steps::connect(stream, endpoints)) {
    co_return send_failure({describe("connect", ec)});
  }
  tcp_layer.socket().set_option(tcp::no_delay(true));

  // 2. TLS handshake: the pin verifier is the only judge of the certificate. From here on the
  // whole-request deadline applies.
  tcp_layer.expires_at(deadline);
  auto refused = [&](std::string step, PinRefusal refusal) {
    HttpFailure failure = send_failure({std::move(step)});
    failure.pin_mismatch = refusal.kind == PinRefusal::Kind::mismatch;
    failure.chain.push_back(std::move(refusal.text));
    return failure;
  };
  if (auto ec = co_await tls_steps::handshake(stream)) {
    // Whatever went wrong, the next connection starts afresh.
    tls_->forget(peer);
    if (auto refusal = SpkiPinVerifier::refusal_of(ssl)) co_return refused(describe("TLS handshake", ec), std::move(*refusal));
    co_return send_failure({describe("TLS handshake", ec)});
  }
  // A resumed session skips the verifier: its certificate is judged again here.
  if (auto refusal = tls_->check_resumed(ssl, peer)) {
    co_return refused("TLS handshake: the resumed session's certificate", std::move(*refusal));
  }

  // 3. The request.
  tls_steps::Request req;
  req.version(11);
  req.method_string(request.method);
  req.target(request.target);
  req.set(http::field::host, host_.authority + ":" + std::to_string(port_));
  req.set(http::field::user_agent, user_agent);
  for (const auto& [name, value] : request.headers) req.set(name, value);
  if (request.body) req.body() = std::move(*request.body);
  req.prepare_payload();
  if (auto ec = co_await tls_steps::write_request(stream, req)) {
    co_return send_failure({describe("write request", ec)});
  }

  // 4. The reply's status and headers.
  beast::flat_buffer buffer;
  tls_steps::ReplyParser parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(max_reply_body_bytes);
  if (auto ec = co_await tls_steps::read_head(stream, buffer, parser)) {
    co_return send_failure({describe("read reply head", ec)});
  }
  HttpReply reply;
  reply.status = parser.get().result_int();
  const bool success = reply.status >= 200 && reply.status <= 299;
  if (reply.status == 401 || (success && !request.read_success_body)) co_return reply;

  // 5. The body, still within the request deadline. The connection is dropped afterwards
  // without a TLS close: nothing else will use it.
  // The stream's own deadline arms and cancels a timer around every read, and a long body takes
  // a read for each TLS record (thousands of them, each timer step a system call or two): one
  // timer for the whole body stops the reads at the deadline instead. Its handler runs on this
  // strand, and finds the stream only while the body is being read.
  tcp_layer.expires_never();
  struct BodyWatch {
    beast::tcp_stream* reading;
    bool timed_out = false;
  };
  auto watch = std::make_shared<BodyWatch>(BodyWatch{&tcp_layer});
  asio::steady_timer body_deadline(executor, deadline);
  body_deadline.async_wait([watch](beast::error_code ec) {
    if (ec || watch->reading == nullptr) return;
    watch->timed_out = true;
    watch->reading->socket().cancel();
  });
  auto body_ec = co_await tls_steps::read_body(stream, buffer, parser);
  watch->reading = nullptr;
  body_deadline.cancel();
  if (watch->timed_out) body_ec = beast::error::timeout;
  if (body_ec) {
    if (success) co_return HttpFailure{HttpFailure::Stage::read_body, {describe("read reply body", body_ec)}};
    co_return reply;  // an error reply whose body is lost counts as an empty text
  }
  reply.body = std::move(parser.get().body());
  reply.body_read = true;
  co_return reply;
}

}  // namespace zorvan::client
