// A long soak of the page's channel in the real window: 200 account replies of 1 KB to 1 MB full
// of Cyrillic text, fired from the page without waiting, some answered at once, some late inside
// the 20 s limit and some held past it (the client answers those with its transport error after
// 20 s), interleaved with refusals of the service and of the command itself, the daemon's live
// events all along, and reloads of the page with commands still out, over ten minutes or more.
// Every answer that came to a page still there must be whole and exact; the process must stay
// up; a crash of the web view's own page process is counted, reported and survived.
//
// ZORVAN_SOAK_SECONDS shortens or stretches the run for a look by hand (default 600).

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drills/window_drill.h"
#include "records/views/account.h"
#include "tests/support/cabinet_stand_in.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/cannot_run.h"

namespace zorvan::drill {
namespace {

using test::CabinetStandIn;
using test::eventually;
using test::LoggedRequest;
using test::PairedClient;
using test::StandInReply;
using test::StatefulDaemon;
using test::StatefulDaemonOptions;

constexpr int steps = 200;

enum class Kind { at_once, late, past_limit, service_refusal, command_refusal };

struct Step {
    Kind kind;
    std::size_t chars;  // of the Cyrillic note in the reply
};

// Sizes spread evenly on a log scale from 1 KB to 1 MB, in a shuffled order; the kinds cycle
// so that every stretch of the run holds all of them.
Step step_plan(int i) {
    const double at = static_cast<double>((i * 37) % steps) / (steps - 1);
    // Cyrillic letters take two bytes each in UTF-8.
    const auto chars = static_cast<std::size_t>(512.0 * std::pow(1024.0, at));
    static constexpr Kind cycle[] = {Kind::at_once, Kind::at_once,         Kind::late,
                                     Kind::at_once, Kind::service_refusal, Kind::at_once,
                                     Kind::past_limit, Kind::at_once,      Kind::command_refusal,
                                     Kind::at_once};
    return {cycle[i % std::size(cycle)], chars};
}

// The note of step i: its number, then a pangram over and over, cut to `chars` letters.
std::u16string note_of(int i, std::size_t chars) {
    static const std::u16string pangram = u"Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    const std::string number = std::to_string(i);
    std::u16string out = u"№" + std::u16string(number.begin(), number.end()) + u" ";
    while (out.size() < chars) out += pangram;
    out.resize(chars);
    return out;
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<int> page_param(const std::string& target) {
    const auto at = target.find("page=");
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(target.c_str() + at + 5);
}

// The service's answer to the listing of page i + 1.
std::optional<StandInReply> serve(const LoggedRequest& r) {
    if (r.method != "GET" || r.path() != "/api/v1/strategy/favorites") return std::nullopt;
    const auto page = page_param(r.target);
    if (!page || *page < 1 || *page > steps) return std::nullopt;
    const int i = *page - 1;
    const Step s = step_plan(i);
    if (s.kind == Kind::service_refusal) {
        return StandInReply{.status = 503, .body = json{{"message", "сервис на обслуживании, шаг " + std::to_string(i)}}.dump()};
    }
    records::FavoritesPage reply;
    records::Favorite f;
    f.favorite_id = 1000 + i;
    f.symbol = "BTCUSDT";
    f.strategy_id = "zorvan";
    f.timeframe = "60";
    f.optimization_period_days = 30;
    f.params = json{{"заметка", utf8(note_of(i, s.chars))}};
    reply.data.push_back(std::move(f));
    reply.meta = {{"current_page", *page}, {"last_page", steps}, {"total", steps}};
    StandInReply out{.body = records::write_account_reply(reply)};
    if (s.kind == Kind::late) out.delay = 14s;
    if (s.kind == Kind::past_limit) out.delay = 27s;
    return out;
}

// Fires step i from the page; its summary lands in window.__soak[i] once answered.
const char* const fire_step = R"(
    const [i, args] = arguments;
    window.__soak = window.__soak || {};
    const started = performance.now();
    window.__soak[i] = null;
    // The shell's answer comes as the text of the message's refusal (see the page's transport).
    const answer = e => e && typeof e.message === 'string' && e.message.startsWith('{') ? e.message : null;
    // A long answer comes by a single-use key, taken as the page's transport takes it.
    )" ZORVAN_LONG_ANSWER_SCRIPT R"(
    const asked = window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: 'lab_list', args}))
        .then(text => text, e => { const t = answer(e); if (t === null) throw e; return t; })
        .then(long);
    asked.then(text => {
        const r = JSON.parse(text);
        const s = {ms: performance.now() - started, bytes: text.length};
        if (r.ok) {
            const note = r.ok.data[0].params['заметка'];
            Object.assign(s, {ok: true, id: r.ok.data[0].favorite_id, len: note.length,
                              head: note.slice(0, 40), tail: note.slice(-40)});
        } else {
            const err = r.err && typeof r.err === 'object' ? r.err : {message: String(r.err)};
            Object.assign(s, {ok: false, code: String(err.code ?? ''), message: String(err.message ?? '')});
        }
        window.__soak[i] = s;
    }, e => { window.__soak[i] = {ms: performance.now() - started, ok: false, code: 'channel', message: String(e)}; });
    return true;)";

