// Reading and writing back a done report status of 1, 10 and 50 MB (an equity curve of hundreds
// of thousands of points and tens of thousands of trades), beside nlohmann::json parsing and
// dumping the same bytes. Bytes per second count the body; "peak_x" is the whole process's peak
// resident memory (body, record and program) over the body size, taken after the reads of that
// size (meaningful for the largest body, which is read first at its size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "records/analysis/report_status.h"
#include "records/json/json.h"

namespace {

using namespace zorvan::records;

// A body of about `mb` megabytes: per megabyte ~6,000 equity points and ~1,000 trades.
std::string done_body(int mb) {
    std::string s = R"({"state":"done","report":{"symbol":"ETHUSDT","interval":"15","from_ms":1735689600000,"to_ms":1751328000000,"first_bar_ms":1735689600000,"last_bar_ms":1751327100000,"bars":17376,)"
                    R"("summary":{"row":null,"days":182.0,"return_pct_per_month":6.79,"avg_win":9.64,"avg_loss":-58.875,"best_trade":21.5,"worst_trade":-96.4,"avg_trade_ms":93600000,"peak_load_pct":67.0,"peak_orders_filled":5,"orders":6,"trades_total":57,"mmr_fallback":false,"lot_fallback":false},"trades":[)";
    s.reserve(static_cast<std::size_t>(mb) * 1100000);  // no doubling: the body's own peak is its size
    const int trades = 1000 * mb, points = 6000 * mb, adds = 400 * mb;
    char buf[512];
    for (int i = 0; i < trades; ++i) {
        std::snprintf(buf, sizeof buf,
                      R"(%s{"idx":%d,"entry_ts_ms":%lld,"entry_price":%.2f,"exit_ts_ms":%lld,"exit_price":%.2f,"qty":0.125,"gross_pnl":4.97,"entry_fee":0.23,"exit_fee":0.24,"funding_fee":0.05,"liq_loss":0.0,"net_pnl":%.4f,"equity_after":%.3f,"first_price":3360.5,"first_qty":0.05,"orders_filled":3,"peak_cash":350.5,"cycle_budget":1000.0,"exit_reason":"tp","orders_placed":0})",
                      i ? "," : "", i, 1735700000000LL + i * 600000LL, 3350.5 + i % 97, 1735750000000LL + i * 600000LL,
                      3390.25 + i % 89, 4.45 + i % 7 * 0.01, 1000.0 + i * 0.013);
        s += buf;
    }
    s += R"(],"grid_adds":[)";
    for (int i = 0; i < adds; ++i) {
        std::snprintf(buf, sizeof buf, R"(%s{"ts_ms":%lld,"price":%.2f,"qty":0.06,"trade_idx":%d,"liq_after":%.3f})", i ? "," : "",
                      1735720000000LL + i * 900000LL, 3250.5 + i % 53, i / 2, 2150.25 + i % 11);
        s += buf;
    }
    s += R"(],"equity":[)";
    for (int i = 0; i < points; ++i) {
        std::snprintf(buf, sizeof buf, R"(%s{"ts_ms":%lld,"equity":%.4f,"drawdown_pct":%.3f})", i ? "," : "",
                      1735689600000LL + i * 900000LL, 1000.0 + i * 0.0137, (i % 400) * 0.0125);
        s += buf;
    }
    s += R"(],"open_at_end":null,"skipped":[{"ts_ms":1735800000000,"exec_price":3401.5,"committed_cash":820.0,"reason":"margin_shortfall"}],"truncated":false}})";
    return s;
}

double peak_rss_bytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;
}

const std::string& body_of(int mb) {
    static std::string bodies[51];
    if (bodies[mb].empty()) bodies[mb] = done_body(mb);
    return bodies[mb];
}

void BM_ReportStatusRead(benchmark::State& state) {
    const std::string& body = body_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto r = report_status_from_reader(body);
        if (!r) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["peak_x"] = peak_rss_bytes() / static_cast<double>(body.size());
}

void BM_ReportStatusWrite(benchmark::State& state) {
    const std::string& body = body_of(static_cast<int>(state.range(0)));
    const ReportStatus status = *report_status_from_reader(body);
    for (auto _ : state) {
        std::string text = ipc_json_report_status(status);
        if (text.size() < body.size() * 9 / 10) state.SkipWithError("written form is short");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The same text grown by doubling from an empty buffer: what the room taken up front spares.
void BM_ReportStatusWriteGrown(benchmark::State& state) {
    const std::string& body = body_of(static_cast<int>(state.range(0)));
    const ReportStatus status = *report_status_from_reader(body);
    for (auto _ : state) {
        std::string text = json::write_compact(status);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& body = body_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
    const std::string& body = body_of(static_cast<int>(state.range(0)));
    const nlohmann::json v = nlohmann::json::parse(body);
    for (auto _ : state) benchmark::DoNotOptimize(v.dump());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

}  // namespace

// Reads run before anything else touches the 50 MB body, so the peak memory is the read's.
BENCHMARK(BM_ReportStatusRead)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportStatusWrite)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportStatusWriteGrown)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
