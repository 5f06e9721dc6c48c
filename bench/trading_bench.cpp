// The coin list command with 500 coins of full status, called through the dispatcher against the
// TLS daemon stand-in, from the call to the reply text; beside it the same request and reply by
// the pinned client alone (handshake and transfer, the body left unread). The difference is the
// client's own share: target loading, reading the reply into its record and writing it back.
#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.h"
#include "app/runtime.h"
#include "app/commands/daemon.h"
#include "app/commands/trading_replies.h"
#include "app/tests/app_test_util.h"
#include "tests/support/coins_fixture.h"
#include "client/daemon_api.h"
#include "client/daemon_client.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/run_awaitable.h"

namespace {

using namespace zorvan;

// Argument 1: the 500-coin reply; 0: an empty coin list, which shows the fixed cost of a call.
test::DaemonStandIn& stand_in(std::int64_t full) {
    static test::DaemonStandIn big, small;
    static bool scripted = [] {
        big.on_json("GET", "/v1/coins", test::body());
        small.on_json("GET", "/v1/coins", R"({"coins":[],"not_resumed":[]})");
        return true;
    }();
    (void)scripted;
    return full ? big : small;
}

class TextReply final : public app::Reply {
public:
    void resolve(nlohmann::json) override { done_.set_value(false); }
    void resolve_text(std::string text) override {
        size_ = text.size();
        done_.set_value(true);
    }
    void reject(nlohmann::json) override { done_.set_value(false); }
    bool wait() { return done_.get_future().get(); }
    std::size_t size_ = 0;

private:
    std::promise<bool> done_;
};

void BM_DaemonCoinsThroughDispatcher(benchmark::State& state) {
    auto& daemon = stand_in(state.range(0));
    app::testing::Harness h;
    app::VpsRecord vps{daemon.host(), 22, daemon.port(), "", daemon.pin(), ""};
    if (!h.state->store->save_settings(app::Settings{vps, std::nullopt}) ||
        !h.state->store->set_secret(app::daemon_pairing_token, "bench-token")) {
        state.SkipWithError("no state");
        return;
    }
    std::size_t written = 0;
    for (auto _ : state) {
        auto reply = std::make_shared<TextReply>();
        app::invoke_handler(app::Call{"daemon_coins", nlohmann::json::object(), false, reply}, h.app, h.state,
                            h.links);
        if (!reply->wait()) {
            state.SkipWithError("daemon_coins did not answer its record");
            return;
        }
        written = reply->size_;
    }
    state.counters["answer_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_DaemonCoinsThroughDispatcher)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DaemonCoinsTransferAlone(benchmark::State& state) {
    auto& daemon = stand_in(state.range(0));
    for (auto _ : state) {
        auto client = client::DaemonClient::create(daemon.host(), "bench-token", daemon.pin(), daemon.port());
        if (!client) {
            state.SkipWithError("no client");
            return;
        }
        auto text = test::run_awaitable(client.value().call_text(client::api::coins(false)));
        if (!text) {
            state.SkipWithError("transfer failed");
            return;
        }
        benchmark::DoNotOptimize(text.value().size());
    }
}
BENCHMARK(BM_DaemonCoinsTransferAlone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same transfer as a task on the commands' runtime (its event loop and strands), to tell the
// loop's share from the command's.
void BM_DaemonCoinsTransferOnTheRuntime(benchmark::State& state) {
    auto& daemon = stand_in(state.range(0));
    for (auto _ : state) {
        std::promise<bool> done;
        app::runtime().spawn([&]() -> boost::asio::awaitable<void> {
            auto client = client::DaemonClient::create(daemon.host(), "bench-token", daemon.pin(), daemon.port());
            bool ok = false;
            if (client) {
                auto text = co_await client.value().call_text(client::api::coins(false));
                ok = static_cast<bool>(text);
            }
            done.set_value(ok);
        }());
        if (!done.get_future().get()) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
}
BENCHMARK(BM_DaemonCoinsTransferOnTheRuntime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command's own work on the reply: reading it into its record and writing it back. A long
// list is read in parts side by side: the time is the wall clock's, the CPU time that of every
// thread of the process.
void BM_DaemonCoinsReadWriteAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto reply = client::decode<app::commands::CoinsReply>(test::body());
        if (!reply) {
            state.SkipWithError("unreadable");
            return;
        }
        auto answer = app::commands::resolve_record(std::move(*reply));
        benchmark::DoNotOptimize(answer.text);
    }
}
BENCHMARK(BM_DaemonCoinsReadWriteAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
