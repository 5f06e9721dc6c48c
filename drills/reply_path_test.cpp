// The window's answers to the page through a long session: commands whose account service
// accepts the connection and never answers run into their time limits and are answered long
// after they were asked, in a window that has already answered hundreds of others. The window
// must answer each of them and stay up.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "tests/support/black_hole.h"
#include "tests/support/paired_client.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zorvan::test::BlackHole;
using zorvan::test::PairedClient;
using zorvan::test::StatefulDaemon;
using zorvan::test::StatefulDaemonOptions;
using zorvan::test::WebDriver;
using zorvan::drill::client_binary;
using zorvan::drill::display_available;

namespace {

// The client's own process: the one program the driver started.
pid_t client_pid(WebDriver& driver) {
    std::ifstream children("/proc/" + std::to_string(driver.pid()) + "/task/" + std::to_string(driver.pid()) +
                           "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
}

bool alive(pid_t pid) { return pid > 0 && fs::exists("/proc/" + std::to_string(pid)); }

// Posts commands from the page and keeps what each came back with in window.__answers.
const char* const start_calls = R"(
    const [cmds] = arguments;
    window.__answers = window.__answers || [];
    for (const cmd of cmds) {
        const at = window.__answers.length;
        window.__answers.push(null);
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd, args: {}}))
            .then(t => { window.__answers[at] = {resolved: String(t)}; },
                  e => { window.__answers[at] = e.message.startsWith('{') ? JSON.parse(e.message)
                                                                           : {transport_error: String(e)}; });
    }
    return window.__answers.length;)";

// Runs `count` short commands one after the other, as a long session would have.
const char* const many_short_calls = R"(
    const [count, done] = [arguments[0], arguments[arguments.length - 1]];
    (async () => {
        let ok = 0;
        for (let i = 0; i < count; i++) {
            const t = await window.webkit.messageHandlers.ipc.postMessage(
                JSON.stringify({cmd: i % 2 ? 'plugin:app|version' : 'app_platform', args: {}})).catch(e => e.message);
            if ('ok' in JSON.parse(t)) ok++;
        }
        done(ok);
    })();)";

class ReplyPath : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

TEST_F(ReplyPath, AnswersAfterTheirTimeLimitKeepTheWindowUp) {
    BlackHole hole;
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    PairedClient client({.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
                         .refresh_token = "drill-refresh", .locale = "ru"},
                        {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(hole.port())}});
    client.open(client_binary);
    WebDriver& page = client.driver();
    const pid_t pid = client_pid(page);
    ASSERT_TRUE(alive(pid));

    // In rounds of 10, so that a round stays well within one script's time even where a loaded
    // machine takes a second for a reply.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(page.execute_async(many_short_calls, json::array({10})), json(10));

    // Sign-in pressed twice, then an account command: each runs into its time limit (15 s for
    // sign-in, 20 s for the account's API) and is answered long after it was asked. Rounds
    // follow each other so that some answers come while the page says nothing, others while it
    // goes on asking.
    std::size_t asked = 0;
    for (int round = 0; round < 3; ++round) {
        asked = page.execute(start_calls, json::array({json::array({"login_start", "login_start", "lab_lists"})}))
                    .get<std::size_t>();
        if (round == 1) {
            for (int i = 0; i < 5; ++i) ASSERT_EQ(page.execute_async(many_short_calls, json::array({10})), json(10));
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        json answers;
        do {
            std::this_thread::sleep_for(500ms);
            ASSERT_TRUE(alive(pid)) << "the client ended in round " << round;
            answers = page.execute("return window.__answers");
        } while (std::count(answers.begin(), answers.end(), json(nullptr)) > 0 &&
                 std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(answers.size(), asked);
        for (const json& a : answers) {
            ASSERT_TRUE(a.is_object() && a.contains("err")) << answers.dump();
        }
    }
    EXPECT_GT(hole.accepted(), 0u) << "nothing reached the account service";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(alive(pid));
    EXPECT_EQ(zorvan::test::invoke_in_page(page, "plugin:app|version").contains("ok"), true);
}

}  // namespace
