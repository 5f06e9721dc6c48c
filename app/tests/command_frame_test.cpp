// The road of a daemon command through the dispatcher, the event loop and the blocking pool,
// against the TLS daemon stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands/command.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "app/tests/app_test_util.h"
#include "tests/support/daemon_stand_in.h"

namespace zorvan::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Harness;
using testing::Outcome;
using testing::WaitableReply;
using Clock = std::chrono::steady_clock;

constexpr char cache_reply[] = R"({"series":[],"total_rows":3,"db_bytes":10})";

void pair_with(Harness& h, const test::DaemonStandIn& daemon, std::string pin = "") {
    VpsRecord vps{daemon.host(), 22, daemon.port(), "", pin.empty() ? daemon.pin() : pin, ""};
    ASSERT_TRUE(h.state->store->save_settings(Settings{vps, std::nullopt}));
    ASSERT_TRUE(h.state->store->set_secret(daemon_pairing_token, "tok-77"));
}

std::shared_ptr<WaitableReply> start(Harness& h, const std::string& name, json args = json::object(),
                                     Runtime* rt = nullptr) {
    auto reply = std::make_shared<WaitableReply>();
    Call call{name, std::move(args), false, reply};
    bool handled = rt ? invoke_handler(std::move(call), h.app, h.state, h.links, *rt)
                      : invoke_handler(std::move(call), h.app, h.state, h.links);
    EXPECT_TRUE(handled) << name;
    return reply;
}

TEST(DaemonRoad, ReplyRecordAndTheRefusalsOnTheWay) {
    test::DaemonStandIn daemon;
    daemon.on_json("GET", "/v1/cache", cache_reply);
    Harness h;
    // No server yet: the target's refusal, and nothing reaches the daemon.
    Outcome none = h.call("daemon_cache_stats");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.value["code"], "vps_not_connected");

    pair_with(h, daemon);
    Outcome out = h.call("daemon_cache_stats");
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value, json::parse(R"({"series":[],"total_rows":3,"db_bytes":10,"backtest_bytes":0})"));
    auto sent = daemon.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/v1/cache");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-77");

    // The daemon's error reply and a changed certificate come back as their error replies.
    daemon.replace("GET", "/v1/cache", {.status = 500, .body = R"({"code":"refused","message":"нет"})"});
    EXPECT_EQ(h.call("daemon_cache_stats").value["code"], "refused");
    pair_with(h, daemon, std::string(64, 'b'));
    EXPECT_EQ(h.call("daemon_cache_stats").value["code"], "pin_mismatch");
}

// A slow daemon holds no thread: 64 stalled commands wait together, and commands that need no
// daemon answer meanwhile.
TEST(DaemonRoad, StalledDaemonCallsWaitTogetherAndHoldNoThread) {
    test::DaemonStandIn daemon;
    daemon.on("GET", "/v1/cache", {.status = 200, .body = cache_reply, .delay = 1000ms});
    Harness h;
    pair_with(h, daemon);
    const auto begin = Clock::now();
    std::vector<std::shared_ptr<WaitableReply>> stalled;
    for (int i = 0; i < 64; ++i) stalled.push_back(start(h, "daemon_cache_stats"));

    // Synchronous: answered before the dispatcher returns. A task: answered while every daemon
    // call is still waiting for its reply.
    auto version = start(h, "app_version");
    EXPECT_EQ(version->answers(), 1);
    Outcome locale = start(h, "set_locale", {{"tag", "ru-RU"}})->wait();
    EXPECT_TRUE(locale.ok);
    int answered_meanwhile = 0;
    for (auto& r : stalled) answered_meanwhile += r->answers();
    EXPECT_EQ(answered_meanwhile, 0);

    for (auto& r : stalled) {
        Outcome out = r->wait();
        EXPECT_TRUE(out.ok) << out.value;
    }
    // One after the other, or a thread each on the loop's few threads, would take 16 s or more.
    EXPECT_LT(Clock::now() - begin, 10s);
    EXPECT_EQ(daemon.requests().size(), 64u);
}

