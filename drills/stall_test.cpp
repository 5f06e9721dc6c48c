// Drills of a live stream that goes quiet in the middle, in the real window on a loaded machine:
// a relay between the client and the daemon keeps the established TLS connection open and stops
// passing its bytes (both ways, or one way only) for longer than the stream's keep-alive allows,
// or the whole route pauses, new connections included, until the client has given up and tried
// again. The client must notice by itself, say it is reconnecting, open a new stream (which the
// relay lets through), subscribe the watched chart again and show live candles once more.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "tests/support/busy_loops.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/stall_relay.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace zorvan::drill {
namespace {

using test::BusyLoops;
using test::eventually;
using test::PairedClient;
using test::Pairing;
using test::StallRelay;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;
using Clock = std::chrono::steady_clock;

// The stream's own limits: a ping every 15 s, a daemon given up after 45 s without a frame, the
// first reconnection 1 s later. A direction that stalls right after a ping is noticed within one
// ping period and the idle limit; the rest is slack for a loaded machine.
constexpr auto keep_alive_limit = 15s + 45s + 1s;
// A connection attempt caught in the route's pause ends after its own limit of 20 s; the next
// one follows after at most the longest back-off, 15 s.
constexpr auto attempt_limit = 20s + 15s;
constexpr auto honest_slack = 60s;

const std::string market_store =
    "const app = document.querySelector('#app').__vue_app__;"
    "const m = app && app.config.globalProperties.$pinia._s.get('market');";

// Records every change of the stream's state the page takes in, with the reason it was given.
const std::string watch_stream_status = market_store + R"(
    window.__statuses = [{connected: m.connected, note: m.connectionNote}];
    m.$subscribe(() => {
        if (window.__statuses[window.__statuses.length - 1].connected !== m.connected)
            window.__statuses.push({connected: m.connected, note: m.connectionNote});
    }, {detached: true});
    return true;)";

struct Case {
    const char* name;
    unsigned directions;  // stalled for good on the connection of the time
    bool whole_route = false;  // instead: everything pauses, until the client has tried again
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StallDrill : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

// The daemon's stream commands that came after the first `from`.
std::vector<std::string> commands_since(const StatefulDaemon& daemon, std::size_t from) {
    auto all = daemon.stream_commands();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

TEST_P(StallDrill, TheStreamComesBackByItselfAndTheChartIsSubscribedAgain) {
    const Case& c = GetParam();
    // A loaded machine, not a starved one: the other window tests run beside this one, so one
    // loop for every two cores, up to three.
    const int loops = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 3);
    BusyLoops busy(loops, 600s);
    ASSERT_EQ(busy.size(), static_cast<std::size_t>(loops));
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    StallRelay relay(daemon.port());
    Pairing pairing{.daemon_port = relay.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
                    .refresh_token = "drill-refresh", .locale = "ru"};
    PairedClient client(pairing, {{"ZORVAN_ACCOUNT_SERVICE_URL",
                                   "https://127.0.0.1:" + std::to_string(test::refused_port())}});
    client.open(client_binary);
    WebDriver& page = client.driver();
    try {
        ASSERT_TRUE(eventually(page, market_store + "return !!m && m.candles.length > 0 && m.connected", 90s))
            << page_text(page);
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 90s)) << page_text(page);
        // The chart subscribes once its candles are in; that may reach the daemon a moment later.
        std::vector<std::string> subscribed;
        for (auto until = Clock::now() + 60s; subscribed.empty() && Clock::now() < until;
             subscribed = daemon.stream_commands())
            std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(subscribed.empty()) << "the chart subscribed to nothing";
        const std::string watched = subscribed.back();
        const std::size_t upgrades = daemon.stream_connections();
        const std::size_t commands = daemon.stream_commands().size();
        ASSERT_EQ(page.execute(watch_stream_status), json(true));

        auto stalled = Clock::now();
        auto limit = keep_alive_limit + honest_slack;
        if (c.whole_route) {
            const std::size_t accepted = relay.accepted();
            relay.pause();
            // The client gives up on its connection and tries again, into the pause.
            ASSERT_TRUE(eventually(page, market_store + "return !m.connected", keep_alive_limit + honest_slack))
                << page_text(page);
            client.screenshot("drill-stall-whole_route-away");
            for (auto until = Clock::now() + honest_slack; relay.accepted() == accepted && Clock::now() < until;)
                std::this_thread::sleep_for(100ms);
            ASSERT_GT(relay.accepted(), accepted) << "no new attempt while the route was paused";
            EXPECT_EQ(daemon.stream_connections(), upgrades);
            relay.resume();
            stalled = Clock::now();
            limit = attempt_limit + honest_slack;
        } else {
            relay.stall(c.directions);
        }

        // A new stream reaches the daemon through the relay.
        bool upgraded = false;
        while (!(upgraded = daemon.stream_connections() > upgrades) && Clock::now() - stalled < limit)
            std::this_thread::sleep_for(100ms);
        const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stalled);
        ASSERT_TRUE(upgraded) << "no new stream within " << limit.count() << " s; statuses: "
                              << page.execute("return window.__statuses").dump() << "\n"
                              << page_text(page);
        std::cout << c.name << ": a new stream reached the daemon " << back.count() << " ms after the "
                  << (c.whole_route ? "route came back" : "stall") << std::endl;

        // The page was told the stream went, and why; then that it came back.
        ASSERT_TRUE(eventually(page, market_store + "return m.connected", 60s)) << page_text(page);
        const json statuses = page.execute("return window.__statuses");
        ASSERT_TRUE(statuses.is_array() && statuses.size() >= 3) << statuses;
        EXPECT_EQ(statuses[1], json({{"connected", false}, {"note", "сервер не отвечает"}})) << statuses;
        EXPECT_EQ(statuses.back()["connected"], true) << statuses;

        // The watched chart is subscribed again on the new stream.
        bool resubscribed = false;
        for (auto until = Clock::now() + 60s; !resubscribed && Clock::now() < until;) {
            for (const auto& cmd : commands_since(daemon, commands)) resubscribed = resubscribed || cmd == watched;
            if (!resubscribed) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(resubscribed) << "expected " << watched << " again; got after the stall:\n"
                                  << ::testing::PrintToString(commands_since(daemon, commands));

        // Live candles flow into the chart again.
        const json revision = page.execute(market_store + "return m.revision");
        ASSERT_TRUE(revision.is_number_integer()) << revision;
        EXPECT_TRUE(eventually(page, market_store + "return m.revision >= " + std::to_string(revision.get<int>() + 5), 60s))
            << "no live candles after the stream came back\n" << page_text(page);
        EXPECT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 60s)) << page_text(page);
        EXPECT_GE(relay.flowing(), 1u);
    } catch (const std::exception& e) {
        FAIL() << after_failure(client, e);
    }
    client.screenshot(std::string("drill-stall-") + c.name);
    EXPECT_TRUE(still_up(client));
    EXPECT_EQ(page_process_ends(client), 0) << read_all(client.log_file());
}

INSTANTIATE_TEST_SUITE_P(Directions, StallDrill,
                         ::testing::Values(Case{"both", StallRelay::to_server | StallRelay::to_client},
                                           Case{"to_client", StallRelay::to_client},
                                           Case{"to_server", StallRelay::to_server},
                                           Case{"whole_route", 0, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvan::drill