const char* const collect = R"(
    const out = {};
    for (const [k, v] of Object.entries(window.__soak || {})) if (v) out[k] = v;
    window.__soak = Object.fromEntries(Object.entries(window.__soak || {}).filter(([k, v]) => !v));
    return out;)";

// Waits for a state of the page while it is being loaded again. A script that meets the old
// document's unload is refused by the driver ("no such frame"); that is the reload itself, not a
// fault, so the wait looks again. Anything else the driver says still ends the wait.
bool across_reload(WebDriver& page, const std::string& script, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        try {
            return eventually(page, script, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::max(deadline - std::chrono::steady_clock::now(),
                                                             std::chrono::steady_clock::duration::zero())));
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            const bool unloading = what.find("\"no such frame\"") != std::string::npos ||
                                   what.find("before the unload event") != std::string::npos;
            if (!unloading || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(100ms);
    }
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

TEST_F(Soak, TwoHundredLargeCyrillicRepliesWithRefusalsEventsAndReloads) {
    const char* env_seconds = std::getenv("ZORVAN_SOAK_SECONDS");
    const auto run_for = std::chrono::seconds(env_seconds ? std::max(20, std::atoi(env_seconds)) : 600);
    const auto spacing = std::chrono::duration_cast<std::chrono::milliseconds>(run_for) / steps;

    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 250ms});
    CabinetStandIn cabinet;
    cabinet.set_api_handler(serve);
    test::TempDir dir;
    const fs::path ca = dir.path() / "account-ca.pem";
    std::ofstream(ca) << cabinet.trust_anchor();
    PairedClient client({.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
                         .refresh_token = cabinet.issue_session(), .locale = "ru"},
                        {{"ZORVAN_ACCOUNT_SERVICE_URL", cabinet.base_url()}, {"ZORVAN_ACCOUNT_SERVICE_CA", ca.string()}});
    client.open(client_binary);

    std::map<int, std::chrono::steady_clock::time_point> out;  // fired, not yet answered
    int answered = 0, lost_to_reload = 0, reloads = 0, page_crashes = 0, checked_data = 0, late_data = 0,
        past_limit = 0, refusals = 0;
    const auto started = std::chrono::steady_clock::now();

    auto check = [&](int i, const json& s) {
        const Step plan = step_plan(i);
        ++answered;
        out.erase(i);
        const double ms = s.value("ms", 0.0);
        switch (plan.kind) {
        case Kind::at_once:
        case Kind::late: {
            ASSERT_TRUE(s.value("ok", false)) << "step " << i << ": " << s.dump();
            const std::u16string note = note_of(i, plan.chars);
            EXPECT_EQ(s.value("id", 0), 1000 + i);
            EXPECT_EQ(s.value("len", 0u), note.size()) << "step " << i;
            EXPECT_EQ(s.value("head", ""), utf8(note.substr(0, 40))) << "step " << i;
            EXPECT_EQ(s.value("tail", ""), utf8(note.substr(note.size() - 40))) << "step " << i;
            ++checked_data;
            if (plan.kind == Kind::late) {
                EXPECT_GE(ms, 13000.0) << "step " << i;
                ++late_data;
            }
            break;
        }
        case Kind::past_limit:
            EXPECT_EQ(s.value("code", ""), "cabinet_unreachable") << "step " << i << ": " << s.dump();
            EXPECT_EQ(s.value("message", "").rfind("нет связи с сайтом VOKLA: ", 0), 0u) << s.dump();
            EXPECT_GE(ms, 19000.0) << "step " << i;
            ++past_limit;
            break;
        case Kind::service_refusal:
            EXPECT_EQ(s.value("code", ""), "cabinet_server") << "step " << i << ": " << s.dump();
            ++refusals;
            break;
        case Kind::command_refusal:
            EXPECT_FALSE(s.value("ok", true)) << "step " << i << ": " << s.dump();
            EXPECT_NE(s.value("code", ""), "channel") << s.dump();
            ++refusals;
            break;
        }
    };

    // The web view's page process may go down on its own (the driver's session goes with it);
    // the client loads its page again, and the soak goes on in a new session of the same client.
    auto survive = [&](const std::exception& e) {
        const int ends = page_process_ends(client);
        ASSERT_GT(ends, page_crashes) << "the page stopped answering and its process did not end: " << e.what()
                                      << "\nclient log:\n" << read_all(client.log_file());
        std::cout << "soak: the page process ended (" << e.what() << ") at "
                  << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
                  << " s; going on in a new session" << std::endl;
        page_crashes = ends;
        lost_to_reload += static_cast<int>(out.size());
        out.clear();
        client.close();
        client.open(client_binary);
    };

    for (int i = 0; i < steps || !out.empty();) {
        try {
            WebDriver& page = client.driver();
            if (i < steps && std::chrono::steady_clock::now() >= started + spacing * i) {
                const Step plan = step_plan(i);
                // A refusal of the command itself: a page number that is no number.
                json args = plan.kind == Kind::command_refusal ? json{{"page", "первая"}} : json{{"page", i + 1}};
                page.execute(fire_step, json::array({i, args}));
                out[i] = std::chrono::steady_clock::now();
                ++i;
                // Every 20 steps the page is loaded again with commands still out: their answers
                // go to a page that is gone, and the new page must come up whole.
                if (i % 20 == 10) {
                    lost_to_reload += static_cast<int>(out.size());
                    out.clear();
                    page.execute("window.__before_reload = true; setTimeout(() => location.reload(), 0); return true;");
                    ASSERT_TRUE(across_reload(page,
                                              "return !window.__before_reload && "
                                              "!!document.querySelector('[data-screen=terminal]')",
                                              30s))
                        << "the terminal did not come back after reload " << reloads + 1 << ": " << page_text(page);
                    ++reloads;
                }
            }
            const json got = page.execute(collect);
            for (const auto& [k, s] : got.items()) {
                check(std::stoi(k), s);
                if (HasFatalFailure()) return;
            }
            for (const auto& [k, when] : out) {
                ASSERT_LT(std::chrono::steady_clock::now() - when, 60s) << "step " << k << " never answered";
            }
        } catch (const json::exception& e) {
            FAIL() << "an answer the soak cannot read: " << e.what();
        } catch (const std::exception& e) {
            survive(e);
            if (HasFatalFailure()) return;
        }
        std::this_thread::sleep_for(100ms);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    client.screenshot("drill-soak-end");
    std::cout << "soak: " << steps << " commands in "
              << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s; answered " << answered
              << " (data " << checked_data << ", of them late " << late_data << "; past the limit " << past_limit
              << "; refused " << refusals << "), lost to " << reloads << " page reloads " << lost_to_reload
              << "; page process crashes " << page_crashes << std::endl;
    EXPECT_TRUE(still_up(client));
    EXPECT_GE(took, run_for);
    EXPECT_GE(answered, steps / 2);
    EXPECT_GT(late_data, 0);
    EXPECT_GT(past_limit, 0);
    EXPECT_GT(daemon.stream_connections(), 0u);
    RecordProperty("page_process_crashes", page_crashes);
}

}  // namespace
}  // namespace zorvan::drill
