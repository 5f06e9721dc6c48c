// A user's whole journey in the real window, driven through WebKit's WebDriver by clicking and
// typing, against stand-ins of every peer on loopback: the account service with its device
// sign-in, a sandboxed server reached over SSH that receives the daemon stand-in on install, and
// that daemon's HTTPS routes and event stream. Each step leaves a screenshot under the build
// folder (its path is printed), and every request the daemon and the account service received
// from the client is checked against endpoint tables built from the client's own request builders.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/sandbox_server.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/stand_ins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"
#include "tests/support/cannot_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zorvan::test {
namespace {

const fs::path client_exe = ZORVAN_BINARY_DIR "/app/vokla-zorvan";
const fs::path journey_dir = ZORVAN_BINARY_DIR "/e2e/journey";
constexpr std::uint16_t install_daemon_port = 8443;  // what every install from the setup screen asks for

bool display_available() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

bool port_free(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Screenshots are numbered across restarts of the client, so the folder reads in journey order.
int shots = 0;

// The page as a user meets it: elements found by what they show, clicked and typed into through
// WebDriver's own input path.
class Page {
 public:
  explicit Page(WebDriver& driver) : d_(driver) {}

  // The first visible element matching the selector whose text holds `text`, waiting for it.
  json find(const std::string& css, const std::string& text = "", std::chrono::milliseconds timeout = 45s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const bool late = std::chrono::steady_clock::now() > deadline;
      json e = d_.execute(
          "const [css, text] = arguments;"
          "return [...document.querySelectorAll(css)].find(e => e.getClientRects().length > 0 &&"
          " !e.disabled && (e.textContent || '').includes(text)) || null;",
          json::array({css, text}));
      if (!e.is_null()) return e;
      if (late) {
        throw std::runtime_error("no visible element " + css + (text.empty() ? "" : " with \"" + text + "\""));
      }
      std::this_thread::sleep_for(100ms);
    }
  }
  void click(const std::string& css, const std::string& text = "") {
    d_.request("POST", "/session/" + d_.session_id() + "/element/" + id(find(css, text)) + "/click", json::object());
  }
  void type(const std::string& css, const std::string& value) {
    const std::string e = id(find(css));
    d_.request("POST", "/session/" + d_.session_id() + "/element/" + e + "/clear", json::object());
    // The driver's clear fires no input event, so the page's model keeps the old text and a
    // re-render before the typing would put it back: empty the model too.
    d_.execute("const e = document.querySelector(" + json(css).dump() + ");"
               "if (e) { e.value = ''; e.dispatchEvent(new Event('input', { bubbles: true })); } return true;");
    d_.request("POST", "/session/" + d_.session_id() + "/element/" + e + "/value", {{"text", value}});
  }
  bool eventually(const std::string& script, std::chrono::milliseconds timeout = 45s) {
    // One look after the deadline too, so that a slow round trip on a loaded machine does not
    // end the wait unseen.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const bool late = std::chrono::steady_clock::now() >= deadline;
      if (d_.execute(script) == json(true)) return true;
      if (late) return false;
      std::this_thread::sleep_for(100ms);
    }
  }
  // A press and release of the mouse at a point of the viewport, through WebDriver's input path.
  void press_at(double x, double y) {
    const json move{{"type", "pointerMove"}, {"origin", "viewport"}, {"x", static_cast<int>(x)}, {"y", static_cast<int>(y)}};
    json actions = {{"actions",
                     json::array({{{"type", "pointer"},
                                   {"id", "mouse"},
                                   {"parameters", {{"pointerType", "mouse"}}},
                                   {"actions", json::array({move,
                                                            {{"type", "pointerDown"}, {"button", 0}},
                                                            {{"type", "pause"}, {"duration", 50}},
                                                            {{"type", "pointerUp"}, {"button", 0}}})}}})}};
    d_.request("POST", "/session/" + d_.session_id() + "/actions", actions);
  }
  json run(const std::string& script) { return d_.execute(script); }
  // Scrolls a scroller to its right end, as a user does to reach what lies past its last column,
  // and lets a frame pass so the next press meets the scrolled layout. (WebDriver's own scroll
  // before a click stops with the element at the very edge, under the bar the web view lays
  // over the content while it scrolls.)
  void scroll_to_right_end(const std::string& css) {
    d_.execute_async("const [css, done] = arguments; const e = document.querySelector(css);"
                     "if (e) e.scrollLeft = e.scrollWidth;"
                     "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
                     json::array({css}));
  }
  void expect(const std::string& script, const std::string& what, std::chrono::milliseconds timeout = 45s) {
    if (!eventually(script, timeout)) throw std::runtime_error(what);
  }
  std::string text(const std::string& css) {
    json t = d_.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
                        json::array({css}));
    return t.is_string() ? t.get<std::string>() : "";
  }
  void shot(const std::string& name) {
    // What the steps waited for is in the DOM, but the window may not have painted it yet: let
    // two frames pass, so the picture shows that state and not the one before it.
    d_.execute_async("const done = arguments[arguments.length - 1];"
                     "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    const fs::path file = journey_dir / (std::to_string(++shots) + "-" + name + ".png");
    if (d_.screenshot(file)) std::cout << "journey screenshot: " << file.string() << std::endl;
  }

 private:
  static std::string id(const json& element) { return element.begin().value().get<std::string>(); }
  WebDriver& d_;
};

