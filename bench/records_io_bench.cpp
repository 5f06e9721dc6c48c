// Writing a 10 MB reply record (a sweep page of about 10,000 rows) and reading a 10 MB request
// record (a second-strategy sweep whose axes hold many target sets), each beside nlohmann::json
// parse and dump of the same bytes. Bytes per second are the figure to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "records/daemon/sweep_page.h"
#include "records/json/json.h"
#include "records/json/number_text.h"
#include "records/requests/job_requests.h"

namespace {

using namespace zorvan::records;

// The rows come from a fixed seed, so each run serialises the same page and results can be
// compared between runs. Every field that calls next() uses up one draw, so adding, removing or
// reordering such a line changes the values after it and with them the size of the reply.
SweepPage make_page() {
    SweepPage p;
    p.rows.reserve(11000);
    double x = 0.6180339887;
    auto next = [&] {
        // A linear congruential step on a double, which keeps x in [0, 233280) and the result in
        // [0, 1). The first draw is 0.6180339887 * 9301 + 49297 = 55045.33, which gives about
        // 0.236.
        x = std::fmod(x * 9301.0 + 49297.0, 233280.0);
        return x / 233280.0;
    };
    while (p.rows.size() < 11000) {
        SweepRowView r;
        // The cast truncates, so the range is 7 to 20; the first draw gives 7 + 3 = 10.
        r.rsi_period = 7 + static_cast<std::uint32_t>(next() * 14);
        // Rounding before the division leaves one decimal, 0 to 40 in steps of 0.1, so these axis
        // values have short number texts, unlike the results below.
        r.rsi_entry = std::round(next() * 400) / 10;
        r.tp_pct = std::round(next() * 300) / 100;
        r.orders = 4 + static_cast<std::uint32_t>(next() * 20);
        r.coverage_pct = std::round(next() * 600) / 10;
        r.multiplier_pct = std::round(next() * 50);
        r.log_coef = 1 + std::round(next() * 100) / 100;
        r.net_profit = next() * 4000 - 1000;  // full-precision figures, as the daemon computes them
        r.total_return_pct = next() * 300 - 50;
        r.closed_trades = static_cast<std::uint32_t>(next() * 500);
        // Copied rather than drawn, so the two counts are equal in every row.
        r.trades_filter_passed = r.closed_trades;
        r.win_rate_pct = next() * 100;
        r.profit_factor = next() * 5;
        r.max_drawdown_pct = next() * 60;
        r.recovery_factor = next() * 20;
        r.max_trade_days = next() * 40;
        r.open_trade_days = next() * 3;
        r.open_trade_pnl_pct = -next() * 5;
        r.liquidated = false;
        r.min_liq_dist_pct = next() * 90;
        r.margin_skips = 0;
        r.grid_cut = 0;
        p.rows.push_back(r);
    }
    p.rows.shrink_to_fit();
    p.filtered = static_cast<std::int64_t>(p.rows.size());
    p.total = 18432;
    return p;
}

// Built on the first call and then shared by reference, so the reply benchmarks all work from the
// same rows.
const SweepPage& page() {
    static const SweepPage p = make_page();
    return p;
}

std::string make_request_text() {
    std::string s = R"({"symbol":"BTCUSDT","interval":"15","from_ms":1700000000000,"to_ms":1730000000000,)"
                    R"("axes":{"sma_period":[10,60,5],"band_pct":[0.5,3,0.25],"stop_pct":[0,5,0.5],)"
                    R"("sides":["both","long_only"],"candle_types":["japanese"],"line_types":["sma","hma"],)"
                    R"("target_sets":[)";
    double x = 0.25;
    // The size is checked before each set, so the text passes 10,000,000 bytes by at most one set
    // and the closing part.
    for (int set = 0; s.size() < 10'000'000; ++set) {
        if (set) s += ',';
        s += '[';
        for (int i = 0; i < 8; ++i) {
            x = std::fmod(x * 9301.0 + 49297.0, 233280.0);
            if (i) s += ',';
            // Both figures come from one draw in the range 0 to 100: the first x is 51622.25, so
            // price_pct is about 22.1289 and size_pct is 22. The text thus mixes long fractions
            // with whole numbers.
            s += R"({"price_pct":)" + json::f64_text(x / 2332.8) + R"(,"size_pct":)" +
                 json::f64_text(std::round(x / 2332.8)) + "}";
        }
        s += ']';
    }
    // Closes target_sets and then the axes object opened in the first literal, before the
    // remaining top-level fields.
    s += R"(],"first_entry":"any_signal"},"margin":1000,"leverage":3,"oos_pct":30,"deposit":5000})";
    return s;
}

const std::string& request_text() {
    static const std::string t = make_request_text();
    return t;
}

void BM_ReplyWrite(benchmark::State& state) {
    page();  // built once, outside the timing
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = write_sweep_page(page());
        bytes = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    // Every iteration writes the same page, so the last size times the iteration count is the
    // total.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_ReplyNlohmannDump(benchmark::State& state) {
    // Parsed before the loop, so only dump is timed.
    const auto v = nlohmann::json::parse(write_sweep_page(page()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = v.dump();
        // Counted from dump's own output, since nlohmann::json sorts object keys by default and
        // formats numbers itself, so its text need not match the input.
        bytes = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_ReplyNlohmannParse(benchmark::State& state) {
    const std::string t = write_sweep_page(page());
    // The parsed value is a temporary, so freeing its tree is part of each timed iteration.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(t));
    state.SetBytesProcessed(static_cast<std::int64_t>(t.size()) * state.iterations());
}

// A command argument arrives parsed: the typed read is from that value.
void BM_RequestReadFromValue(benchmark::State& state) {
    const auto v = nlohmann::json::parse(request_text());
    for (auto _ : state) {
        auto r = kestravel_sweep_request_from_value(v);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    // The rate is based on the source text's size although the read starts from a parsed value,
    // which keeps it comparable with the benchmarks that read the text.
    state.SetBytesProcessed(static_cast<std::int64_t>(request_text().size()) * state.iterations());
}

// The same bytes read straight from text, as the daemon-bound path could.
void BM_RequestReadFromText(benchmark::State& state) {
    for (auto _ : state) {
        auto r = json::read_text<KestravelSweepRequest>(request_text());
        if (!r) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(request_text().size()) * state.iterations());
}

void BM_RequestNlohmannParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(request_text()));
    state.SetBytesProcessed(static_cast<std::int64_t>(request_text().size()) * state.iterations());
}

void BM_RequestNlohmannDump(benchmark::State& state) {
    const auto v = nlohmann::json::parse(request_text());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = v.dump();
        bytes = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_RequestWrite(benchmark::State& state) {
    // The result is dereferenced at once, so make_request_text must keep producing a request that
    // the reader accepts.
    const auto r = *kestravel_sweep_request_from_value(nlohmann::json::parse(request_text()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = write_kestravel_sweep_request(r);
        bytes = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

}  // namespace

// The unit affects only how times are shown, not bytes per second. A new benchmark function runs
// only once it is registered here.
BENCHMARK(BM_ReplyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyNlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestReadFromValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestReadFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestNlohmannDump)->Unit(benchmark::kMillisecond);
