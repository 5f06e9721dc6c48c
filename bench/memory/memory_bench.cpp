// Peak memory of the client with all its web processes, with the terminal loaded against the
// daemon stand-in, side by side with a minimal WebKitGTK program of our own (one window, one
// WebKitWebView) showing the same built page from the same custom scheme. Both are started
// through WebKit's WebDriver and sampled over the same span; the figures are sums over every
// process the driver started.
//
// Like for like: the minimal program answers nothing itself. A script in its page stands in for
// the native side and this program relays every call it makes to the client's page (still
// running against the stand-in) and hands back the client's reply, and relays every event the
// client's page received, so both pages draw the same terminal from the same data.
//
// RSS, not PSS, is the judged figure: PSS splits shared pages between every process mapping them,
// so on a machine where other WebKit programs run it depends on them, not on the two measured.
//
// Run by hand inside a desktop session:
//   bash scripts/with-session.sh build/bench/memory/memory_bench [seconds to sample, default 10] [rounds, default 3]
// With ZORVAN_MEMORY_BENCH_SHOTS=<folder> it saves each window as drawn when sampling starts, to
// see that both show the same screen.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/memory/process_memory.h"
#include "tests/support/paired_client.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"

namespace {

using namespace std::chrono_literals;
using zorvan::bench::TreeMemory;

const char* const kChartDrawn = "return document.querySelectorAll('[data-mount=chart] canvas').length > 0";

// Put in the client's page: keeps each event the native side delivers, once per delivery even
// when the page listens to it more than once.
const char* const kRecordEvents = R"(
  const ipc = window.__ZORVAN_IPC__;
  if (!ipc || ipc.relayed) return !!ipc;
  const dispatch = ipc.dispatch.bind(ipc);
  window.__relayEvents = [];
  let last = null;
  ipc.dispatch = (handler, e) => {
    const text = JSON.stringify(e.payload);
    if (!last || last.event !== e.event || last.text !== text) window.__relayEvents.push({ event: e.event, payload: e.payload });
    last = { event: e.event, text };
    return dispatch(handler, e);
  };
  ipc.relayed = true;
  return true;
)";

// The minimal program's native side: calls wait in `out` until the bench answers them with the
// client's reply; event registrations are kept here and relayed events delivered to them.
const char* const kRelayNative = R"((() => {
  const out = [];
  const pending = new Map();
  let registrations = [];
  let nextRegistration = 1;
  let nextCall = 1;
  window.__relay = {
    take: () => out.splice(0),
    answer(id, text) {
      const resolve = pending.get(id);
      pending.delete(id);
      if (resolve) resolve(text);
    },
    emit(list) {
      for (const e of list) {
        for (const r of registrations.filter((x) => x.event === e.event)) {
          window.__ZORVAN_IPC__?.dispatch(r.handler, { event: e.event, id: r.id, payload: e.payload });
        }
      }
    },
  };
  const ipc = { postMessage(raw) {
    const msg = JSON.parse(raw);
    if (msg.cmd === 'plugin:event|listen') {
      const id = nextRegistration++;
      registrations.push({ event: msg.args.event, handler: msg.args.handler, id });
      return Promise.resolve(JSON.stringify({ ok: id }));
    }
    if (msg.cmd === 'plugin:event|unlisten') {
      registrations = registrations.filter((r) => r.id !== msg.args.eventId);
      return Promise.resolve(JSON.stringify({ ok: null }));
    }
    const id = nextCall++;
    out.push({ id, text: raw });
    return new Promise((resolve) => pending.set(id, resolve));
  } };
  const webkit = { messageHandlers: { ipc } };
  try { Object.defineProperty(window, 'webkit', { value: webkit, configurable: true }); } catch { window.webkit = webkit; }
})();)";

// Carries the minimal page's calls to the client's page and the client's events back.
struct Relay {
    zorvan::test::WebDriver& client;
    zorvan::test::WebDriver& minimal;
    std::map<std::string, int> calls{};  // command → times relayed
    long events = 0;

    void step() {
        nlohmann::json asked = minimal.execute("return window.__relay ? window.__relay.take() : []");
        if (asked.is_array() && !asked.empty()) {
            std::vector<std::string> texts;
            for (const auto& a : asked) {
                texts.push_back(a.at("text").get<std::string>());
                ++calls[nlohmann::json::parse(texts.back()).value("cmd", "?")];
            }
            nlohmann::json replies = client.execute_async(R"(
              const [texts, done] = arguments;
              const h = window.webkit.messageHandlers.ipc;
              Promise.all(texts.map((t) => h.postMessage(t).then((r) => String(r), (e) => JSON.stringify({ err: String(e) }))))
                .then(done);
            )", nlohmann::json::array({texts}));
            nlohmann::json answers = nlohmann::json::array();
            for (std::size_t i = 0; i < asked.size() && i < replies.size(); ++i) {
                answers.push_back({asked[i].at("id"), replies[i]});
            }
            minimal.execute("for (const [id, text] of arguments[0]) window.__relay.answer(id, text)",
                            nlohmann::json::array({answers}));
        }
        nlohmann::json delivered = client.execute("return window.__relayEvents ? window.__relayEvents.splice(0) : []");
        if (delivered.is_array() && !delivered.empty()) {
            events += static_cast<long>(delivered.size());
            minimal.execute("window.__relay && window.__relay.emit(arguments[0])", nlohmann::json::array({delivered}));
        }
    }
};

struct Peak {
    double pss = 0;
    double rss = 0;
    int processes = 0;
    TreeMemory at_peak;  // the sample with the highest RSS
};