// A script that holds once the chart under `host` holds candles and its pane shows bars in the
// rising and falling colours: a chart whose data is set but not yet painted shows an empty pane.
// The results table holds the first page of the rows that pass its filters: as many as the
// daemon found, up to a page.
std::string sweep_rows_shown() {
  return "const t = document.querySelector('[data-role=sweep-results] [role=table]');"
         "if (!t || t.getAttribute('aria-busy') === 'true') return false;"
         "const rows = Number(t.dataset.rows), all = Number(t.getAttribute('aria-rowcount'));"
         "return rows > 0 && rows === Math.min(100, all)";
}

std::string candles_painted(const std::string& host) {
  return "const host = document.querySelector(" + json(host).dump() + ");" + R"(
      const c = host?.__chart;
      if (!c || c.series.data().length <= 20) return false;
      const colour = (v) => { const e = document.createElement('i'); e.style.color =
        getComputedStyle(document.documentElement).getPropertyValue(v); document.body.append(e);
        const m = getComputedStyle(e).color.match(/\d+/g).map(Number); e.remove(); return m; };
      const up = colour('--success'), down = colour('--danger');
      let ups = 0, downs = 0;
      for (const cv of host.querySelectorAll('canvas')) {
        if (cv.width < 200 || cv.height < 100) continue;
        const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
        for (let i = 0; i < d.length; i += 4) {
          const near = (c) => Math.abs(d[i] - c[0]) + Math.abs(d[i + 1] - c[1]) + Math.abs(d[i + 2] - c[2]) < 12;
          if (near(up)) ups++; else if (near(down)) downs++;
        }
      }
      return ups > 200 && downs > 200;)";
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<json> read_lines(const fs::path& file) {
  std::vector<json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(json::parse(line, nullptr, false));
  }
  return out;
}

class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) ZORVAN_CANNOT_RUN("the journey's server is a sandboxed sshd, which needs root");
    if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    if (!port_free(install_daemon_port)) {
      ZORVAN_CANNOT_RUN("port " << install_daemon_port << " is taken: the installed daemon could not listen");
    }
    prepare();
  }

  // Every peer, folder and screenshot afresh, as for a first start on a new machine.
  void prepare() {
    fs::remove_all(journey_dir);
    shots = 0;
    StandIns::prepare_client_folder(client_exe, journey_dir / "client");
    // The client keeps its tokens in the session's keyring, outside every folder of the walk.
    run_program({"secret-tool", "clear", "service", "com.vokla.zorvan"}, {}, 20s);
    peers_.reset();
    dir_ = std::make_unique<TempDir>();
    peers_ = std::make_unique<StandIns>(StandInsOptions{.approve_after = 1500ms});
    env_ = peers_->client_environment();
    env_["XDG_DATA_HOME"] = (dir_->path() / "data").string();
    env_["XDG_STATE_HOME"] = (dir_->path() / "state").string();
    env_["XDG_CACHE_HOME"] = (dir_->path() / "cache").string();
    // The session's own bus, where its unlocked keyring answers: the client stores the account's
    // refresh token and the daemon's token there.
    env_["ZORVAN_LOG"] = "info";
  }

  void open_client() {
    driver_ = std::make_unique<WebDriver>(env_);
    driver_->start_session((journey_dir / "client" / client_exe.filename()).string(), {"--automation"});
    page_ = std::make_unique<Page>(*driver_);
    ASSERT_TRUE(page_->eventually("return document.readyState === 'complete'"));
  }

  void close_client() {
    page_.reset();
    driver_.reset();
    std::this_thread::sleep_for(500ms);
  }

  fs::path log_file() const { return dir_->path() / "state" / "com.vokla.zorvan" / "logs" / "zorvan.log"; }

  // How one walk through the journey ended.
  enum class Walk { finished, failed, page_process_crashed };
  Walk walk();

  // A crash of the web engine's page process (seen on machines without a graphics device, in
  // the software renderer) is reported and the walk taken once more from the start, on fresh
  // peers and folders; a second one fails the test.
  template <class Walking>
  Walk walk_allowing_one_crash(const char* name, Walking walking) {
    Walk walked = walking();
    if (walked == Walk::page_process_crashed) {
      close_client();
      prepare();
      std::cout << name << ": starting over after the page process crashed" << std::endl;
      walked = walking();
      EXPECT_NE(walked, Walk::page_process_crashed) << "the web view's page process crashed on both walks";
    }
    return walked;
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<StandIns> peers_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<WebDriver> driver_;
  std::unique_ptr<Page> page_;
};

