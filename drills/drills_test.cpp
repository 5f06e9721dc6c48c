// Failure drills in the real client window: the client starts already paired with a daemon
// stand-in, then one peer misbehaves the way it can in the field, and the window must say so
// while the rest keeps working. A picture of each drill's end lands in <build>/screenshots.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/install_body.h"
#include "records/errors/typed_errors.h"
#include "tests/support/daemon_stand_in.h"
#include "tests/support/paired_client.h"
#include "tests/support/sandbox_server.h"
#include "tests/support/stand_ins/endpoint_table.h"
#include "tests/support/stand_ins/stateful_daemon.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_certs.h"
#include "tests/support/cannot_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zorvan::test::eventually;
using zorvan::test::PairedClient;
using zorvan::test::Pairing;
using zorvan::test::StatefulDaemon;
using zorvan::test::StatefulDaemonOptions;
using zorvan::test::TestCert;
using zorvan::test::test_cert;
using zorvan::test::WebDriver;

namespace {

const std::string client_binary = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

bool display_available() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

std::string page_text(WebDriver& driver) {
    json t = driver.execute("return document.body.innerText");
    return t.is_string() ? t.get<std::string>() : t.dump();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's market store, read through the Vue application on the page's root element.
const char* const market_store =
    "const app = document.querySelector('#app').__vue_app__;"
    "const m = app && app.config.globalProperties.$pinia._s.get('market');";

// The bars the chart asks for when it (re)loads.
constexpr int chart_first_page = 600;

int candle_count(WebDriver& driver) {
    json n = driver.execute(std::string(market_store) + "return m ? m.candles.length : -1;");
    return n.is_number_integer() ? n.get<int>() : -1;
}

// Whether the chart's price pane shows anything: its canvases hold more than a blank background.
bool chart_painted(WebDriver& driver) {
    const char* const colour_count = R"(
        let most = 0;
        for (const c of document.querySelectorAll('[data-mount=chart] canvas')) {
            if (c.width < 200 || c.height < 200) continue;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const seen = new Set();
            for (let i = 0; i < d.length; i += 4 * 7) seen.add(d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]);
            most = Math.max(most, seen.size);
        }
        return most;)";
    // A change of the data is drawn on a later frame, which a loaded machine can hold back for
    // seconds: wait for the paint as for any other state of the page.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        json colours = driver.execute(colour_count);
        if (colours.is_number_integer() && colours.get<int>() > 2) return true;
        if (late) return false;
        std::this_thread::sleep_for(100ms);
    }
}

// Records every tone the status chip takes, from now on.
const char* const watch_status_chip = R"(
    window.__tones = [];
    const note = () => {
        const b = document.querySelector('.schip__btn');
        const tone = b ? [...b.classList].find(c => c.startsWith('tone-')) : 'none';
        if (window.__tones[window.__tones.length - 1] !== tone) window.__tones.push(tone);
    };
    note();
    new MutationObserver(note).observe(document.body, {subtree: true, attributes: true, childList: true});
    return null;)";

bool click(WebDriver& driver, const std::string& selector) {
    return driver.execute("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;",
                          json::array({selector})) == json(true);
}

