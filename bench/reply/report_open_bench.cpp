// A long backtest report opened in the real client: the daemon stand-in answers the report with
// the given number of closed trades, and the page's report store opens it as the user's "new
// report" does. Measured per round, from the moment the daemon's reply was written out (the
// stand-in's clock) and from the page's request, to the moment the page's promise came back with
// the report (the store goes on with it at once: it asks for the report's candles in the same
// step), to the moment the store holds it and to the frame that paints the report's summary (the
// page's clock; both are the system clock of this machine). Then the page asks for the same
// report once more, takes its text and times its own JSON.parse of it, for comparison.
//
//   report_open_bench [trades=50000] [rounds=3]      (run inside scripts/with-session.sh)
//
// With REPORT_BENCH_TRACE set, each round also prints the page's stalls of over 50 ms meanwhile.
//
// After the rounds, curl fetches the same report from the same stand-in (the bearer token, TLS
// without verification: the key is the stand-in's own) to /dev/null, for the road without the
// client and the page: from its request to its last byte, and from the stand-in's answer.
//
// The stand-in makes each report anew when it is asked for, its first much slower than the rest
// (all of its memory fresh). So that the client's first round and curl meet the same stand-in,
// curl has it start and make a report of its own before the rounds, untimed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench/run_curl.h"
#include "records/requests/job_requests.h"
#include "tests/support/paired_client.h"
#include "tests/support/stand_ins/stateful_daemon.h"

using namespace std::chrono_literals;
using nlohmann::json;
using zorvan::test::PairedClient;
using zorvan::test::StatefulDaemon;
using zorvan::test::StatefulDaemonOptions;

namespace {

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const std::string client_binary = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

// Opens a new report and notes when the store holds it and when its summary is painted.
const char* const open_report = R"(
    const app = document.querySelector('#app').__vue_app__;
    const report = app.config.globalProperties.$pinia._s.get('report');
    window.__bench = { asked: 0, key: 0, promised: 0, stored: 0, painted: 0, taken: 0, parse_ms: 0, id: null };
    // Each stretch of over 50 ms in which the page's thread did not turn: [when it began, ms].
    window.__benchGaps = [];
    let last = performance.now();
    const beat = setInterval(() => {
        const now = performance.now();
        if (now - last > 50) window.__benchGaps.push([Date.now() - Math.round(now - last), Math.round(now - last)]);
        last = now;
        if (window.__bench.painted) clearInterval(beat);
    }, 5);
    // The page's own steps: when it had the long answer's text (its parse began) and how long the
    // parse took, and what else it did meanwhile: each command sent and each reply read, each
    // event and how long its handler ran ([when, what, ms]).
    window.__benchSteps = [];
    if (!window.__benchWrapped) {
        window.__benchWrapped = true;
        const stringify = JSON.stringify;
        JSON.stringify = (v, ...rest) => {
            if (v && typeof v === 'object' && typeof v.cmd === 'string') {
                window.__benchSteps.push([Date.now(), 'send ' + v.cmd, 0]);
                const b = window.__bench;
                if (v.cmd === 'daemon_report_get' && !b.asked) { b.asked = Date.now(); b.id = v.args.id; }
                // Sent in the step that took the report's promise.
                if (v.cmd === 'daemon_backtest_candles' && b.asked && !b.promised) b.promised = Date.now();
            }
            return stringify(v, ...rest);
        };
        // A long answer's key is matched just before its text or value is taken.
        const exec = RegExp.prototype.exec;
        RegExp.prototype.exec = function (text) {
            if (typeof text === 'string' && text.startsWith('{"large"')) {
                window.__benchSteps.push([Date.now(), 'key', 0]);
                if (!window.__bench.key) window.__bench.key = Date.now();
            }
            return exec.call(this, text);
        };
        const ipc = window.__ZORVAN_IPC__;
        const dispatch = ipc.dispatch;
        ipc.dispatch = (h, e) => {
            const t0 = performance.now();
            dispatch(h, e);
            window.__benchSteps.push([Date.now(), 'event ' + (e && e.event), Math.round(performance.now() - t0)]);
        };
        const parse = JSON.parse;
        window.__benchParse = parse;
        JSON.parse = (text, ...rest) => {
            if (typeof text !== 'string' || text.length < 1e6) {
                if (typeof text === 'string' && (text.startsWith('{"ok"') || text.startsWith('{"err"')))
                    window.__benchSteps.push([Date.now(), 'reply ' + text.slice(0, 48), 0]);
                return parse(text, ...rest);
            }
            if (!window.__bench.taken) window.__bench.taken = Date.now();
            const t0 = performance.now();
            const v = parse(text, ...rest);
            window.__benchSteps.push([Date.now(), 'parse ' + text.length, Math.round(performance.now() - t0)]);
            window.__bench.parse_ms += performance.now() - t0;
            return v;
        };
    }
    // Looked at every few milliseconds: a watcher of the store's state would walk the whole report.
    const looking = setInterval(() => {
        if (report.state === 'done') { window.__bench.stored = Date.now(); clearInterval(looking); }
    }, 2);
    const seen = new MutationObserver(() => {
        const v = document.querySelector('.report .sum .cell__value');
        if (!v || !v.textContent.trim()) return;
        seen.disconnect();
        requestAnimationFrame(() => { window.__bench.painted = Date.now(); });
    });
    seen.observe(document.body, { childList: true, subtree: true, characterData: true });
    report.openNew({ strategy: 'zorvan', symbol: 'BTCUSDT', interval: '15' });
    return true;)";

