// Drills of a black-holed network in the real window: a peer that accepts the connection, reads
// what the client sends and never answers, so that every request runs to its own time limit
// (15 s for the device sign-in, 20 s for the account API, 120 s for the daemon) while the user
// goes on pressing. The client's process must stay up through all of it, every command must come
// back with its transport error in the interface's words, and the page must still answer.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "tests/support/black_hole.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace zorvan::drill {
namespace {

using test::BlackHole;
using test::eventually;
using test::PairedClient;
using test::Pairing;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;

const char* const account_unreachable = "нет связи с сайтом VOKLA: ";

Pairing pairing_with(const StatefulDaemon& daemon, std::string refresh_token) {
    return {.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
            .refresh_token = std::move(refresh_token), .locale = "ru"};
}

std::map<std::string, std::string> account_service_at(std::uint16_t port) {
    return {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(port)}};
}

// The account service's transport error as the command answers it, in the interface's words:
// code, message and the transport's own text as the detail.
::testing::AssertionResult account_unreachable_answer(const json& answer, const std::string& what) {
    if (!answer.is_object()) return ::testing::AssertionFailure() << what << " never answered";
    const json& reply = answer["reply"];
    const json err = reply.value("err", json());
    if (!err.is_object() || err.value("code", "") != "cabinet_unreachable") {
        return ::testing::AssertionFailure() << what << " answered " << reply.dump();
    }
    const std::string message = err.value("message", "");
    const std::string detail = err.contains("params") ? err["params"].value("detail", "") : "";
    if (detail.empty() || message != account_unreachable + detail) {
        return ::testing::AssertionFailure() << what << ": the message does not read as the transport error: "
                                             << reply.dump();
    }
    return ::testing::AssertionSuccess() << what << " after " << answer["ms"] << " ms: " << message;
}

class BlackHoleDrill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

TEST_F(BlackHoleDrill, SignInPressedThreeTimesAgainstASilentAccountService) {
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 500ms});
    BlackHole account;
    PairedClient client(pairing_with(daemon, ""), account_service_at(account.port()));
    client.open(client_binary, "login");
    WebDriver& page = client.driver();
    const std::string ready =
        "const b = document.querySelector('[data-screen=login] button.primary');"
        "return !!b && !b.disabled && b.innerText.trim() === 'Войти через VOKLA'";
    for (int press = 1; press <= 3; ++press) try {
        ASSERT_TRUE(eventually(page, ready, 60s)) << "press " << press << ": " << page_text(page);
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(click(page, "[data-screen=login] button.primary"));
        // The press clears the last error and waits on the service.
        ASSERT_TRUE(eventually(page, "return !document.querySelector('.login__error')", 12s)) << page_text(page);
        ASSERT_TRUE(eventually(page,
                               "const e = document.querySelector('.login__error');"
                               "return !!e && e.innerText.startsWith(" + json(account_unreachable).dump() + ")",
                               45s))
            << "press " << press << ": " << page_text(page) << "\n" << read_all(client.log_file());
        const auto waited = std::chrono::steady_clock::now() - pressed;
        // The answer came from the time limit, not from a refused connection.
        EXPECT_GE(waited, 14s) << "press " << press;
        std::cout << "sign-in press " << press << " answered after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms: "
                  << page.execute("return document.querySelector('.login__error').innerText").get<std::string>()
                  << std::endl;
    } catch (const std::exception& e) {
        FAIL() << "press " << press << ": " << after_failure(client, e);
    }
    client.screenshot("drill-blackhole-sign-in");
    EXPECT_GE(account.accepted(), 3u);
    EXPECT_GT(account.swallowed_bytes(), 0u) << "the client never sent its handshake";
    EXPECT_TRUE(still_up(client));
    // And the screen still works: a further press waits on the service again.
    ASSERT_TRUE(eventually(page, ready, 60s)) << page_text(page);
    EXPECT_EQ(page_process_ends(client), 0) << read_all(client.log_file());
}

// The update check and two lab commands at once, twice over: the second round's requests start
// after the first one's ran into their limits.
void account_commands_into_the_silence(PairedClient& client) {
    WebDriver& page = client.driver();
    for (int round = 1; round <= 2; ++round) {
        const std::string r = std::to_string(round);
        fire(page, "update" + r, "app_update_check");
        fire(page, "lists" + r, "lab_lists");
        fire(page, "list" + r, "lab_list", {{"page", 1}});
        for (const char* id : {"update", "lists", "list"}) {
            const json answer = fired_answer(page, id + r, 90s);
            EXPECT_TRUE(account_unreachable_answer(answer, id + r));
            // The sign-in is refreshed first (15 s for the token grant), then the request itself (20 s).
            if (answer.is_object()) {
                EXPECT_GE(answer["ms"].get<double>(), 14000.0) << id << r;
            }
        }
        ASSERT_TRUE(still_up(client));
    }
}

