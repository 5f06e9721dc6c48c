// The coin list reply of 500 coins with full status: typed reading and writing of the reply form
// against nlohmann::json::parse and dump of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/coins_fixture.h"
#include "records/daemon/coins_response.h"

namespace {

using namespace zorvan::records;

using zorvan::test::body;

// Times the typed records against nlohmann::json on one shared reply text: the full round trip
// first, then reading alone, then typed writing alone. Each benchmark fetches the text before its
// loop, so building it is not timed. Results go through DoNotOptimize, which keeps the compiler
// from dropping the work.
void BM_CoinsTypedReadWrite(benchmark::State& state) {
    const std::string& b = body();
    for (auto _ : state) {
        auto r = coins_response_from_reader(b);
        if (!r) {
            state.SkipWithError(r.error().text().c_str());
            return;
        }
        std::string out = write_coins_response(*r);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_CoinsTypedReadWrite)->Unit(benchmark::kMicrosecond);

// Parsing builds a generic tree and dump walks it, with no knowledge of the reply's fields.
void BM_CoinsNlohmannParseDump(benchmark::State& state) {
    const std::string& b = body();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(b);
        std::string out = v.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_CoinsNlohmannParseDump)->Unit(benchmark::kMicrosecond);

// The record is destroyed within each iteration, so the figure includes freeing it, as it does for
// the tree in the parse benchmark below.
void BM_CoinsTypedRead(benchmark::State& state) {
    const std::string& b = body();
    for (auto _ : state) {
        auto r = coins_response_from_reader(b);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_CoinsTypedRead)->Unit(benchmark::kMicrosecond);

void BM_CoinsNlohmannParse(benchmark::State& state) {
    const std::string& b = body();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(b);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_CoinsNlohmannParse)->Unit(benchmark::kMicrosecond);

// Reads the reply once outside the loop, so only writing is timed; a reply that cannot be read
// skips the benchmark.
void BM_CoinsTypedWrite(benchmark::State& state) {
    auto r = coins_response_from_reader(body());
    if (!r) {
        state.SkipWithError(r.error().text().c_str());
        return;
    }
    for (auto _ : state) {
        std::string out = write_coins_response(*r);
        benchmark::DoNotOptimize(out);
    }
    // The size of the struct itself, without memory its members may hold elsewhere.
    state.counters["coin_bytes"] = static_cast<double>(sizeof(CoinStatusView));
}
BENCHMARK(BM_CoinsTypedWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
