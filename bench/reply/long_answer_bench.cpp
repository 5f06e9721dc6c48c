// A long answer to the page, in a real window: the page asks, a worker answers with a JSON text of
// the given size (a list of trades with Cyrillic notes), and the page reads it as its transport does.
// Measured per round: the time from the send to the page's promise, the longest gap between two
// turns of the main loop meanwhile (a 5 ms timeout is the probe), and the page's JSON.parse.
// With ZORVAN_PAGE_EXTENSION=off the answer goes by the fetch instead of the page extension.
//
//   long_answer_bench [megabytes=50] [rounds=3]      (run inside scripts/with-session.sh)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <glib.h>

#include "platform/shell.h"
#include "tests/support/long_answer_script.h"

using namespace zorvan::platform;
using Clock = std::chrono::steady_clock;

namespace {

const char* const page = R"page(<!doctype html><meta charset="utf-8"><title>long answer</title><script>
const post = m => window.webkit.messageHandlers.ipc.postMessage(m)
// As the page's transport reads a reply: the text comes as the refusal's message, or a key to take it by.
)page" ZORVAN_LONG_ANSWER_SCRIPT R"page(
async function ask(m) {
  let text
  try { text = String(await post(m)) } catch (e) { text = e.message }
  return long(text)
}
(async () => {
  const rounds = Number(await ask('rounds'))
  for (let i = 0; i < rounds; i++) {
    const text = await ask('go')
    post('got').catch(() => {})
    const t0 = performance.now()
    const value = JSON.parse(text)
    post('parsed ' + (performance.now() - t0).toFixed(1) + ' ' + value.ok.length).catch(() => {})
    await new Promise(r => setTimeout(r, 300))
  }
  post('quit').catch(() => {})
})()
</script>)page";

struct Probe {
    Clock::time_point last = Clock::now();
    double longest_ms = 0;
    bool active = false;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::size_t bytes = megabytes * 1000 * 1000;

    static Probe probe;
    g_timeout_add(5, [](gpointer) -> gboolean {
        auto now = Clock::now();
        if (probe.active) probe.longest_ms = std::max(probe.longest_ms, ms(now - probe.last));
        probe.last = now;
        return G_SOURCE_CONTINUE;
    }, nullptr);

    static std::atomic<Clock::time_point::rep> sent{0};
    static double to_promise_ms = 0;
    static std::string data_dir = (std::filesystem::temp_directory_path() / ("long-answer-bench-" + std::to_string(getpid()))).string();

    ShellOptions o;
    o.application_id = "org.zorvan.LongAnswerBench" + std::to_string(getpid());
    o.window_label = "main";
    o.title = "long answer";
    o.scheme = "zorvanbench";
    o.start_url = "zorvanbench://app/";
    o.is_own_origin = [](std::string_view uri) { return uri.starts_with("zorvanbench://app/"); };
    o.setup = [](const std::vector<std::string>&) {
        return std::pair<std::optional<std::filesystem::path>, std::optional<std::string>>{data_dir, std::nullopt};
    };
    o.serve = [](std::string_view, std::string_view path) -> std::optional<SchemeResponse> {
        if (path != "/") return std::nullopt;
        return SchemeResponse{std::make_shared<const std::string>(page), "text/html; charset=utf-8", {}};
    };
    o.on_message = [&](PageMessage m) {
        if (m.text == "rounds") {
            m.reply->send(std::to_string(rounds));
        } else if (m.text == "go") {
            std::thread([reply = m.reply, bytes] {
                // A backtest report's shape: a list of trades with Cyrillic notes.
                std::string text = "{\"ok\":[";
                text.reserve(bytes + 512);
                for (long id = 1; text.size() < bytes; ++id) {
                    if (id > 1) text += ',';
                    text += "{\"id\":" + std::to_string(id) +
                            ",\"symbol\":\"BTCUSDT\",\"side\":\"long\",\"entry\":\"43125.5\",\"exit\":\"43302.1\","
                            "\"pnl\":\"17.66\",\"note\":\"сделка закрыта по сигналу выхода, комиссия учтена\"}";
                }
                text += "]}";
                Shell::post([] {
                    probe.longest_ms = 0;
                    probe.last = Clock::now();
                    probe.active = true;
                });
                sent = Clock::now().time_since_epoch().count();
                reply->send(std::move(text));
            }).detach();
        } else if (m.text == "got") {
            to_promise_ms = ms(Clock::now() - Clock::time_point(Clock::duration(sent.load())));
            probe.active = false;
            m.reply->send("{\"ok\":null}");
        } else if (m.text.starts_with("parsed ")) {
            std::printf("%zu MB: to the promise %.0f ms, longest main-loop stall %.1f ms, page JSON.parse (ms, trades) %s\n",
                        megabytes, to_promise_ms, probe.longest_ms, m.text.c_str() + 7);
            std::fflush(stdout);
            m.reply->send("{\"ok\":null}");
        } else if (m.text == "quit") {
            std::filesystem::remove_all(data_dir);
            std::_Exit(0);
        }
    };
    Shell shell(std::move(o));
    return shell.run(argc > 0 ? 1 : 0, argv);
}
