// Cold start of the client against a minimal WebKitGTK program that shows the same embedded page
// from the same custom scheme: the time from asking WebKit's WebDriver for a session (which
// starts the program) until the page's call of app_version has been answered, and the resident
// memory of the program with its web processes once the page is loaded. Both programs go
// through the same driver, so its share of the time is the same in both figures.
//
// Run inside scripts/with-session.sh (it needs a display):
//   bash scripts/with-session.sh build/bench/startup/startup_bench

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/memory/process_memory.h"
#include "tests/support/webdriver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void start_to_first_answer(benchmark::State& state, const std::string& binary) {
    double rss_sum = 0;
    int runs = 0;
    for (auto _ : state) {
        char tmpl[] = "/tmp/zorvan-bench-XXXXXX";
        fs::path dir = ::mkdtemp(tmpl);
        zorvan::test::PrivateBus bus;
        std::map<std::string, std::string> env = {
            {"XDG_DATA_HOME", (dir / "data").string()},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"XDG_CACHE_HOME", (dir / "cache").string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
        };
        zorvan::test::WebDriver driver(env);
        auto t0 = std::chrono::steady_clock::now();
        driver.start_session(binary, {"--automation"});
        while (driver.execute("return location.protocol === 'zorvan:' && document.readyState === 'complete'") !=
               nlohmann::json(true)) {
            std::this_thread::sleep_for(5ms);
        }
        auto answer = zorvan::test::invoke_in_page(driver, "app_version");
        auto t1 = std::chrono::steady_clock::now();
        if (answer != nlohmann::json({{"ok", "1.6.1"}})) state.SkipWithError("app_version was not answered");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        std::this_thread::sleep_for(1s);  // let the page settle before measuring memory
        rss_sum += zorvan::bench::tree_memory(driver.pid()).rss_mib;
        ++runs;
        driver.delete_session();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    state.counters["rss_MiB"] = runs ? rss_sum / runs : 0;
}

}  // namespace

BENCHMARK_CAPTURE(start_to_first_answer, client, ZORVAN_BINARY_DIR "/app/vokla-zorvan")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(start_to_first_answer, minimal_webkitgtk, ZORVAN_BINARY_DIR "/bench/startup/zorvan_minimal_webview")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
