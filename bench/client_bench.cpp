// One daemon request on loopback, TLS handshake included, by the client and by curl with a pinned
// public key, against the same TLS stand-in: a small reply and a 10 MB reply, the large one also on
// an event loop of two threads, as the application runs its exchanges.

#include <benchmark/benchmark.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "bench/run_curl.h"
#include "client/daemon_client.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"

namespace {

using zorvan::client::DaemonClient;
using zorvan::test::DaemonStandIn;

constexpr std::size_t large_size = 10 * 1000 * 1000;

DaemonStandIn& stand_in() {
  static DaemonStandIn daemon;
  static bool scripted = [] {
    daemon.on_json("GET", "/v1/info", R"({"protocol_version":57,"version":"1.6.1"})");
    // Each number adds 14 bytes, and the margin of 16 leaves room for the last one and the closing
    // "0]": the body ends at 9,999,993 bytes. The final 0 follows the last comma, which keeps the
    // array valid JSON.
    std::string big = "[";
    while (big.size() < large_size - 16) big += "1234567890123,";
    big += "0]";
    daemon.on_json("GET", "/v1/big", big);
    return true;
  }();
  (void)scripted;
  return daemon;
}

DaemonClient client() {
  auto& d = stand_in();
  auto made = DaemonClient::create(d.host(), "bench-token", d.pin(), d.port());
  if (!made) std::abort();
  return std::move(made).value();
}

void client_request(benchmark::State& state, const char* path) {
  // Made before the loop, so the time for creating the client is not counted.
  DaemonClient c = client();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = zorvan::test::run_awaitable(c.call_text(zorvan::client::DaemonCall{.method = "GET", .path = path}));
    if (!text) {
      state.SkipWithError("request failed");
      return;
    }
    bytes += text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

boost::asio::awaitable<void> fetch(DaemonClient& c, const char* path, std::size_t& got, std::promise<bool>& done) {
  zorvan::client::DaemonCall call{.method = "GET", .path = path};  // not a temporary in the co_await (GCC 12)
  auto text = co_await c.call_text(std::move(call));
  // Must be written before set_value: the waiting thread reads it once the future is ready, and
  // that hand-over makes the write visible there.
  got = text ? text->size() : 0;
  done.set_value(bool(text));
}

// As the application runs its exchanges: on a strand of an event loop that two threads run.
void client_request_two_threads(benchmark::State& state, const char* path) {
  DaemonClient c = client();
  boost::asio::io_context io(2);
  // Keeps both run() calls from returning while there is nothing to do, before the first exchange
  // and between two.
  auto work = boost::asio::make_work_guard(io);
  std::thread a([&] { io.run(); });
  std::thread b([&] { io.run(); });
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::promise<bool> done;
    std::size_t got = 0;
    boost::asio::co_spawn(boost::asio::make_strand(io), fetch(c, path, got, done), boost::asio::detached);
    // Blocks until the exchange reports, so one runs at a time, and done and got, which the
    // coroutine holds by reference, live until they have been set.
    const bool text = done.get_future().get();
    if (!text) {
      state.SkipWithError("request failed");
      // Leaves the loop and not the function, because destroying a std::thread that has not been
      // joined ends the program.
      break;
    }
    bytes += got;
  }
  work.reset();
  io.stop();
  a.join();
  b.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void curl_request(benchmark::State& state, const char* path) {
  auto& d = stand_in();
  const auto& cert = zorvan::test::test_cert(zorvan::test::TestCert::key_a);
  // With -k curl skips the usual certificate check, which leaves the pinned key to decide; the
  // reply body is thrown away.
  std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "-k",
                                   "--pinnedpubkey", "sha256//" + cert.spki_sha256_base64,
                                   "-H", "Authorization: Bearer bench-token",
                                   "https://" + d.host() + ":" + std::to_string(d.port()) + path};
  for (auto _ : state) {
    // No byte count is kept, so the curl runs report time but no throughput.
    if (zorvan::bench::run_curl(args) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
}

void BM_client_small(benchmark::State& s) { client_request(s, "/v1/info"); }
void BM_curl_small(benchmark::State& s) { curl_request(s, "/v1/info"); }
void BM_client_10MB(benchmark::State& s) { client_request(s, "/v1/big"); }
void BM_curl_10MB(benchmark::State& s) { curl_request(s, "/v1/big"); }
void BM_client_10MB_two_threads(benchmark::State& s) { client_request_two_threads(s, "/v1/big"); }

// Measured by the wall clock, since the CPU time of the bench thread would leave out the work done
// by other threads and by curl.
BENCHMARK(BM_client_small)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_curl_small)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_client_10MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_curl_10MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_client_10MB_two_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
