// The web view's page process going down under the running client (as the engine's own crashes
// do): the client loads its page again in a new process and the user finds what they left, the
// screen, the pairing and the account session.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace zorvan::drill {
namespace {

using test::eventually;
using test::PairedClient;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;

class PageCrash : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

TEST_F(PageCrash, ThePageComesBackAsTheTerminalWithPairingAndSessionKept) {
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 500ms});
    PairedClient client({.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
                         .refresh_token = "drill-refresh", .locale = "ru"},
                        {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(test::refused_port())}});
    client.open(client_binary);
    WebDriver& page = client.driver();
    const pid_t app = client_process(page.pid());
    ASSERT_GT(app, 0);
    ASSERT_TRUE(extension_in_every_page_process(app));
    const auto before = page_processes(app);
    ASSERT_FALSE(before.empty());
    // A signal the engine handles itself (SIGSEGV from outside) would not end it.
    const std::size_t asked_before = daemon.requests().size();
    const std::size_t subscribed_before = daemon.stream_commands().size();
    for (pid_t p : before) ::kill(p, SIGKILL);

    // WebKit ends the WebDriver session with the page's process, so the new page is seen from
    // outside: by the client's log, its processes and what it asks the daemon.
    const fs::path log = client.log_file();
    auto count = [&](const std::string& line) {
        const std::string text = read_all(log);
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (count("page opened") < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
    ASSERT_EQ(count("page opened"), 2) << read_all(log);
    EXPECT_EQ(count("the page's process ended; loading the page again reason=\"crashed\""), 1) << read_all(log);
    EXPECT_EQ(client_process(page.pid()), app) << "the client's process did not stay";
    const auto now = page_processes(app);
    EXPECT_FALSE(now.empty());
    EXPECT_NE(now, before);
    // The new process hands long answers over the same way as the first.
    EXPECT_TRUE(extension_in_every_page_process(app));

    // The new page is the terminal again, paired and signed in: it loads the chart's candles
    // from the daemon with the stored token and subscribes to the chart's stream once more (the
    // sign-in screen or the setup would ask for neither).
    bool candles = false;
    while (!candles && std::chrono::steady_clock::now() < until + 30s) {
        const auto sent = daemon.requests();
        for (std::size_t i = asked_before; i < sent.size(); ++i) {
            candles = candles || (test::match_daemon_endpoint(sent[i].method, sent[i].target) == "klines" &&
                                  sent[i].header("authorization") == "Bearer " + daemon.token());
        }
        if (!candles) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(candles) << "the new page asked the daemon for no candles";
    EXPECT_TRUE([&] {
        for (auto t = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < t;) {
            if (daemon.stream_commands().size() > subscribed_before) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }()) << "the new page did not subscribe to the stream";
}

}  // namespace
}  // namespace zorvan::drill