// Closing: the tasks in flight are cancelled, their replies dropped, the pools joined.
TEST(RuntimeShutdown, FiftyCommandsInFlightEndWithinTheGrace) {
    test::DaemonStandIn daemon;
    daemon.on("GET", "/v1/cache", {.status = 200, .body = cache_reply, .delay = 60000ms});
    Harness h;
    pair_with(h, daemon);
    auto rt = std::make_unique<Runtime>(RuntimeSizes{2, 2});
    std::vector<std::shared_ptr<WaitableReply>> replies;
    for (int i = 0; i < 50; ++i) replies.push_back(start(h, "daemon_cache_stats", json::object(), rt.get()));
    while (daemon.requests().size() < 50) std::this_thread::sleep_for(5ms);

    const auto begin = Clock::now();
    rt->shutdown(1500ms);
    // Cancellation unwinds every task at once; the grace is only the upper bound.
    EXPECT_LT(Clock::now() - begin, 1500ms);
    EXPECT_EQ(rt->in_flight(), 0u);
    for (auto& r : replies) EXPECT_EQ(r->answers(), 0);

    // After the close nothing starts: the call is dropped unanswered.
    auto late = start(h, "daemon_cache_stats", json::object(), rt.get());
    rt.reset();
    EXPECT_EQ(late->answers(), 0);
}

// Tasks that do not unwind in time (work on the blocking pool cannot be interrupted) are
// destroyed unrun once the pools are joined.
TEST(RuntimeShutdown, WorkThatOutlivesTheGraceIsDroppedWithItsTask) {
    Runtime rt(RuntimeSizes{1, 1});
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false, resumed = false;
    // Named: a coroutine lambda's captures live in the lambda, which must outlive the task.
    auto task = [&]() -> boost::asio::awaitable<void> {
        auto hold = [&] {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        };
        co_await rt.blocking(hold);
        resumed = true;
    };
    rt.spawn(task());
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(200ms);
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    });
    rt.shutdown(50ms);
    releaser.join();
    EXPECT_FALSE(resumed);
}

// A credential store that answers only when told to: the keyring behind a prompt.
class HeldCredentials final : public platform::CredentialStore {
public:
    platform::CredentialRead read(std::string_view name) override {
        std::unique_lock lock(mutex);
        ++reads;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        auto it = entries.find(std::string(name));
        if (it == entries.end()) return std::optional<std::string>{};
        return std::optional<std::string>{it->second};
    }
    std::optional<platform::CredentialError> write(std::string_view name, std::string_view value) override {
        std::lock_guard lock(mutex);
        entries[std::string(name)] = std::string(value);
        return std::nullopt;
    }
    std::optional<platform::CredentialError> remove(std::string_view name) override {
        std::lock_guard lock(mutex);
        entries.erase(std::string(name));
        return std::nullopt;
    }
    void let_through() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> entries;
    int reads = 0;
    bool open = false;
};

// The two synchronous commands that read the keyring never wait for it on the calling thread.
TEST(DaemonRoad, KeyringReadsOfSynchronousCommandsLeaveTheCallingThread) {
    auto keyring = std::make_shared<HeldCredentials>();
    keyring->entries["vps_maintenance_ssh_key"] = "key";
    keyring->entries["daemon_pairing_token"] = "tok";
    Harness h(keyring, StorageLog::blocking_pool);
    ASSERT_TRUE(h.state);
    ASSERT_TRUE(h.state->store->save_settings(Settings{VpsRecord{"203.0.113.9", 22, 8443, "", std::string(64, 'a'), ""},
                                                       std::nullopt}));
    auto key = start(h, "pairing_has_maintenance_key");
    auto code = start(h, "pairing_code");
    EXPECT_EQ(key->answers(), 0);  // returned at once, the keyring still holding its answer
    EXPECT_EQ(code->answers(), 0);
    keyring->let_through();
    Outcome has_key = key->wait();
    EXPECT_TRUE(has_key.ok);
    EXPECT_EQ(has_key.value, true);
    EXPECT_TRUE(code->wait().ok);
    // Now cached: answered before the dispatcher returns.
    EXPECT_EQ(start(h, "pairing_has_maintenance_key")->answers(), 1);
    EXPECT_EQ(start(h, "pairing_code")->answers(), 1);
}

}  // namespace
}  // namespace zorvan::app