Journey::Walk Journey::walk() {
  open_client();
  if (HasFatalFailure() || !page_) return Walk::failed;
  Page& page = *page_;
  try {
    // First start: nobody is signed in.
    page.find("[data-screen=login]");
    page.shot("first-start");

    // Sign-in with the device code, approved by the account stand-in a moment later.
    page.click("[data-screen=login] button.primary");
    page.find(".login__code");
    // The code the window shows is the one the account service gave out.
    EXPECT_TRUE(page.eventually("const e = document.querySelector('.login__code');"
                                "return !!e && e.textContent === " +
                                json(peers_->cabinet().last_user_code()).dump()))
        << page.text(".login__code") << " is not " << peers_->cabinet().last_user_code();
    page.shot("device-code");
    page.find("[data-screen=setup]", "", 60s);
    EXPECT_GE(peers_->approvals(), 1);
    page.shot("signed-in");

    // Server setup: install over SSH into the sandbox, with the progress rows.
    SandboxServer& box = *peers_->sandbox();
    page.type("input[name=host]", "127.0.0.1");
    page.type("input[name=ssh-port]", std::to_string(box.sshd().port()));
    page.type("input[name=ssh-user]", "root");
    page.type("input[name=root-password]", SandboxServer::root_password);
    page.shot("setup-form");
    page.click(".setup__form button[type=submit]");
    page.find(".setup__steps li", "", 60s);
    page.shot("install-progress");

    // The terminal: live candles and prices from the installed daemon.
    page.find("[data-screen=terminal]", "", 180s);
    if (!page.eventually(
            "return [...document.querySelectorAll('.assets__price')].some(e => /\\d/.test(e.textContent))", 60s)) {
      throw std::runtime_error("no price in the watchlist");
    }
    const std::string first_price = page.text(".assets__price");
    if (!page.eventually("return !!document.querySelector('[data-screen=terminal] canvas')", 60s)) {
      throw std::runtime_error("no chart");
    }
    // The chart paints candles: the series holds the history and its pane shows bars (a chart
    // that formats nothing paints an empty pane).
    page.expect(candles_painted(".pchart__host"), "the chart's pane shows no candles", 60s);
    page.shot("terminal");
    EXPECT_TRUE(page.eventually("return document.querySelector('.assets__price').textContent !== " +
                                    json(first_price).dump(),
                                60s))
        << "the price did not move: " << first_price;
    page.shot("terminal-live");

    // A coin started from the start dialog shows in the coins panel, in a position.
    page.click("[data-action=start]");
    page.find(".sd");
    page.type("[data-field=margin]", "1000");
    page.find("[data-box=preview]");
    page.shot("start-dialog");
    page.click("[data-action=submit]");
    page.expect("return !document.querySelector('.sd')", "the start dialog stayed open");
    page.find(".active tr.row[data-symbol=BTCUSDT]");
    page.shot("coin-started");

    // Its stop moved on the chart: a press on the stop line asks in the move-stop dialog.
    page.expect("const c = document.querySelector('.pchart__host').__chart;"
                "return c.coinLines.drawn().some((l) => l.kind === 'stop')", "no stop line on the chart");
    // Live prices rescale the chart: the line can move between reading its place and the press,
    // so a press that opened nothing is made again at the line's new place.
    json at;
    for (int attempt = 1;; ++attempt) {
      at = page.run(R"(const host = document.querySelector('.pchart__host'); const c = host.__chart;
          const stop = c.coinLines.drawn().find((l) => l.kind === 'stop').price;
          const r = host.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + c.series.priceToCoordinate(stop), stop };)");
      if (!at["y"].is_number()) throw std::runtime_error("the stop line is off the chart: " + at.dump());
      page.press_at(at["x"].get<double>(), at["y"].get<double>());
      if (page.eventually("return !!document.querySelector('.mstop')", attempt < 5 ? 5s : 45s)) break;
      if (attempt == 5) throw std::runtime_error("a press on the stop line opened no move-stop dialog");
    }
    page.find(".mstop");
    const double new_stop = std::round(at["stop"].get<double>() * 0.995);
    page.type(".mstop input", std::to_string(static_cast<long long>(new_stop)));
    page.shot("move-stop");
    page.click(".mstop [data-role=move]");
    page.expect("return !document.querySelector('.mstop')", "the move-stop dialog stayed open");
    page.expect("const c = document.querySelector('.pchart__host').__chart; return c.coinLines.drawn()"
                ".some((l) => l.kind === 'stop' && Math.abs(l.price - " + std::to_string(new_stop) + ") < 0.5)",
                "the stop line did not move to " + std::to_string(new_stop));
    page.shot("stop-moved");

    // Stopped: closing its position and stopping takes it out of the panel.
    page.click(".active tr.row[data-symbol=BTCUSDT] [data-action=stop]");
    page.find(".halt");
    page.shot("stop-dialog");
    page.click(".halt [data-kind=close_and_stop]");
    page.expect("return !document.querySelector('.active tr.row[data-symbol=BTCUSDT]')", "the coin stayed in the panel");
    page.shot("coin-stopped");

    // A sweep started from its tab follows its progress from the daemon's job events to the end,
    // and its results open with the rows the daemon found.
    page.click("[data-tab-id=sweep]");
    page.click("[data-action=sweep-new]");
    page.click("[data-strategy=zorvan]");
    page.find("[data-role=sweep-form]");
    // The combination count comes from the daemon a moment after the form opens.
    page.expect("const b = document.querySelector('[data-role=sweep-form] [data-role=summary] b');"
                "return !!b && /[1-9]/.test(b.textContent)", "the sweep form shows no combination count");
    page.shot("sweep-form");
    // The form's days are written and picked the way the interface language writes them, whatever
    // the machine's locale: day first with dots, and a calendar whose weeks start on Monday.
    page.expect("return /^\\d{2}\\.\\d{2}\\.\\d{4}$/.test(document.querySelector('[data-role=sweep-form] [data-role=to-day]').value)",
                "the sweep form's day is not written as the Russian interface writes days");
    page.click("[data-role=sweep-form] [data-role=to-day] ~ [data-role=date-open]");
    page.expect("const c = document.querySelector('[data-role=date-calendar]');"
                "return !!c && [...c.querySelectorAll('th')].map((th) => th.textContent.trim()).join() === 'Пн,Вт,Ср,Чт,Пт,Сб,Вс'",
                "the calendar does not start its weeks on Monday in Russian");
    page.shot("sweep-form-calendar");
    page.click("[data-role=sweep-form] [data-role=to-day] ~ [data-role=date-open]");
    page.expect("return !document.querySelector('[data-role=date-calendar]')", "the calendar stayed open");
    // The stand-in's sweep runs for about two seconds: a look now and then can miss its progress
    // on a loaded machine, so every status the job list shows is recorded as the page shows it.
    page.run(R"(window.__sweepStatuses = [];
        const note = () => {
          for (const e of document.querySelectorAll('.job[data-job] [data-role=status]')) {
            const t = e.textContent || '';
            if (window.__sweepStatuses[window.__sweepStatuses.length - 1] !== t) window.__sweepStatuses.push(t);
          }
        };
        new MutationObserver(note).observe(document.body, {subtree: true, childList: true, characterData: true});
        return null;)");
    page.click("[data-action=launch]");
    page.expect("return window.__sweepStatuses.some((t) => t.includes('%'))", "the sweep showed no progress", 60s);
    page.shot("sweep-progress");
    // A running sweep's results open too, and page in its rows as they come: the row saved below
    // is read from the finished results, which no later page replaces.
    page.expect("return !!document.querySelector('.job.job--done[data-job] [data-action=results]')", "the sweep did not finish", 60s);
    page.click(".job.job--done[data-job] [data-action=results]");
    page.expect(sweep_rows_shown(), "the sweep's results show none of the rows the daemon found", 60s);
    page.shot("sweep-results");

    // The best row saved to the lab: the flask fills in and the note says so.
    page.run("const s = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('sweep');"
             "const r = s.rows[0]; window.__savedRow = {trades: r.closed_trades, net: r.net_profit, dd: r.max_drawdown_pct};"
             "return true");
    page.scroll_to_right_end("[data-role=sweep-results] .sres__area");
    page.click("[data-role=sweep-results] [data-action=lab]");
    page.find("[data-role=sweep-results] [data-role=lab-note]");
    page.expect("return !!document.querySelector('[data-role=sweep-results] [data-action=lab].saved')",
                "the saved row is not marked");
    page.shot("saved-to-lab");
    page.click("[data-role=sweep-results] button", "✕");
    page.expect("return !document.querySelector('[data-role=sweep-results]')", "the results stayed open");

    // The lab lists the saved setting; it opens as a report the daemon runs to the end, with trades.
    page.click("[data-tab-id=lab]");
    page.find("[data-action=explore]");
    page.shot("lab");
    page.click("[data-action=explore]");
    page.find(".report[role=dialog]");
    page.find(".report [data-action=share]", "", 60s);
    // The report's blocks mount one after another and its price chart loads candles of its own:
    // wait until every block is in, the chart holds its candles and the view no longer shows as
    // stale (it fades back in once the run is over).
    page.expect("const r = document.querySelector('.report'); const content = r.querySelector('.content');"
                "return !!content && !r.querySelector('.block-wait, .pc__busy, [data-role=progress]') &&"
                " !!r.querySelector('.trades') && !!r.querySelector('.eq__plot svg') &&"
                " getComputedStyle(content).opacity === '1'",
                "the report's blocks are not all drawn", 60s);
    page.expect(candles_painted(".report .pc__host"), "the report's price chart shows no candles", 60s);
    // It opens on the window the row was computed on, and shows the row's run: its trades, its
    // profit and its drawdown.
    page.expect("const p = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('report').report;"
                "const w = window.__savedRow; const r = p && p.summary.row;"
                "return !!r && !!w && p.trades.length === w.trades && r.closed_trades === w.trades &&"
                " Math.abs(r.net_profit - w.net) < 1e-6 && Math.abs(r.max_drawdown_pct - w.dd) < 1e-9",
                "the lab's report does not show the run of the row it was saved from");
    page.shot("lab-report");
    page.expect("return /^\\d{2}\\.\\d{2}\\.\\d{4}$/.test(document.querySelector('.report [data-field=from]').value)",
                "the report's period is not written as the Russian interface writes days");

    // Shared: the dialog shows the code and the link the account service gave.
    page.click(".report [data-action=share]");
    page.expect("const e = document.querySelector('.dlg [data-field=code]'); return !!e && /^SH\\d+ZORV$/.test(e.value)",
                "the share dialog shows no code", 60s);
    EXPECT_TRUE(page.eventually(
        "return document.querySelector('.dlg [data-field=url]').value.startsWith('https://cabinet.test/s/')"));
    page.shot("shared");
    page.click(".dlg .foot button");
    page.expect("return !document.querySelector('.dlg [data-field=code]')", "the share dialog stayed open");
    page.click(".report .rbtn.close");
    page.expect("return !document.querySelector('.report[role=dialog]')", "the report stayed open");

    // Theme and language chosen in the settings are kept through a restart of the client.
    const std::string chosen =
        "return document.documentElement.dataset.theme === 'light' && document.documentElement.lang === 'en'";
    page.click(".terminal__gear");
    page.click(".settings [data-tab=app]");
    page.click("[data-theme-choice=light]");
    page.click(".app-panel__lang", "English");
    page.expect(chosen, "the theme or the language did not change");
    page.shot("theme-and-language");
    close_client();
    open_client();
    Page& again = *page_;
    again.find("[data-screen=terminal]", "", 90s);
    again.expect(chosen, "the theme or the language was lost on restart");
    again.expect("return [...document.querySelectorAll('.assets__price')].some(e => /\\d/.test(e.textContent))",
                 "no price in the watchlist after the restart", 60s);
    again.expect(candles_painted(".pchart__host"), "the chart shows no candles after the restart", 60s);
    again.shot("restarted");

    // Signing out leads back to the sign-in screen.
    again.click(".terminal__gear");
    again.click(".settings [data-tab=app]");
    again.click(".app-panel__logout");
    again.find("[data-screen=login]", "", 60s);
    again.shot("signed-out");
  } catch (const std::exception& e) {
    // The web view's own process may be gone (WebKit then ends the WebDriver session): what the
    // page shows is reported only while it can still be asked.
    std::string page_html = "(the page could not be asked)";
    try {
      if (page_) page_->shot("failed");
      page_html = driver_->execute("return document.body.innerHTML.slice(0, 1500)").dump();
    } catch (const std::exception&) {
    }
    const std::string log = read_all(log_file());
    // The engine's page process crashing ends the WebDriver session, although the client itself
    // loads its page again: the walk cannot go on from there, but it can start over.
    if (log.find("the page's process ended") != std::string::npos) {
      std::cout << "the web view's page process crashed (" << e.what() << "); client log:\n" << log << std::endl;
      return Walk::page_process_crashed;
    }
    std::string asked;
    for (const auto& r : peers_->cabinet().http().requests()) asked += "\n  " + r.method + " " + r.target;
    ADD_FAILURE() << e.what() << "\napprovals: " << peers_->approvals() << "; the account service was asked:" << asked
                  << "\nclient log:\n" << log << "\nthe daemon was asked:\n"
                  << read_all(peers_->installed_daemon_requests()) << "\nthe page:\n" << page_html;
    return Walk::failed;
  }
  return Walk::finished;
}