// Samples the tree every 100 ms over `span`, running `tick` (the relay) between samples.
Peak sample(pid_t root, std::chrono::seconds span, const std::function<void()>& tick) {
    Peak peak;
    const auto end = std::chrono::steady_clock::now() + span;
    auto next_sample = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        if (tick) tick();
        if (std::chrono::steady_clock::now() >= next_sample) {
            TreeMemory m = zorvan::bench::tree_memory(root);
            if (m.rss_mib >= peak.rss) peak.at_peak = m;
            peak.pss = std::max(peak.pss, m.pss_mib);
            peak.rss = std::max(peak.rss, m.rss_mib);
            peak.processes = std::max(peak.processes, m.processes);
            next_sample += 100ms;
        }
        std::this_thread::sleep_for(tick ? 20ms : 100ms);
    }
    return peak;
}

// Runs `tick` until the script is true in the page or the time is up.
bool relay_until(zorvan::test::WebDriver& driver, const std::string& script, std::chrono::seconds timeout,
                 const std::function<void()>& tick) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        tick();
        try {
            if (driver.execute(script) == nlohmann::json(true)) return true;
        } catch (const std::exception&) {
            // the page is still loading
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void shoot(zorvan::test::WebDriver& driver, const std::string& name) {
    if (const char* folder = std::getenv("ZORVAN_MEMORY_BENCH_SHOTS")) {
        driver.screenshot(std::filesystem::path(folder) / (name + ".png"));
    }
}

struct Round {
    Peak client;
    Peak minimal;
    std::map<std::string, int> relayed_calls;
    long relayed_events = 0;
};

Round measure_round(std::chrono::seconds span) {
    Round round;
    zorvan::test::StatefulDaemon daemon;
    zorvan::test::PairedClient client({.daemon_port = daemon.port(),
                                       .pin = daemon.pin(),
                                       .daemon_token = daemon.token(),
                                       .refresh_token = "bench-refresh",
                                       .locale = "ru"},
                                      // Nothing listens here: the account service stays out of the figure.
                                      {{"ZORVAN_ACCOUNT_SERVICE_URL",
                                        "https://127.0.0.1:" + std::to_string(zorvan::test::refused_port())}});
    client.open(ZORVAN_BINARY_DIR "/app/vokla-zorvan");
    // The chart has its candles and the stream runs.
    if (!zorvan::test::eventually(client.driver(), kChartDrawn, 20s)) std::cerr << "the client's chart did not appear\n";
    std::this_thread::sleep_for(2s);
    shoot(client.driver(), "client");
    round.client = sample(client.driver().pid(), span, nullptr);

    // The client keeps running, as the source of the minimal page's replies and events.
    client.driver().execute(kRecordEvents);
    zorvan::test::TempDir dir;
    zorvan::test::PrivateBus bus;
    const auto script = dir.path() / "relay-native.js";
    std::ofstream(script) << kRelayNative;
    std::map<std::string, std::string> env = {
        {"XDG_DATA_HOME", (dir.path() / "data").string()},
        {"XDG_STATE_HOME", (dir.path() / "state").string()},
        {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
    };
    zorvan::test::WebDriver driver(env);
    Relay relay{client.driver(), driver};
    auto tick = [&relay] { relay.step(); };
    driver.start_session(ZORVAN_BINARY_DIR "/bench/startup/zorvan_minimal_webview",
                         {"--automation", "--user-script", script.string()});
    if (!relay_until(driver, kChartDrawn, 20s, tick)) std::cerr << "the minimal program's chart did not appear\n";
    relay_until(driver, "return false", 2s, tick);
    shoot(driver, "minimal");
    round.minimal = sample(driver.pid(), span, tick);
    round.relayed_calls = relay.calls;
    round.relayed_events = relay.events;
    return round;
}

void print_round(int n, const Round& r) {
    std::printf("round %d                      %10s %10s %10s\n", n, "RSS MiB", "PSS MiB", "processes");
    std::printf("  %-26s %10.1f %10.1f %10d\n", "client (terminal, stand-in)", r.client.rss, r.client.pss, r.client.processes);
    std::printf("  %-26s %10.1f %10.1f %10d\n", "minimal WebKitGTK program", r.minimal.rss, r.minimal.pss,
                r.minimal.processes);
    for (const auto& [label, peak] : {std::pair{"client", &r.client}, std::pair{"minimal", &r.minimal}}) {
        for (const auto& p : peak->at_peak.each) {
            std::printf("    %-8s %-18s %10.1f %10.1f\n", label, p.name.c_str(), p.rss_mib, p.pss_mib);
        }
    }
    std::printf("  %-26s %10.1f\n", "difference (RSS)", r.client.rss - r.minimal.rss);
    std::printf("  relayed to the minimal page: %ld events; calls:", r.relayed_events);
    for (const auto& [cmd, n] : r.relayed_calls) std::printf(" %s×%d", cmd.c_str(), n);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "no display: run inside scripts/with-session.sh\n";
        return 2;
    }
    std::chrono::seconds span(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        std::printf("peak memory over %llds, summed over the process tree, %d rounds\n",
                    static_cast<long long>(span.count()), rounds);
        double worst = 0;
        for (int i = 1; i <= rounds; ++i) {
            Round r = measure_round(span);
            print_round(i, r);
            std::fflush(stdout);
            worst = std::max(worst, r.client.rss - r.minimal.rss);
        }
        const double target = 60.0;
        std::printf("target: client within %.0f MiB RSS of the minimal program; worst round %.1f: %s\n", target, worst,
                    worst <= target ? "met" : "missed");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "memory_bench: " << e.what() << "\n";
        return 1;
    }
}
