// Kline events through the whole live road: the TLS WebSocket stand-in sends bursts of kline
// frames, the stream task reads and checks each one, the relay writes its payload and hands it
// to a counting event sink. Counters: events per second, and the resident memory before the
// first burst and after the last (it must not grow with the number of events relayed).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "app/live_relay.h"
#include "tests/support/ws_stand_in.h"

namespace {

using namespace zorvan;
namespace asio = boost::asio;

// CPU time of the whole process (stand-in included), user and system, in microseconds: on a
// shared machine the events per second follow the load, the cost per event much less.
double cpu_us() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class CountingSink final : public app::AppHandle {
 public:
  void emit(std::string_view, nlohmann::json) override { count(); }
  void emit_text(std::string_view, std::string text) override {
    bytes_ += text.size();
    count();
  }
  void emit_texts(std::span<const EventText> events) override {
    for (const EventText& e : events) bytes_ += e.json_text.size();
    count(events.size());
  }
  void focus_main_window() override {}
  std::optional<std::filesystem::path> data_dir() const override { return std::nullopt; }
  std::optional<std::filesystem::path> downloads_dir() const override { return std::nullopt; }
  std::optional<std::filesystem::path> home_dir() const override { return std::nullopt; }

  void wait_for(std::uint64_t n) {
    std::unique_lock lock(mutex_);
    target_.store(n);
    cv_.wait(lock, [&] { return events_.load() >= n; });
  }
  std::uint64_t events() const { return events_.load(); }

 private:
  void count(std::uint64_t n = 1) {
    if ((events_ += n) >= target_.load()) {
      std::lock_guard lock(mutex_);
      cv_.notify_all();
    }
  }
  std::atomic<std::uint64_t> events_{0};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> target_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
};

constexpr char kline[] =
    R"({"type":"kline","symbol":"BTCUSDT","interval":"15","candle":{"start_ts_ms":1717000000000,"open":67011.5,"high":67102.1,"low":66950.0,"close":67080.4,"volume":1234.567,"turnover":82791234.5},"confirm":false})";

void BM_RelayKlines(benchmark::State& state) {
  const std::size_t burst = static_cast<std::size_t>(state.range(0));
  test::WsStandIn daemon;
  CountingSink sink;
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });
  auto events = std::make_shared<client::ws::EventChannel>(io.get_executor());
  auto stream = client::ws::connect(io.get_executor(), {daemon.host(), daemon.port(), "token", daemon.pin()}, events);
  std::promise<void> forwarded;
  asio::co_spawn(io, app::forward_live_events(sink, events), [&](std::exception_ptr) { forwarded.set_value(); });
  sink.wait_for(1);  // the connected status
  std::uint64_t expected = 1;
  // One burst before measuring, so that buffers and caches reach their working size.
  daemon.send(test::WsAction::burst(kline, burst));
  expected += burst;
  sink.wait_for(expected);
  const long rss_before = resident_kib();
  const double cpu_before = cpu_us();

  for (auto _ : state) {
    daemon.send(test::WsAction::burst(kline, burst));
    expected += burst;
    sink.wait_for(expected);
  }
  const long rss_after = resident_kib();
  const double cpu_used = cpu_us() - cpu_before;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * burst));
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * burst), benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_event"] = cpu_used / static_cast<double>(state.iterations() * burst);
  state.counters["rss_before_kib"] = static_cast<double>(rss_before);
  state.counters["rss_after_kib"] = static_cast<double>(rss_after);
  state.counters["rss_growth_kib"] = static_cast<double>(rss_after - rss_before);

  // The stream and its forwarder end before the loop stops: a task destroyed with a stopped
  // loop would close its channel under a receiver that is already gone.
  stream.task.reset();
  forwarded.get_future().wait();
  work.reset();
  io.stop();
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_RelayKlines)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