TEST_F(Journey, FromFirstStartToSignOut) {
  const auto started = std::chrono::steady_clock::now();
  walk_allowing_one_crash("journey", [&] { return walk(); });

  // Every request the installed daemon received from the client is one of the client's own
  // endpoints (the server's own health check, made by curl on the server, aside).
  bool upgraded = false, klines = false;
  for (const json& r : read_lines(peers_->installed_daemon_requests())) {
    if (r.contains("stream")) continue;
    const std::string target = r.value("target", "");
    if (r.value("user_agent", "").rfind("curl/", 0) == 0 && target == "/healthz") continue;
    EXPECT_TRUE(match_daemon_endpoint(r.value("method", ""), target)) << r.dump();
    EXPECT_TRUE(r.value("authorized", false)) << r.dump();
    upgraded |= target == "/v1/ws";
    klines |= match_daemon_endpoint(r.value("method", ""), target) == std::optional<std::string>("klines");
  }
  EXPECT_TRUE(upgraded);
  EXPECT_TRUE(klines);
  // And every request the account service received is one of the account client's own, the
  // steps of the journey among them.
  std::set<std::string> asked;
  for (const auto& r : peers_->cabinet().http().requests()) {
    const auto name = match_account_endpoint(r.method, r.target);
    EXPECT_TRUE(name) << r.method << " " << r.target;
    if (name) asked.insert(*name);
  }
  for (const char* step : {"device_code", "token", "me", "favorite_save", "favorites", "favorite_report", "share_create",
                           "revoke"}) {
    EXPECT_TRUE(asked.contains(step)) << "the account service was never asked for " << step;
  }
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::cout << "journey wall time: " << wall.count() << " ms" << std::endl;
  close_client();
}


