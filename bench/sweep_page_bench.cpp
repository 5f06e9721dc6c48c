// Reading a 100-row sweep result page from the daemon's reply text and writing its reply form,
// beside nlohmann::json parse + dump of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "records/daemon/sweep_page.h"

namespace {

// Builds a synthetic sweep page as JSON text and times reading and writing it, through the typed
// records and through nlohmann::json. Every value is computed from the row index, so each run
// measures the same bytes. page_text() keeps one 100-row text that the four parts share: a typed
// round trip, typed reading alone and the generic round trip all start from it.
std::string make_sweep_page_text(int rows) {
    std::string s = "{\"rows\":[";
    char buf[2048];
    for (int i = 0; i < rows; ++i) {
        if (i) s += ',';
        // Falls by 37.913 a row and changes sign within the page: row 48 has 14.45, row 49 has
        // -23.47, so both signs get parsed and written.
        const double net = 1834.27 - i * 37.913;
        // Rows 0, 3, 6 hold an object, rows 1, 4, 7 an array and rows 2, 5, 8 null, so the reader
        // meets each shape of this field about equally often.
        const char* entry =
            (i % 3 == 0) ? "{\"rsi\":{\"period\":14,\"entry_below\":30},\"macd\":[12,26,9,-0.1]}"
            : (i % 3 == 1)
                ? "[{\"kind\":\"stoch\",\"k_period\":14,\"smooth\":3,\"entry_below\":20,\"tf\":"
                  "\"60\"},{\"kind\":\"adx\",\"period\":14,\"threshold\":25,\"above\":true}]"
                : "null";
        // The arguments must follow the order and types of the format exactly. A row has to fit in
        // 2047 characters, as snprintf cuts off the rest and the text would no longer be JSON.
        // Fields that may be null are passed as ready text: rows 0 to 19 carry numbers there,
        // later rows null. The precision varies on purpose of coverage: row 0 has a
        // recovery_factor of 183.427 / 10, about 18.3427, printed with up to 16 digits.
        std::snprintf(
            buf, sizeof buf,
            "{\"rsi_period\":%d,\"rsi_entry\":%d,\"entry\":%s,\"tp_pct\":%.2f,\"exit_mode\":\"%s\","
            "\"trail_activation_pct\":%.1f,\"trail_distance_pct\":%.2f,\"exit_base\":\"average\","
            "\"orders\":%d,"
            "\"coverage_pct\":%.1f,\"multiplier_pct\":%d,\"log_coef\":%.2f,\"grid_shape\":\"%s\","
            "\"power_coef\":%.2f,"
            "\"adx_period\":0,\"adx_threshold\":0,\"net_profit\":%.2f,\"total_return_pct\":%.4f,"
            "\"closed_trades\":%d,"
            "\"trades_filter_passed\":%d,\"win_rate_pct\":%.10g,\"profit_factor\":%.3f,\"max_"
            "drawdown_pct\":%.2f,"
            "\"recovery_factor\":%.16g,\"max_trade_days\":%.3f,\"oos_return_pct\":%s,\"oos_net_"
            "profit\":%s,"
            "\"oos_closed_trades\":%s,\"oos_max_drawdown_pct\":%s,\"open_trade_days\":%.2f,\"open_"
            "trade_pnl_pct\":%.2f,"
            "\"liquidated\":false,\"liq_ts_ms\":null,\"min_liq_dist_pct\":%.2f,\"oos_liquidated\":"
            "false,"
            "\"margin_skips\":%d,\"grid_cut\":%d,\"lot_skips\":0,\"lot_cut\":0}",
            7 + i % 15, 20 + i % 20, entry, 0.5 + (i % 10) * 0.1,
            (i % 4 == 0) ? "trailing" : "fixed", (i % 4 == 0) ? 1.5 : 0.0,
            (i % 4 == 0) ? 0.35 : 0.0, 4 + i % 12, 8.0 + i % 25, 10 + i % 50, 1.0 + (i % 7) * 0.15,
            (i % 5 == 0) ? "power" : "offset", (i % 5 == 0) ? 1.75 : 0.0, net, net / 10.0,
            40 + i * 3, i % 2, 80.0 + (i % 17) * 1.1111111, 1.2 + (i % 9) * 0.37,
            10.0 + (i % 30) * 1.7, (net / 10.0) / (10.0 + (i % 30) * 1.7), 0.5 + (i % 13) * 0.77,
            (i < 20) ? "12.9" : "null", (i < 20) ? "129.04" : "null", (i < 20) ? "31" : "null",
            (i < 20) ? "7.25" : "null", (i % 6) * 0.5, -(i % 8) * 0.75, 20.0 + (i % 40), i % 3,
            i % 2);
        s += buf;
    }
    // The count of filtered rows equals the rows written, while total is a fixed larger number.
    s += "],\"filtered\":";
    s += std::to_string(rows);
    s += ",\"total\":18432}";
    return s;
}

// The text is built on the first call, which each benchmark makes before its loop, so formatting
// is never timed.
const std::string& page_text() {
    static const std::string text = make_sweep_page_text(100);
    return text;
}

void BM_SweepPageReadWrite(benchmark::State& state) {
    const std::string& text = page_text();
    for (auto _ : state) {
        auto page = zorvan::records::sweep_page_from_reader(text);
        // A text the typed reader rejects stops the benchmark with the reader's own message.
        if (!page) {
            state.SkipWithError(page.error().text().c_str());
            return;
        }
        std::string out = zorvan::records::write_sweep_page(*page);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts input bytes once per iteration, although a round trip also writes them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SweepPageReadWrite);

void BM_SweepPageRead(benchmark::State& state) {
    const std::string& text = page_text();
    for (auto _ : state) {
        auto page = zorvan::records::sweep_page_from_reader(text);
        benchmark::DoNotOptimize(page.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SweepPageRead);

// The generic counterpart of BM_SweepPageReadWrite: it keeps every value in a tree, and the tree's
// release is part of each iteration.
void BM_NlohmannParseDump(benchmark::State& state) {
    const std::string& text = page_text();
    for (auto _ : state) {
        nlohmann::json v = nlohmann::json::parse(text);
        std::string out = v.dump();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseDump);

}  // namespace