TEST_F(BlackHoleDrill, UpdateCheckAndLabCommandsFromTheTerminal) {
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 500ms});
    BlackHole account;
    PairedClient client(pairing_with(daemon, "drill-refresh"), account_service_at(account.port()));
    client.open(client_binary);
    WebDriver& page = client.driver();
    try {
        account_commands_into_the_silence(client);
        if (HasFatalFailure()) return;
        // The lab tab says so in its own place.
        ASSERT_TRUE(click(page, "[data-tab-id=lab]"));
        EXPECT_TRUE(eventually(page,
                               "const e = document.querySelector('.lab__error');"
                               "return !!e && e.innerText.startsWith(" + json(account_unreachable).dump() + ")",
                               90s))
            << page_text(page);
    } catch (const std::exception& e) {
        FAIL() << after_failure(client, e);
    }
    client.screenshot("drill-blackhole-lab");
    EXPECT_TRUE(still_up(client));
    EXPECT_GE(account.accepted(), 6u);
    EXPECT_EQ(page_process_ends(client), 0) << read_all(client.log_file());
}

// Signed in with no server yet: the setup screen asks nothing on its own, so the answers come to
// a quiet page.
TEST_F(BlackHoleDrill, UpdateCheckAndLabCommandsFromTheQuietSetupScreen) {
    BlackHole account;
    PairedClient client({.refresh_token = "drill-refresh", .locale = "ru"}, account_service_at(account.port()));
    client.open(client_binary, "setup");
    try {
        account_commands_into_the_silence(client);
    } catch (const std::exception& e) {
        FAIL() << after_failure(client, e);
    }
    client.screenshot("drill-blackhole-setup");
    EXPECT_TRUE(still_up(client));
    EXPECT_EQ(page_process_ends(client), 0) << read_all(client.log_file());
}

TEST_F(BlackHoleDrill, DaemonGoesSilentDuringTradingCommandsAndTheStream) {
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    BlackHole route(daemon.port());
    Pairing pairing = pairing_with(daemon, "drill-refresh");
    pairing.daemon_port = route.port();
    PairedClient client(pairing, account_service_at(test::refused_port()));
    client.open(client_binary);
    WebDriver& page = client.driver();
    const std::string market_store =
        "const app = document.querySelector('#app').__vue_app__;"
        "const m = app && app.config.globalProperties.$pinia._s.get('market');";
    ASSERT_TRUE(eventually(page, market_store + "return !!m && m.candles.length > 0", 30s)) << page_text(page);
    ASSERT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 30s)) << page_text(page);

    route.swallow();
    const auto silent = std::chrono::steady_clock::now();
    fire(page, "coins", "daemon_coins", {{"all", false}});
    fire(page, "balance", "daemon_account_balance", json::object());
    fire(page, "watchlist", "daemon_watchlist", json::object());
    fire(page, "stop", "daemon_coin_stop", {{"symbol", "BTCUSDT"}, {"kind", "close_and_stop"}});
    // The stream hears nothing more: its keep-alive gives up on the silent daemon.
    EXPECT_TRUE(eventually(page, "return !document.querySelector('.schip__btn.tone-ok')", 90s)) << page_text(page);
    std::cout << "the stream was seen lost after "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - silent).count()
              << " s" << std::endl;
    client.screenshot("drill-blackhole-daemon-stream-lost");
    ASSERT_TRUE(still_up(client));

    for (const char* id : {"coins", "balance", "watchlist", "stop"}) {
        const json answer = fired_answer(page, id, 150s);
        ASSERT_TRUE(answer.is_object()) << id << " never answered";
        const json err = answer["reply"].value("err", json());
        EXPECT_EQ(err.value("code", ""), "transport_timeout") << id << ": " << answer.dump();
        EXPECT_EQ(err.value("message", ""), "сервер не ответил вовремя") << id;
        EXPECT_GE(answer["ms"].get<double>(), 110000.0) << id << " did not wait for its limit";
    }
    // The interface's own words for it.
    const json words = page.execute(
        "const app = document.querySelector('#app').__vue_app__;"
        "return app.config.globalProperties.$t('errors.transport_timeout')");
    EXPECT_EQ(words, "сервер не ответил вовремя. Проверьте интернет; если не поможет — что сервер включён");
    ASSERT_TRUE(still_up(client));

    // The route comes back: new commands get through, and the stream with them.
    route.relay(daemon.port());
    const json coins = test::invoke_in_page(page, "daemon_coins", {{"all", false}});
    EXPECT_TRUE(coins.contains("ok")) << coins.dump();
    EXPECT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 120s))
        << "the stream did not come back; open connections into the silence: " << route.open_connections() << "\n"
        << page_text(page);
    client.screenshot("drill-blackhole-daemon-back");
    EXPECT_TRUE(still_up(client));
    EXPECT_EQ(page_process_ends(client), 0) << read_all(client.log_file());
}

}  // namespace
}  // namespace zorvan::drill
