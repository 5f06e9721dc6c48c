// Typed reading of a large reply (candle rows and sweep-like rows) against nlohmann::json::parse
// of the same bytes, and writing the records back.
//
// The chart's candle reply is also written as the client writes it for the page: a
// KlinesResponse of 100,000 candles whose prices have two to four decimals, in a steady loop and
// as the first write of a fresh process (a child started per run, timed around the write alone),
// where every page of the text is new memory. The candle page is also read as the first read of
// a fresh process, where every page of the list read is new memory.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/allocator.h"
#include "records/daemon/market_data.h"
#include "records/enums.h"
#include "records/json/json.h"

extern char** environ;

namespace {

using namespace zorvan::records;
using namespace zorvan::records::json;

struct Candle {
    std::int64_t start_ms = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0, turnover = 0;
    static constexpr std::string_view json_name = "Candle";
    static constexpr auto json_fields() {
        return fields(field("start_ms", &Candle::start_ms), field("open", &Candle::open),
                      field("high", &Candle::high), field("low", &Candle::low),
                      field("close", &Candle::close), field("volume", &Candle::volume),
                      field("turnover", &Candle::turnover));
    }
};

struct Row {
    std::uint64_t id = 0;
    std::string symbol;
    Timeframe interval = Timeframe::M15;
    ExitMode exit_mode = ExitMode::Fixed;
    GridShape grid_shape = GridShape::Offset;
    std::uint32_t orders = 0;
    double coverage_pct = 0, multiplier_pct = 0, tp_pct = 0, pnl = 0, max_drawdown = 0;
    std::uint32_t trades = 0;
    bool passed = false;
    std::optional<double> liquidation;
    static constexpr std::string_view json_name = "Row";
    static constexpr auto json_fields() {
        return fields(field("id", &Row::id), field("symbol", &Row::symbol),
                      field("interval", &Row::interval), field("exit_mode", &Row::exit_mode),
                      field("grid_shape", &Row::grid_shape), field("orders", &Row::orders),
                      field("coverage_pct", &Row::coverage_pct),
                      field("multiplier_pct", &Row::multiplier_pct), field("tp_pct", &Row::tp_pct),
                      field("pnl", &Row::pnl), field("max_drawdown", &Row::max_drawdown),
                      field("trades", &Row::trades), field("passed", &Row::passed),
                      field("liquidation", &Row::liquidation).skip_if_none());
    }
};

struct CandlePage {
    std::vector<Candle> candles;
    static constexpr std::string_view json_name = "CandlePage";
    static constexpr auto json_fields() { return fields(field("candles", &CandlePage::candles)); }
};
struct RowPage {
    std::uint64_t total = 0;
    std::vector<Row> rows;
    static constexpr std::string_view json_name = "RowPage";
    static constexpr auto json_fields() {
        return fields(field("total", &RowPage::total), field("rows", &RowPage::rows));
    }
};

// Prices with two to five decimals, as an exchange sends them.
double price(std::mt19937_64& g, double base) {
    std::uniform_int_distribution<int> d(0, 99999);
    return base + d(g) / 100.0;
}

const std::string& candle_text() {
    static const std::string text = [] {
        std::mt19937_64 g(7);
        CandlePage p;
        std::int64_t t = 1700000000000;
        while (true) {
            Candle c{t, price(g, 40000), price(g, 40100), price(g, 39900), price(g, 40000),
                     price(g, 10), price(g, 400000)};
            p.candles.push_back(c);
            t += 60000;
            if (p.candles.size() % 1000 == 0 && write_compact(p).size() > 10'000'000) break;
        }
        return write_compact(p);
    }();
    return text;
}

const std::string& row_text() {
    static const std::string text = [] {
        std::mt19937_64 g(11);
        RowPage p;
        for (std::uint64_t i = 0;; ++i) {
            Row r;
            r.id = i;
            r.symbol = i % 2 ? "BTCUSDT" : "ETHUSDT";
            r.interval = static_cast<Timeframe>(i % 9);
            r.exit_mode = static_cast<ExitMode>(i % 2);
            r.grid_shape = static_cast<GridShape>((i / 2) % 2);
            r.orders = static_cast<std::uint32_t>(2 + i % 30);
            r.coverage_pct = price(g, 10);
            r.multiplier_pct = price(g, 100);
            r.tp_pct = price(g, 0.5);
            r.pnl = price(g, -500);
            r.max_drawdown = price(g, 1);
            r.trades = static_cast<std::uint32_t>(i % 500);
            r.passed = i % 3 == 0;
            if (i % 4 == 0) r.liquidation = price(g, 30000);
            p.rows.push_back(std::move(r));
            if (p.rows.size() % 1000 == 0 && write_compact(p).size() > 10'000'000) break;
        }
        p.total = p.rows.size();
        return write_compact(p);
    }();
    return text;
}

template <class Page>
void typed_read(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto r = read_text<Page>(text);
        if (!r) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void nlohmann_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class Page>
void typed_write(benchmark::State& state, const std::string& text) {
    Page page = read_text<Page>(text).value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = write_compact(page);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The chart's reply: 100,000 one-minute candles, every price with two, three or four decimals
// (an integer over a power of ten, so its shortest text is that decimal).
zorvan::records::KlinesResponse klines_reply() {
    std::mt19937_64 g(13);
    std::uniform_int_distribution<int> places(2, 4), move(0, 999999);
    auto decimal = [&](double base) {
        const int d = places(g);
        const double scale = d == 2 ? 1e2 : d == 3 ? 1e3 : 1e4;
        std::int64_t m = static_cast<std::int64_t>(base * scale) + move(g) % static_cast<int>(scale * 100);
        if (m % 10 == 0) ++m;  // the last decimal is not a zero
        return static_cast<double>(m) / scale;
    };
    zorvan::records::KlinesResponse k;
    k.symbol = "BTCUSDT";
    k.interval = Timeframe::M1;
    k.klines.reserve(100000);
    std::int64_t t = 1700000000000;
    for (int i = 0; i < 100000; ++i, t += 60000) {
        k.klines.push_back({t, decimal(40000), decimal(40100), decimal(39900), decimal(40000), decimal(10),
                            decimal(400000)});
    }
    return k;
}

void BM_KlinesWrite(benchmark::State& state) {
    const auto k = klines_reply();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = write_compact(k);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Set in the environment of a child that does one thing once, as the first work of a fresh
// process, and prints how long it took and how many bytes of text it handled: "write" makes the
// candle reply and writes it; "read" takes the candle page's text on its input (into room taken
// before, so that no memory freed in the child is there for the read) and reads it.
constexpr const char* kFirstChild = "ZORVAN_BENCH_FIRST";

// The child's whole work, done before the harness starts; the heap is set up as the client's.
[[maybe_unused]] const bool first_child = [] {
    const char* mode = std::getenv(kFirstChild);
    if (mode == nullptr) return false;
    zorvan::base::tune_allocator();
    long long ns = 0;
    std::size_t bytes = 0;
    if (std::string_view(mode) == "write") {
        const auto k = klines_reply();
        const auto t0 = std::chrono::steady_clock::now();
        std::string out = write_compact(k);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out);
        ns = std::chrono::nanoseconds(t1 - t0).count();
        bytes = out.size();
    } else {
        std::string text;
        text.resize(std::strtoull(mode, nullptr, 10));
        std::size_t got = 0;
        for (ssize_t n; got < text.size() && (n = ::read(0, text.data() + got, text.size() - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto page = read_text<CandlePage>(text);
        const auto t1 = std::chrono::steady_clock::now();
        if (got != text.size() || !page) std::_Exit(1);
        benchmark::DoNotOptimize(page);
        ns = std::chrono::nanoseconds(t1 - t0).count();
        bytes = text.size();
    }
    std::printf("%lld %zu\n", ns, bytes);
    std::fflush(stdout);
    std::_Exit(0);
}();

// One child per run, given `input` on its standard input; the time is the child's own.
void first_in_child(benchmark::State& state, const std::string& mode, const std::string& input) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.emplace_back(std::string(kFirstChild) + "=" + mode);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    std::size_t bytes = 0;
    for (auto _ : state) {
        int out[2];
        int in[2];
        if (::pipe(out) != 0) return state.SkipWithError("pipe failed");
        if (::pipe(in) != 0) return state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        for (std::size_t put = 0; spawned == 0 && put < input.size();) {
            const ssize_t n = ::write(in[1], input.data() + put, input.size() - put);
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        ::close(in[1]);
        std::string said;
        char buf[256];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        long long ns = 0;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(said.c_str(), "%lld %zu", &ns, &bytes) != 2) {
            return state.SkipWithError("the child failed");
        }
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["text_mb"] = static_cast<double>(bytes) / 1e6;
}

void BM_KlinesFirstWrite(benchmark::State& state) { first_in_child(state, "write", {}); }
void BM_CandlesFirstRead(benchmark::State& state) {
    first_in_child(state, std::to_string(candle_text().size()), candle_text());
}

void BM_CandlesTypedRead(benchmark::State& s) { typed_read<CandlePage>(s, candle_text()); }
void BM_CandlesNlohmannParse(benchmark::State& s) { nlohmann_parse(s, candle_text()); }
void BM_CandlesWrite(benchmark::State& s) { typed_write<CandlePage>(s, candle_text()); }
void BM_RowsTypedRead(benchmark::State& s) { typed_read<RowPage>(s, row_text()); }
void BM_RowsNlohmannParse(benchmark::State& s) { nlohmann_parse(s, row_text()); }
void BM_RowsWrite(benchmark::State& s) { typed_write<RowPage>(s, row_text()); }

BENCHMARK(BM_CandlesTypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandlesNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandlesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsTypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KlinesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KlinesFirstWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_CandlesFirstRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