// Where one area hands the user to another, in the real window: a lab row traded from the start
// dialog it opens, a report moved to a sweep form seeded with it, and a share link given to a
// second start of the client opened as a report in the running one.
class HandOffs : public Journey {
 protected:
  Walk walk_hand_offs();

  // Signed in and installed, as the journey does it, up to the terminal with its live chart.
  void reach_terminal(Page& page) {
    page.click("[data-screen=login] button.primary");
    page.find("[data-screen=setup]", "", 30s);
    SandboxServer& box = *peers_->sandbox();
    page.type("input[name=host]", "127.0.0.1");
    page.type("input[name=ssh-port]", std::to_string(box.sshd().port()));
    page.type("input[name=ssh-user]", "root");
    page.type("input[name=root-password]", SandboxServer::root_password);
    page.click(".setup__form button[type=submit]");
    page.find("[data-screen=terminal]", "", 120s);
    page.expect(candles_painted(".pchart__host"), "the chart's pane shows no candles", 30s);
  }

  // A sweep run to its end, with its best row saved to the lab.
  void save_a_sweep_row(Page& page) {
    page.click("[data-tab-id=sweep]");
    page.click("[data-action=sweep-new]");
    page.click("[data-strategy=zorvan]");
    page.expect("const b = document.querySelector('[data-role=sweep-form] [data-role=summary] b');"
                "return !!b && /[1-9]/.test(b.textContent)", "the sweep form shows no combination count");
    page.click("[data-action=launch]");
    // A running sweep's results open too, and page in its rows as they come: the row saved below
    // is read from the finished results, which no later page replaces.
    page.expect("return !!document.querySelector('.job.job--done[data-job] [data-action=results]')", "the sweep did not finish", 60s);
    page.click(".job.job--done[data-job] [data-action=results]");
    page.expect(sweep_rows_shown(), "the sweep's results show none of the rows the daemon found", 60s);
    page.scroll_to_right_end("[data-role=sweep-results] .sres__area");
    page.click("[data-role=sweep-results] [data-action=lab]");
    page.expect("return !!document.querySelector('[data-role=sweep-results] [data-action=lab].saved')",
                "the saved row is not marked");
    page.click("[data-role=sweep-results] button", "✕");
    page.expect("return !document.querySelector('[data-role=sweep-results]')", "the results stayed open");
  }