// The same report asked for again, its text taken and parsed by the page's own JSON.parse.
const char* const parse_again = R"js(
    window.__benchAgain = null;
    (async () => {
        let text;
        const ask = JSON.stringify({ cmd: 'daemon_report_get', args: { id: window.__bench.id } });
        try { text = String(await window.webkit.messageHandlers.ipc.postMessage(ask)); } catch (e) { text = e.message; }
        const key = /^\{"large":"([0-9a-f]{32})"\}$/.exec(text);
        const taken = key ? window.__zorvanTakeAnswer(key[1]) : null;
        if (typeof taken !== 'string') return { error: 'no long answer: ' + text.slice(0, 80) };
        const t0 = performance.now();
        const v = window.__benchParse(taken);
        return { parse_ms: performance.now() - t0, length: taken.length, ok: v.ok.state };
    })().then(r => { window.__benchAgain = r; }, e => { window.__benchAgain = { error: String(e) }; });
    return true;)js";

// curl's arguments for a request to the stand-in, its body written to `out`.
std::vector<std::string> curl_to(const StatefulDaemon& daemon, const std::string& path, const std::string& out) {
    return {"curl", "-s", "-o", out, "-k", "-H", "Authorization: Bearer " + daemon.token(),
            "https://" + daemon.host() + ":" + std::to_string(daemon.port()) + path};
}

