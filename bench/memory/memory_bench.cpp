// Peak memory of the client with all its web processes, with the terminal loaded against the
// daemon stand-in, side by side with a minimal WebKitGTK program of our own (one window, one
// WebKitWebView) showing the same built page from the same custom scheme. Both are started
// through WebKit's WebDriver and sampled over the same span; the figures are sums over every
// process the driver started: PSS (shared pages split between their users) and RSS.
//
// Run by hand inside a desktop session:
//   bash scripts/with-session.sh build/bench/memory/memory_bench [seconds to sample, default 10]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "bench/memory/process_memory.h"
#include "tests/support/paired_client.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"

namespace {

using namespace std::chrono_literals;
using zorvan::bench::TreeMemory;

struct Peak {
    double pss = 0;
    double rss = 0;
    bool pss_available = true;
    int processes = 0;
    TreeMemory at_peak;  // the sample with the highest PSS
};

Peak sample(pid_t root, std::chrono::seconds span) {
    Peak peak;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        TreeMemory m = zorvan::bench::tree_memory(root);
        if (m.pss_mib >= peak.pss) peak.at_peak = m;
        peak.pss = std::max(peak.pss, m.pss_mib);
        peak.rss = std::max(peak.rss, m.rss_mib);
        peak.pss_available = peak.pss_available && m.pss_available;
        peak.processes = std::max(peak.processes, m.processes);
        std::this_thread::sleep_for(100ms);
    }
    return peak;
}

Peak measure_client(std::chrono::seconds span) {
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
    if (!zorvan::test::eventually(client.driver(),
                                  "return document.querySelectorAll('[data-mount=chart] canvas').length > 0", 20s)) {
        std::cerr << "the chart did not appear\n";
    }
    std::this_thread::sleep_for(2s);
    return sample(client.driver().pid(), span);
}

Peak measure_minimal(std::chrono::seconds span) {
    zorvan::test::TempDir dir;
    zorvan::test::PrivateBus bus;
    std::map<std::string, std::string> env = {
        {"XDG_DATA_HOME", (dir.path() / "data").string()},
        {"XDG_STATE_HOME", (dir.path() / "state").string()},
        {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
    };
    zorvan::test::WebDriver driver(env);
    driver.start_session(ZORVAN_BINARY_DIR "/bench/startup/zorvan_minimal_webview", {"--automation"});
    if (!zorvan::test::eventually(driver, "return document.readyState === 'complete'", 20s)) {
        std::cerr << "the minimal program's page did not load\n";
    }
    std::this_thread::sleep_for(2s);
    return sample(driver.pid(), span);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "no display: run inside scripts/with-session.sh\n";
        return 2;
    }
    std::chrono::seconds span(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10);
    try {
        Peak client = measure_client(span);
        Peak minimal = measure_minimal(span);
        const char* pss_note = client.pss_available && minimal.pss_available ? "" : " (PSS unreadable for some processes)";
        std::printf("peak memory over %llds, summed over the process tree%s\n", static_cast<long long>(span.count()),
                    pss_note);
        std::printf("%-28s %10s %10s %10s\n", "program", "PSS MiB", "RSS MiB", "processes");
        std::printf("%-28s %10.1f %10.1f %10d\n", "client (terminal, stand-in)", client.pss, client.rss, client.processes);
        std::printf("%-28s %10.1f %10.1f %10d\n", "minimal WebKitGTK program", minimal.pss, minimal.rss,
                    minimal.processes);
        for (const auto& [label, peak] : {std::pair{"client", &client}, std::pair{"minimal", &minimal}}) {
            for (const auto& p : peak->at_peak.each) {
                std::printf("  %-8s %-18s %10.1f %10.1f\n", label, p.name.c_str(), p.pss_mib, p.rss_mib);
            }
        }
        const double diff_pss = client.pss - minimal.pss;
        const double diff_rss = client.rss - minimal.rss;
        std::printf("%-28s %10.1f %10.1f\n", "difference", diff_pss, diff_rss);
        const double target = 60.0;
        const double judged = client.pss_available && minimal.pss_available ? diff_pss : diff_rss;
        std::printf("target: within %.0f MiB (%s): %s\n", target, client.pss_available ? "PSS" : "RSS",
                    judged <= target ? "met" : "missed");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "memory_bench: " << e.what() << "\n";
        return 1;
    }
}