  // The report of the lab's row drawn to the end of its run.
  void report_done(Page& page) {
    page.find(".report[role=dialog]");
    page.find(".report [data-action=share]", "", 30s);
    page.expect("const r = document.querySelector('.report'); const content = r.querySelector('.content');"
                "return !!content && !r.querySelector('.block-wait, .pc__busy, [data-role=progress]') &&"
                " !!r.querySelector('.trades') && getComputedStyle(content).opacity === '1'",
                "the report's run did not end", 60s);
  }
};

Journey::Walk HandOffs::walk_hand_offs() {
  open_client();
  if (HasFatalFailure() || !page_) return Walk::failed;
  Page& page = *page_;
  try {
    reach_terminal(page);
    save_a_sweep_row(page);

    // The lab opens on the own scope, shown in the panel's strip; the library chosen there is
    // kept when the tab is left and opened again.
    page.click("[data-tab-id=lab]");
    page.find(".lab__table [data-action=trade]");
    page.expect("return document.querySelector('.btabs__strip [data-scope=mine]').getAttribute('aria-selected') === 'true'",
                "the lab does not open on the own scope");
    page.click(".btabs__strip [data-scope=public]");
    page.find("[data-role=empty]", "Общедоступных");
    page.click("[data-tab-id=active]");
    page.click("[data-tab-id=lab]");
    page.find("[data-role=empty]", "Общедоступных");
    page.expect("return document.querySelector('.btabs__strip [data-scope=public]').getAttribute('aria-selected') === 'true'",
                "the library was not kept");
    page.shot("handoff-library-kept");
    page.click(".btabs__strip [data-scope=mine]");
    page.find(".lab__table [data-action=trade]");
    page.click("[data-action=lab-add]");
    page.find("[data-role=add-menu]", "По коду или ссылке");
    page.shot("handoff-lab-add-menu");
    page.run("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
    page.expect("return !document.querySelector('[data-role=add-menu]')", "the add menu stayed open");

    // Trade: the start dialog opens with the row's settings on the symbol the daemon resolved,
    // and starts the coin once a budget is typed.
    const json row = page.run("const tr = document.querySelector('.lab__table tbody tr'); const c = tr.children;"
                              "return { orders: c[5].textContent.trim(), coverage: c[6].textContent.trim() };");
    page.click(".lab__table [data-action=trade]");
    page.find(".sd");
    page.expect("return document.querySelector('.sd [data-field=symbol]').value === 'BTCUSDT' &&"
                " document.querySelector('.sd [data-field=orders]').value === " + row["orders"].dump() + " &&"
                " document.querySelector('.sd [data-field=coverage_pct]').value === " + row["coverage"].dump(),
                "the start dialog does not hold the lab row's settings " + row.dump());
    // The row was computed on a budget of 10000, enough for its first order at its leverage.
    page.type("[data-field=margin]", "10000");
    page.find("[data-box=preview]");
    page.shot("handoff-lab-trade");
    page.click("[data-action=submit]");
    page.expect("return !document.querySelector('.sd')", "the start dialog stayed open");
    page.click("[data-tab-id=active]");
    page.find(".active tr.row[data-symbol=BTCUSDT]");
    page.shot("handoff-lab-coin-started");

    // The report's share gives a code for the link below; "В подбор" closes the report and opens
    // the sweep form seeded with the report's configuration.
    page.click("[data-tab-id=lab]");
    page.click(".lab__table [data-action=explore]");
    report_done(page);
    page.click(".report [data-action=share]");
    page.expect("const e = document.querySelector('.dlg [data-field=code]'); return !!e && /^SH\\d{4}ZORV$/.test(e.value)",
                "the share dialog shows no code", 20s);
    const std::string code = page.run("return document.querySelector('.dlg [data-field=code]').value").get<std::string>();
    page.click(".dlg .foot button");
    page.expect("return !document.querySelector('.dlg [data-field=code]')", "the share dialog stayed open");
    page.click(".report [data-action=sweep]");
    page.find("[data-role=sweep-form]");
    page.expect("return !document.querySelector('.report[role=dialog]') &&"
                " document.querySelector('[data-tab-id=sweep]').getAttribute('aria-selected') === 'true' &&"
                " document.querySelector('[data-role=sweep-form] .sform__left input').value === 'BTCUSDT'",
                "the sweep form did not open from the report with its symbol");
    page.shot("handoff-report-to-sweep");
    page.click("[data-role=sweep-form] .sform__close");
    page.expect("return !document.querySelector('[data-role=sweep-form]')", "the sweep form stayed open");

    // A share link given to a second start of the client reaches this window, whose panel opens
    // the shared setting as a report.
    page.click("[data-tab-id=trades]");
    const fs::path exe = journey_dir / "client" / client_exe.filename();
    EXPECT_EQ(run_program({exe.string(), "vokla://cfg/" + code}, env_, 30s), 0);
    report_done(page);
    EXPECT_NE(page.text(".report").find("BTCUSDT"), std::string::npos);
    page.shot("handoff-share-link-report");
    // "▶ Торговать" of the report opens the start dialog with the report's settings, over the report.
    page.click(".report [data-action=trade]");
    page.find(".sd");
    page.expect("const d = document.querySelector('.sd').getBoundingClientRect();"
                "const top = document.elementFromPoint(d.left + d.width / 2, d.top + 20);"
                "return !!top && !!top.closest('.sd') &&"
                " document.querySelector('.sd [data-field=symbol]').value === 'BTCUSDT'",
                "the start dialog from the report is not shown over it with the report's symbol");
    page.shot("handoff-report-trade");
    page.click(".sd .sd__x");
    page.expect("return !document.querySelector('.sd')", "the start dialog stayed open");
    page.click(".report .rbtn.close");
    page.expect("return !document.querySelector('.report[role=dialog]')", "the report stayed open");
  } catch (const std::exception& e) {
    std::string page_html = "(the page could not be asked)";
    try {
      page.shot("handoff-failed");
      page_html = driver_->execute("return document.body.innerHTML.slice(0, 1500)").dump();
    } catch (const std::exception&) {
    }
    const std::string log = read_all(log_file());
    if (log.find("the page's process ended") != std::string::npos) {
      std::cout << "the web view's page process crashed (" << e.what() << "); client log:\n" << log << std::endl;
      return Walk::page_process_crashed;
    }
    ADD_FAILURE() << e.what() << "\nclient log:\n" << log << "\nthe page:\n" << page_html;
    return Walk::failed;
  }
  return Walk::finished;
}

TEST_F(HandOffs, LabTradeReportToSweepAndShareLink) {
  if (walk_allowing_one_crash("hand-offs", [&] { return walk_hand_offs(); }) != Walk::finished) {
    close_client();
    return;
  }

  // The row's instrument was resolved by the daemon, and the link's code opened at the account
  // service exactly once.
  bool resolved = false;
  for (const json& r : read_lines(peers_->installed_daemon_requests())) {
    resolved |= match_daemon_endpoint(r.value("method", ""), r.value("target", "")) ==
                std::optional<std::string>("instrument_for_config");
  }
  EXPECT_TRUE(resolved);
  int opened = 0;
  for (const auto& r : peers_->cabinet().http().requests()) {
    opened += match_account_endpoint(r.method, r.target) == std::optional<std::string>("share_open");
  }
  EXPECT_EQ(opened, 1);
  close_client();
}

}  // namespace
}  // namespace zorvan::test