// How the window painted the checkboxes and radios under `scope`: the window's own picture is
// decoded in the page and read inside each control that lies wholly in view. Per control: its
// label, field name, kind and state, the share of its middle (the central half of its box) in the palette's
// field ground and in its accent, and whether its centre is the accent.
json painted_controls(WebDriver& driver, const std::string& scope) {
    const std::string png = driver.screenshot_base64();
    return driver.execute_async(R"(
        const [png, scope] = arguments, done = arguments[arguments.length - 1];
        const colour = (v) => { const e = document.createElement('i'); e.style.color =
          getComputedStyle(document.documentElement).getPropertyValue(v); document.body.append(e);
          const m = getComputedStyle(e).color.match(/\d+/g).map(Number); e.remove(); return m; };
        const ground = colour('--surface-sunken'), accent = colour('--accent');
        const near = (d, i, c) => Math.abs(d[i] - c[0]) + Math.abs(d[i + 1] - c[1]) + Math.abs(d[i + 2] - c[2]) < 30;
        const img = new Image();
        img.onerror = () => done('the window picture does not decode');
        img.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = img.width; canvas.height = img.height;
          const g = canvas.getContext('2d', { willReadFrequently: true });
          g.drawImage(img, 0, 0);
          const k = img.width / window.innerWidth;
          const out = [];
          for (const e of document.querySelectorAll(`${scope} input[type=checkbox], ${scope} input[type=radio]`)) {
            const r = e.getBoundingClientRect();
            if (r.width < 6 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) continue;
            const x = Math.round((r.left + r.width / 4) * k), y = Math.round((r.top + r.height / 4) * k);
            const w = Math.max(1, Math.round(r.width / 2 * k)), h = Math.max(1, Math.round(r.height / 2 * k));
            const d = g.getImageData(x, y, w, h).data;
            let onGround = 0, onAccent = 0;
            for (let i = 0; i < d.length; i += 4) { if (near(d, i, ground)) onGround++; else if (near(d, i, accent)) onAccent++; }
            const c = g.getImageData(Math.floor((r.left + r.width / 2) * k), Math.floor((r.top + r.height / 2) * k), 1, 1).data;
            out.push({ label: (e.closest('label')?.textContent || '').trim(), field: e.dataset.field || '', type: e.type, checked: e.checked,
                       ground: onGround / (d.length / 4), accent: onAccent / (d.length / 4), centre_accent: near(c, 0, accent) });
          }
          done(out);
        };
        img.src = 'data:image/png;base64,' + png;)",
                                json::array({png, scope}));
}

Pairing pairing_with(const StatefulDaemon& daemon) {
    return {.daemon_port = daemon.port(), .pin = daemon.pin(), .daemon_token = daemon.token(),
            .refresh_token = "drill-refresh", .locale = "ru"};
}

// The account service: a loopback port that nothing listens on, unless a test says otherwise.
std::map<std::string, std::string> account_service_at(std::uint16_t port) {
    return {{"ZORVAN_ACCOUNT_SERVICE_URL", "https://127.0.0.1:" + std::to_string(port)}};
}

class Drill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
    }
};

TEST_F(Drill, DaemonRestartedDuringTheStreamReconnectsAndResubscribes) {
    // The client reaches the daemon through a relay, which drops every connection and refuses new
    // ones while the daemon is away, as the stopped process would; then a new daemon (same
    // certificate, same token, no memory of the stream) answers on the same port.
    auto daemon = std::make_unique<StatefulDaemon>(StatefulDaemonOptions{.tick = 200ms});
    zorvan::test::TcpRelay relay(daemon->port());
    Pairing pairing = pairing_with(*daemon);
    pairing.daemon_port = relay.port();
    PairedClient client(pairing, account_service_at(zorvan::test::refused_port()));
    client.open(client_binary);
    WebDriver& page = client.driver();
    ASSERT_TRUE(eventually(page, std::string(market_store) + "return !!m && m.candles.length > 0", 60s))
        << page_text(page);
    ASSERT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 60s)) << page_text(page);
    EXPECT_TRUE(chart_painted(page)) << "the chart has candles but draws none";
    // The chart asks for its live bars over the stream once its candles are in; that request may
    // reach the daemon a moment after the page shows them.
    auto first_commands = daemon->stream_commands();
    for (auto until = std::chrono::steady_clock::now() + 60s;
         first_commands.empty() && std::chrono::steady_clock::now() < until; first_commands = daemon->stream_commands())
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(first_commands.empty()) << "the chart subscribed to nothing";
    const int candles = candle_count(page);
    page.execute(watch_status_chip);

    relay.cut();
    daemon.reset();
    ASSERT_TRUE(eventually(page, "return !document.querySelector('.schip__btn.tone-ok')", 60s)) << page_text(page);
    client.screenshot("drill-daemon-restart-away");
    EXPECT_GE(candle_count(page), candles) << "the chart dropped its candles while the daemon was away";

    daemon = std::make_unique<StatefulDaemon>(StatefulDaemonOptions{.tick = 200ms});
    relay.resume(daemon->port());
    ASSERT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 90s)) << page_text(page);
    client.screenshot("drill-daemon-restart-back");
    EXPECT_TRUE(chart_painted(page));
    json tones = page.execute("return window.__tones");
    ASSERT_TRUE(tones.is_array() && tones.size() >= 3) << tones;
    EXPECT_EQ(tones.front(), "tone-ok") << tones;
    EXPECT_NE(tones[1], "tone-ok") << tones;
    EXPECT_EQ(tones.back(), "tone-ok") << tones;
    // Back on line the chart may load its first page of bars afresh: the bar the stream added
    // while it watched may be gone from the count, the history is not.
    EXPECT_GE(candle_count(page), std::min(candles, chart_first_page)) << "the chart lost its candles on the way back";

    // The new daemon got every subscription again on its own stream (a repeat does no harm).
    const std::set<std::string> wanted(first_commands.begin(), first_commands.end());
    auto renewed = [&] {
        auto got = daemon->stream_commands();
        return std::set<std::string>(got.begin(), got.end());
    };
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (renewed() != wanted && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(daemon->stream_connections(), 1u);
    EXPECT_EQ(renewed(), wanted);
}