// Has the stand-in start a report as the page would and make it once; false when it did not.
bool warm_up(const StatefulDaemon& daemon) {
    zorvan::records::ReportRequest request;
    request.config.symbol = "BTCUSDT";
    request.config.interval = zorvan::records::Timeframe::M15;
    request.to_ms = now_ms();
    request.from_ms = request.to_ms - 30LL * 24 * 3600 * 1000;
    const std::string ticket_file =
        (std::filesystem::temp_directory_path() / ("report-bench-ticket-" + std::to_string(::getpid()))).string();
    auto start = curl_to(daemon, "/v1/backtest/report", ticket_file);
    start.insert(start.end() - 1, {"-H", "Content-Type: application/json", "--data-binary",
                                   zorvan::records::write_report_request(request)});
    const int started = zorvan::bench::run_curl(start);
    std::ifstream in(ticket_file);
    const std::string ticket{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(ticket_file);
    const json parsed = json::parse(ticket, nullptr, false);
    if (started != 0 || !parsed.is_object() || !parsed.contains("report_id")) {
        std::fprintf(stderr, "the stand-in did not start a report for curl (%s)\n", ticket.c_str());
        return false;
    }
    const std::int64_t answered_before = daemon.last_report_answer_ms();
    const auto id = parsed["report_id"].get<std::uint64_t>();
    return zorvan::bench::run_curl(curl_to(daemon, "/v1/backtest/report/" + std::to_string(id), "/dev/null")) == 0 &&
           daemon.last_report_answer_ms() != answered_before;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t trades = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run inside scripts/with-session.sh\n");
        return 2;
    }
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 500ms, .report_trades = trades});
    PairedClient client({.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
                         .refresh_token = "bench-refresh", .locale = "ru"},
                        {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:9"}});
    if (!warm_up(daemon)) return 1;
    client.open(client_binary);
    auto& page = client.driver();
    std::uint64_t last_id = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The last round's report closed and gone from the page, so that the summary is drawn anew.
        page.execute("document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('report').close();"
                     "return true");
        if (!zorvan::test::eventually(page, "return !document.querySelector('.report')", 30s)) {
            std::fprintf(stderr, "round %d: the last report did not close\n", round);
            return 1;
        }
        const std::int64_t answered_before = daemon.last_report_answer_ms();
        page.execute(open_report);
        const bool painted = zorvan::test::eventually(page, "return window.__bench.painted > 0", 40s);
        const json bench = page.execute("return window.__bench");
        const std::int64_t answered = daemon.last_report_answer_ms();
        if (!painted || answered == answered_before) {
            std::fprintf(stderr, "round %d: the report's summary was not painted within 40 s (%s)\n", round,
                         bench.dump().c_str());
            return 1;
        }
        const auto since = [&](const char* key, std::int64_t from) {
            const std::int64_t at = bench.value(key, std::int64_t{0});
            return at > 0 ? static_cast<long long>(at - from) : -1LL;
        };
        page.execute(parse_again);
        zorvan::test::eventually(page, "return window.__benchAgain !== null", 40s);
        const json again = page.execute("return window.__benchAgain");
        if (!again.is_object() || !again.contains("parse_ms")) {
            std::fprintf(stderr, "round %d: the report's text was not parsed again (%s)\n", round, again.dump().c_str());
            return 1;
        }
        const std::int64_t asked = bench.value("asked", std::int64_t{0});
        last_id = bench.value("id", std::uint64_t{0});
        std::printf("%zu trades, %.1f MB: from the daemon's answer, key in the page %lld ms, promise %lld ms, "
                    "in the store %lld ms, summary painted %lld ms; from the page's request, promise %lld ms; "
                    "the page's own JSON.parse of the same text (%.1f MB) %.0f ms\n",
                    trades, static_cast<double>(daemon.last_report_answer_bytes()) / 1e6, since("key", answered),
                    since("promised", answered), since("stored", answered), since("painted", answered),
                    since("promised", asked), again.value("length", 0.0) / 1e6, again.value("parse_ms", 0.0));
        if (bench.value("taken", std::int64_t{0}) > 0) {
            std::printf("  the report came as text: in the page %lld ms, parsed in %.0f ms\n", since("taken", answered),
                        bench.value("parse_ms", 0.0));
        }
        std::fflush(stdout);
        if (std::getenv("REPORT_BENCH_TRACE")) {
            std::printf("answered at %lld\ngaps %s\nsteps %s\n", static_cast<long long>(answered),
                        page.execute("return window.__benchGaps").dump().c_str(),
                        page.execute("return window.__benchSteps").dump().c_str());
        }
        std::this_thread::sleep_for(3s);
    }
    // The report the rounds opened last, as the stand-in still holds it.
    const auto curl = curl_to(daemon, "/v1/backtest/report/" + std::to_string(last_id), "/dev/null");
    for (int round = 1; round <= rounds; ++round) {
        const std::int64_t asked = now_ms();
        if (zorvan::bench::run_curl(curl) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        const std::int64_t done = now_ms();
        std::printf("curl, the same report (%.1f MB): %lld ms from its request, %lld ms from the daemon's answer\n",
                    static_cast<double>(daemon.last_report_answer_bytes()) / 1e6, static_cast<long long>(done - asked),
                    static_cast<long long>(done - daemon.last_report_answer_ms()));
    }
    return 0;
}
