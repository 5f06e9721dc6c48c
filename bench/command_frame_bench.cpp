// Commands through the dispatcher to the TLS daemon stand-in and back: one at a time, and 1,000
// in flight at once. Each command loads the target, builds its pinned client, connects, does its
// TLS handshake and reads its reply. Counters: commands per second and the peak number of the
// process's threads beside the pools' sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatcher.h"
#include "app/runtime.h"
#include "app/tests/app_test_util.h"
#include "tests/support/daemon_stand_in.h"

namespace {

using namespace zorvan;

int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

// Counts answers and wakes the bench when the last one of a batch arrives.
class CountingReply final : public app::Reply {
 public:
  explicit CountingReply(std::shared_ptr<std::atomic<int>> left, std::shared_ptr<std::atomic<int>> failed)
      : left_(std::move(left)), failed_(std::move(failed)) {}
  void resolve(nlohmann::json) override { done(); }
  void resolve_text(std::string) override { done(); }
  void reject(nlohmann::json) override {
    ++*failed_;
    done();
  }

 private:
  void done() {
    if (--*left_ == 0) left_->notify_all();
  }
  std::shared_ptr<std::atomic<int>> left_;
  std::shared_ptr<std::atomic<int>> failed_;
};

struct Bench {
  Bench() {
    daemon.on_json("GET", "/v1/cache", R"({"series":[],"total_rows":3,"db_bytes":10})");
    app::VpsRecord vps{daemon.host(), 22, daemon.port(), "", daemon.pin(), ""};
    (void)harness.state->store->save_settings(app::Settings{vps, std::nullopt});
    (void)harness.state->store->set_secret(app::daemon_pairing_token, "bench-token");
  }
  test::DaemonStandIn daemon;
  app::testing::Harness harness;
};

void run_commands(benchmark::State& state, int in_flight) {
  Bench b;
  const int base_threads = thread_count();
  app::Runtime rt;
  std::atomic<int> peak{0};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      peak = std::max(peak.load(), thread_count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::int64_t commands = 0, failures = 0;
  auto batch = [&](int count) {
    auto left = std::make_shared<std::atomic<int>>(count);
    auto failed = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i) {
      app::Call call{"daemon_cache_stats", nlohmann::json::object(), false,
                     std::make_shared<CountingReply>(left, failed)};
      app::invoke_handler(std::move(call), b.harness.app, b.harness.state, b.harness.links, rt);
    }
    for (int v = left->load(); v != 0; v = left->load()) left->wait(v);
    return failed->load();
  };
  // A running application has talked to its daemon before: one command first, untimed.
  failures += batch(1);
  for (auto _ : state) {
    failures += batch(in_flight);
    commands += in_flight;
  }
  sampling = false;
  sampler.join();
  rt.shutdown();
  state.counters["commands_per_s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failures);
  // The share of the stand-in's handshakes that resumed an earlier session.
  state.counters["resumed"] = static_cast<double>(b.daemon.resumptions()) / static_cast<double>(std::max<std::size_t>(1, b.daemon.handshakes()));
  // The sampler and the stand-in's own thread are counted in the base.
  state.counters["threads_peak_added"] = peak.load() - base_threads - 1;  // less the sampler
  state.counters["pool_threads"] = static_cast<double>(rt.sizes().event_loop + rt.sizes().blocking);
}

void BM_command_one_at_a_time(benchmark::State& s) { run_commands(s, 1); }
void BM_command_1000_in_flight(benchmark::State& s) { run_commands(s, 1000); }

BENCHMARK(BM_command_one_at_a_time)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_command_1000_in_flight)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