TEST_F(Drill, ReplacedCertificateShowsPinMismatchAndSendsNoToken) {
    // Paired with key A; the server now presents a certificate of key B.
    zorvan::test::DaemonStandIn daemon(TestCert::key_b);
    PairedClient client({.daemon_port = daemon.port(), .pin = test_cert(TestCert::key_a).spki_sha256,
                         .daemon_token = "drill-token", .refresh_token = "drill-refresh", .locale = "ru"},
                        account_service_at(zorvan::test::refused_port()));
    client.open(client_binary);
    EXPECT_TRUE(eventually(client.driver(),
                           "const b = document.querySelector('.terminal__banner');"
                           "return !!b && b.innerText.startsWith('сертификат сервера не совпадает с сохранённым при установке.')",
                           60s))
        << page_text(client.driver());
    client.screenshot("drill-pin-mismatch");
    // The client did try the server, and cut every connection at the handshake: nothing, and so
    // no token, reached it.
    EXPECT_GT(daemon.connections(), 0u);
    EXPECT_EQ(daemon.handshakes(), 0u);
    for (const auto& r : daemon.requests()) EXPECT_FALSE(r.has_header("authorization")) << r.target;
    EXPECT_TRUE(daemon.requests().empty());
}

TEST_F(Drill, UnreachableAccountServiceIsNamedAndTheTerminalKeepsWorking) {
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    zorvan::test::TempDir dir;
    const fs::path ca = dir.path() / "account-ca.pem";
    std::ofstream(ca) << zorvan::test::test_ca_pem();
    auto env = account_service_at(zorvan::test::refused_port());
    env["ZORVAN_ACCOUNT_SERVICE_CA"] = ca.string();
    PairedClient client(pairing_with(daemon), env);
    client.open(client_binary);
    WebDriver& page = client.driver();
    ASSERT_TRUE(eventually(page, std::string(market_store) + "return !!m && m.candles.length > 0", 60s))
        << page_text(page);

    // The lab lives in the account: its tab names the missing link.
    ASSERT_TRUE(click(page, "[data-tab-id=lab]"));
    EXPECT_TRUE(eventually(page,
                           "const e = document.querySelector('.lab__error');"
                           "return !!e && e.innerText.startsWith('нет связи с сайтом VOKLA: ')",
                           60s))
        << page_text(page);
    client.screenshot("drill-account-unreachable");

    // The daemon side goes on: another timeframe loads its candles, the stream stays up.
    const std::size_t before = daemon.requests().size();
    ASSERT_TRUE(page.execute("const b = [...document.querySelectorAll('button')].find(b => b.innerText.trim() === '15м');"
                             "if (!b) return false; b.click(); return true;") == json(true))
        << page_text(page);
    EXPECT_TRUE(eventually(page, std::string(market_store) + "return !!m && m.interval === '15' && m.candles.length > 0",
                           60s))
        << page_text(page);
    // The store takes the new timeframe before its candles arrive: wait for the request itself.
    bool candles_asked = false;
    for (auto until = std::chrono::steady_clock::now() + 60s; !candles_asked && std::chrono::steady_clock::now() < until;) {
        auto sent = daemon.requests();
        for (std::size_t i = before; i < sent.size(); ++i) {
            candles_asked = candles_asked ||
                            (zorvan::test::match_daemon_endpoint(sent[i].method, sent[i].target) == "klines" &&
                             sent[i].target.find("15") != std::string::npos);
        }
        if (!candles_asked) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(candles_asked);
    EXPECT_TRUE(eventually(page, "return !!document.querySelector('.schip__btn.tone-ok')", 60s)) << page_text(page);
}

TEST_F(Drill, CheckboxesAndRadiosArePaintedInThePalette) {
    // The web view draws its own light boxes for native controls whatever the page's colour
    // scheme: in either palette the start dialog's boxes must show the palette's own colours
    // (dark in Russian, then light in English).
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    PairedClient client(pairing_with(daemon), account_service_at(zorvan::test::refused_port()));
    client.open(client_binary);
    WebDriver& page = client.driver();
    struct Look {
        std::string theme, language, code;
    };
    for (const Look& look : {Look{"dark", "Русский", "ru"}, Look{"light", "English", "en"}}) {
        const std::string& theme = look.theme;
        SCOPED_TRACE(theme);
        ASSERT_TRUE(click(page, ".terminal__gear"));
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('.settings [data-tab=app]')")) << page_text(page);
        ASSERT_TRUE(click(page, ".settings [data-tab=app]"));
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('[data-theme-choice=" + theme + "]')"));
        ASSERT_TRUE(click(page, "[data-theme-choice=" + theme + "]"));
        ASSERT_TRUE(eventually(page, "return document.documentElement.dataset.theme === '" + theme + "'"));
        ASSERT_TRUE(page.execute("const b = [...document.querySelectorAll('.app-panel__lang')].find(b => b.textContent.includes(arguments[0]));"
                                 "if (!b) return false; b.click(); return true;",
                                 json::array({look.language})) == json(true))
            << page_text(page);
        ASSERT_TRUE(eventually(page, "return document.documentElement.lang === '" + look.code + "'"));
        page.press_keys({"\uE00C"});
        ASSERT_TRUE(eventually(page, "return !document.querySelector('.settings')")) << page_text(page);

        ASSERT_TRUE(eventually(page, "const b = document.querySelector('[data-action=start]'); return !!b && !b.disabled"))
            << page_text(page);
        ASSERT_TRUE(click(page, "[data-action=start]"));
        ASSERT_TRUE(eventually(page, "return !!document.querySelector('.sd [data-field=reinvest]')")) << page_text(page);
        // The reinvestment box is read once clear and once ticked, the exit bases as they start.
        for (const bool ticked : {false, true}) {
            const std::string state = std::string("document.querySelector('.sd [data-field=reinvest]').checked === ") +
                                      (ticked ? "true" : "false");
            if (page.execute("return " + state) != json(true)) {
                ASSERT_TRUE(click(page, ".sd [data-field=reinvest]"));
            }
            ASSERT_TRUE(eventually(page, "return " + state));
            // What is asked has to be on screen: wait for a picture in which the palette's
            // colours stand in every box, or show the last one read.
            const auto painted_right = [&](const json& controls, std::string& why) {
                if (!controls.is_array()) return why = controls.dump(), false;
                int boxes = 0, clear_radios = 0, set_radios = 0;
                for (const json& c : controls) {
                    const bool on = c.at("checked").get<bool>();
                    const bool radio = c.at("type") == "radio";
                    const double ground = c.at("ground").get<double>(), accent = c.at("accent").get<double>();
                    bool right = false;
                    if (!on) right = ground >= 0.9;  // the field ground, not a light box
                    else if (radio) right = c.at("centre_accent").get<bool>();  // an accent dot
                    else right = accent >= 0.4;  // an accent box behind the mark
                    if (!right) return why = c.dump(), false;
                    if (c.at("field") == "reinvest" && on == ticked) ++boxes;
                    if (radio) ++(on ? set_radios : clear_radios);
                }
                if (boxes != 1 || set_radios == 0 || clear_radios == 0) return why = "not all in view: " + controls.dump(), false;
                return true;
            };
            std::string why;
            bool right = false;
            for (auto until = std::chrono::steady_clock::now() + 60s; !right && std::chrono::steady_clock::now() < until;) {
                right = painted_right(painted_controls(page, ".sd"), why);
                if (!right) std::this_thread::sleep_for(200ms);
            }
            EXPECT_TRUE(right) << why;
        }
        client.screenshot("drill-controls-" + theme + "-" + look.code);
        page.press_keys({"\uE00C"});
        page.press_keys({"\uE00C"});
        ASSERT_TRUE(eventually(page, "return !document.querySelector('.sd')")) << page_text(page);
    }
}

TEST_F(Drill, ChangedHostKeyStopsTheUpdateAndTouchesNothing) {
    if (::geteuid() != 0) ZORVAN_CANNOT_RUN("the sandboxed sshd needs root (CI runs as root)");
    StatefulDaemon daemon(StatefulDaemonOptions{.tick = 200ms});
    zorvan::test::SandboxServer box;
    // The update ships the server program from beside the executable.
    const fs::path program = fs::path(ZORVAN_BINARY_DIR) / "app" / zorvan::app::server_program_resource;
    if (!fs::exists(program)) {
        fs::create_directories(program.parent_path());
        fs::path part = program.string() + ".part" + std::to_string(::getpid());
        fs::copy_file(zorvan::test::SandboxServer::daemon_program(), part, fs::copy_options::overwrite_existing);
        fs::rename(part, program);
    }

    // The fingerprint recorded at pairing is not the key the server shows now.
    const std::string recorded = "SHA256:Qm9ndXNIb3N0S2V5UmVjb3JkZWRBdFBhaXJpbmdUaW1lMA";
    Pairing pairing = pairing_with(daemon);
    pairing.ssh_port = box.sshd().port();
    pairing.host_fingerprint = recorded;
    pairing.maintenance_key = true;
    PairedClient client(pairing, account_service_at(zorvan::test::refused_port()));
    ASSERT_FALSE(client.maintenance_public_key().empty());
    // The key would let the update in: only the host-key check may stop it.
    fs::create_directories(box.root() / ".ssh");
    zorvan::test::SandboxServer::write_file(box.root() / ".ssh/authorized_keys", client.maintenance_public_key() + "\n",
                                            false);
    const std::string keys_before = read_all(box.root() / ".ssh/authorized_keys");

    client.open(client_binary);
    WebDriver& page = client.driver();
    ASSERT_TRUE(click(page, ".terminal__gear"));
    ASSERT_TRUE(eventually(page, "return !!document.querySelector('[data-action=update]')", 60s)) << page_text(page);
    ASSERT_TRUE(click(page, "[data-action=update]"));
    const std::string notice = zorvan::records::HostKeyChanged{recorded, box.sshd().host_fingerprint()}.display();
    EXPECT_TRUE(eventually(page,
                           "const e = document.querySelector('[data-part=update-error]');"
                           "return !!e && e.innerText.trim() === " + json(notice).dump(),
                           90s))
        << notice << "\n" << page_text(page);
    client.screenshot("drill-host-key-changed");

    ASSERT_TRUE(box.sshd().wait_idle());
    EXPECT_EQ(box.sshd().log().find("Accepted"), std::string::npos) << "no login got through";
    EXPECT_EQ(read_all(box.root() / ".ssh/authorized_keys"), keys_before);
    EXPECT_TRUE(fs::is_empty(box.local_bin())) << "no program was delivered";
}

}  // namespace
