// The page loaded again while the client starts (a reload at once, as the page does after it has
// written its language and theme, or the page's process going down and coming back): whatever
// moment it falls on, the new page gets the live stream, its state, tickers and candles, as the
// first page would have.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "tests/support/busy_loops.h"
#include "tests/support/cannot_run.h"
#include "tests/support/stand_ins/stateful_daemon.h"

namespace zorvan::drill {
namespace {

using test::BusyLoops;
using test::eventually;
using test::PairedClient;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;

const std::string market_store =
    "const app = document.querySelector('#app') && document.querySelector('#app').__vue_app__;"
    "const m = app && app.config.globalProperties.$pinia._s.get('market');";

// The live state has reached this page: the stream is up (and the header says so), a ticker
// came, and a live candle was applied to the chart's series after it loaded.
const std::string live_reached_page = market_store + R"(
    if (!m || !m.connected || m.candles.length === 0 || Object.keys(m.quotes).length === 0) return false;
    if (!document.querySelector('.schip__btn.tone-ok')) return false;
    if (window.__revisionAtFirstLook === undefined) { window.__revisionAtFirstLook = m.revision; return false; }
    return m.revision > window.__revisionAtFirstLook;)";

struct Moment {
    const char* name;
    std::chrono::milliseconds after_start;
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name; }

class EarlyReload : public ::testing::TestWithParam<Moment> {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

// The stream's first connection, a ticker and a candle come within seconds of a page's start;
// the rest is room for a loaded machine.
constexpr auto live_limit = 60s;

// A loaded machine, not a starved one: the other window tests run beside these.
int busy_loop_count() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 3); }

test::Pairing pairing_with(const StatefulDaemon& daemon) {
    return {.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
            .refresh_token = "drill-refresh", .locale = "ru"};
}

const std::map<std::string, std::string> no_account_service = {
    {"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(test::refused_port())}};

std::string what_the_page_has(WebDriver& page) {
    return page.execute(market_store + "return m ? {connected: m.connected, note: m.connectionNote, candles: "
                                       "m.candles.length, quotes: Object.keys(m.quotes).length, revision: m.revision}"
                                       " : 'no market store'")
        .dump();
}

TEST_P(EarlyReload, TheNewPageGetsTheLiveStream) {
    const Moment& moment = GetParam();
    BusyLoops busy(busy_loop_count(), 600s);
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 300ms});
    PairedClient client(pairing_with(daemon), no_account_service);
    client.start(client_binary);
    WebDriver& page = client.driver();
    try {
        std::this_thread::sleep_for(moment.after_start);
        page.execute("window.__before_reload = true; location.reload(); return true;");
        ASSERT_TRUE(eventually(page, "return !window.__before_reload && "
                                     "!!document.querySelector('[data-screen=\"terminal\"]')", 90s))
            << page_text(page);
        EXPECT_TRUE(eventually(page, live_reached_page, live_limit))
            << "the live stream did not reach the page loaded again " << moment.after_start.count()
            << " ms after start; the page has " << what_the_page_has(page) << "\n"
            << page_text(page);
    } catch (const std::exception& e) {
        FAIL() << after_failure(client, e);
    }
    client.screenshot(std::string("drill-early-reload-") + moment.name);
    EXPECT_TRUE(still_up(client));
}

INSTANTIATE_TEST_SUITE_P(Moments, EarlyReload,
                         ::testing::Values(Moment{"at_0_2s", 200ms}, Moment{"at_0_5s", 500ms}, Moment{"at_1s", 1000ms},
                                           Moment{"at_2s", 2000ms}, Moment{"at_5s", 5000ms}),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

TEST(EarlyReloadAfterPageCrash, TheNewPageGetsTheLiveStream) {
    if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    BusyLoops busy(busy_loop_count(), 600s);
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 300ms});
    PairedClient client(pairing_with(daemon), no_account_service);
    // Launched by the test, so that a second session can reach the same client after its page's
    // process went down (which ends the first).
    client.launch(client_binary);
    try {
        ASSERT_TRUE(eventually(client.driver(), live_reached_page, live_limit)) << what_the_page_has(client.driver());
        const auto before = page_processes(client.launched_pid());
        ASSERT_FALSE(before.empty());
        for (pid_t p : before) ::kill(p, SIGKILL);
        const auto until = std::chrono::steady_clock::now() + 60s;
        auto opened = [&] {
            const std::string log = read_all(client.log_file());
            int n = 0;
            for (auto at = log.find("page opened"); at != std::string::npos; at = log.find("page opened", at + 1)) ++n;
            return n;
        };
        while (opened() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
        ASSERT_EQ(opened(), 2) << read_all(client.log_file());
        client.reattach();
        WebDriver& page = client.driver();
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('[data-screen=\"terminal\"]')", 90s))
            << page_text(page);
        EXPECT_TRUE(eventually(page, live_reached_page, live_limit))
            << "the live stream did not reach the page loaded after its process went down; the page has "
            << what_the_page_has(page) << "\n"
            << page_text(page);
        client.screenshot("drill-early-reload-after-page-crash");
        EXPECT_TRUE(still_up(client));
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\nclient log:\n" << read_all(client.log_file());
    }
}

}  // namespace
}  // namespace zorvan::drill
