// The real client window driven through WebKit's WebDriver: the page's message channel, the
// security policy of the served page, navigation, the theme, share links handed over by a second
// start, and local storage across a restart. Each test has its own data and log folders and its
// own D-Bus session bus (so its own single instance).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/paired_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"
#include "tests/support/cannot_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zorvan::test::invoke_in_page;
using zorvan::test::WebDriver;

namespace {

const std::string client = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

bool display_available() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The client the driver started (its child named vokla-zorvan), or -1.
pid_t client_pid(pid_t driver) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_all(e.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(vokla-zorvan)") == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent == driver && state != 'Z') return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// Replaces the page's bridge with a recorder of what the shell dispatches.
const char* const record_events =
    "window.__got = []; window.__ZORVAN_IPC__ = { dispatch: (h, e) => window.__got.push([h, e]) }; return null;";

class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) ZORVAN_CANNOT_RUN("no display: run inside scripts/with-session.sh");
        bus_ = std::make_unique<zorvan::test::PrivateBus>();
        env_ = {
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"XDG_STATE_HOME", (dir_.path() / "state").string()},
            {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
            {"ZORVAN_LOG", "info"},
        };
    }

    void open_client() {
        driver_ = std::make_unique<WebDriver>(env_);
        driver_->start_session(client, {"--automation"});
        ASSERT_TRUE(eventually(*driver_, "return document.readyState === 'complete'"));
    }

    void close_client() {
        driver_.reset();
        // The client ends with its session; give it a moment to write its storage and leave the bus.
        std::this_thread::sleep_for(500ms);
    }

    fs::path log_file() const { return dir_.path() / "state" / "com.vokla.zorvan" / "logs" / "zorvan.log"; }

    zorvan::test::TempDir dir_;
    std::unique_ptr<zorvan::test::PrivateBus> bus_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<WebDriver> driver_;
};

TEST_F(ShellWindow, PageCallsCommandsThroughTheChannel) {
    open_client();
    EXPECT_EQ(driver_->title(), "VOKLA Zorvan");
    EXPECT_EQ(driver_->url().rfind("zorvan://app/", 0), 0u) << driver_->url();

    EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}}));
    // An unknown name is rejected and the channel keeps working.
    EXPECT_EQ(invoke_in_page(*driver_, "no_such_command"), json({{"err", "command no_such_command not found"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|no_such"), json({{"err", "command plugin:window|no_such not found"}}));
    json garbage = driver_->execute_async(
        "const done = arguments[0];"
        "window.webkit.messageHandlers.ipc.postMessage('not json').then(t => done('resolved ' + t), e => done(e.message))");
    EXPECT_TRUE(garbage.is_string() && garbage.get<std::string>().find("\"err\"") != std::string::npos) << garbage;
    EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:app|identifier"), json({{"ok", "com.vokla.zorvan"}}));
    // An asynchronous command answers from a worker thread; the answer still reaches the page.
    EXPECT_EQ(invoke_in_page(*driver_, "set_locale", {{"tag", "en-US"}}), json({{"ok", nullptr}}));
    json bad_args = invoke_in_page(*driver_, "set_locale", {{"tag", 5}});
    EXPECT_TRUE(bad_args.contains("err") && bad_args["err"].is_string()) << bad_args;

    // The frame's theme follows the page's choice, and returns to the desktop's with null.
    json desktop = invoke_in_page(*driver_, "plugin:window|theme");
    ASSERT_TRUE(desktop.contains("ok")) << desktop;
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"label", "main"}, {"value", "dark"}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|theme"), json({{"ok", "dark"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"label", "main"}, {"value", "light"}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|theme"), json({{"ok", "light"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"label", "main"}, {"value", nullptr}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|theme"), desktop);

    // Outside the opener's scope nothing is opened.
    json refused = invoke_in_page(*driver_, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
    EXPECT_TRUE(refused.contains("err")) << refused;

    fs::path shot = fs::path(ZORVAN_BINARY_DIR) / "shell-window.png";
    if (driver_->screenshot(shot)) std::cout << "screenshot of the client window: " << shot.string() << std::endl;
}

TEST_F(ShellWindow, ServedPageCarriesThePolicyAndStaysOnItsOrigin) {
    open_client();
    // An inline script is refused by the page's security policy.
    EXPECT_EQ(driver_->execute("const s = document.createElement('script');"
                               "s.textContent = 'window.__inline_ran = true';"
                               "document.head.appendChild(s);"
                               "return window.__inline_ran === true;"),
              json(false));

    // Fallback paths and headers, as the page itself sees them.
    json pages = driver_->execute_async(R"(
        const done = arguments[0];
        const get = p => fetch(p).then(r => r.text().then(t => ({
            type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'),
            page: t.includes('<div id="app">') })));
        const script = document.querySelector('script[type=module]').getAttribute('src');
        Promise.all([get('/'), get('/settings'), get(script)]).then(done, e => done(String(e)));
    )");
    ASSERT_TRUE(pages.is_array()) << pages;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pages[i]["type"], "text/html");
        EXPECT_TRUE(pages[i]["page"].get<bool>());
        ASSERT_TRUE(pages[i]["csp"].is_string());
        std::string csp = pages[i]["csp"];
        EXPECT_NE(csp.find("script-src 'self' 'sha256-"), std::string::npos) << csp;
    }
    EXPECT_EQ(pages[2]["type"], "text/javascript");
    EXPECT_TRUE(pages[2]["csp"].is_null());

    // Navigation away from the application's origin is refused; a dropped file would navigate to
    // its file: address the same way. An empty document is for subframes only: the main frame
    // keeps (or at once gets back) the application, and its channel keeps working.
    for (const char* away : {"https://example.com/", "file:///etc/hostname", "about:blank", "about:srcdoc"}) {
        driver_->execute("window.location.href = arguments[0]; return null;", json::array({away}));
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(eventually(*driver_, "return document.readyState === 'complete'"));
        EXPECT_EQ(driver_->url().rfind("zorvan://app/", 0), 0u) << away << " -> " << driver_->url();
        EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}})) << away;
    }
}

TEST_F(ShellWindow, SecondStartHandsOverShareLink) {
    open_client();
    // Stand in for the page's bridge: record what the shell dispatches.
    driver_->execute("window.__got = []; window.__ZORVAN_IPC__ = { dispatch: (h, e) => window.__got.push([h, e]) };"
                     "return null;");
    json listen = invoke_in_page(*driver_, "plugin:event|listen", {{"event", "share-link"}, {"handler", 7}});
    ASSERT_TRUE(listen.contains("ok") && listen["ok"].is_number_integer()) << listen;
    EXPECT_EQ(invoke_in_page(*driver_, "share_link_take"), json({{"ok", nullptr}}));

    // A link that is not a share link: dropped, nothing emitted.
    EXPECT_EQ(zorvan::test::run_program({client, "vokla://cfg/ABCDEFGH12/"}, env_, 20s), 0);
    // The share link: handed to the running instance, which stores it upper-cased.
    EXPECT_EQ(zorvan::test::run_program({client, "vokla://cfg/abcdEFGH12"}, env_, 20s), 0);
    ASSERT_TRUE(eventually(*driver_, "return window.__got.some(g => g[0] === 7);"))
        << driver_->execute("return window.__got");
    json got = driver_->execute("return window.__got.filter(g => g[0] === 7);");
    ASSERT_EQ(got.size(), 1u) << got;
    EXPECT_EQ(got[0][0], 7);
    EXPECT_EQ(got[0][1]["event"], "share-link");
    EXPECT_EQ(got[0][1]["id"], listen["ok"]);
    EXPECT_TRUE(got[0][1]["payload"].is_null());

    EXPECT_EQ(invoke_in_page(*driver_, "share_link_take"), json({{"ok", "ABCDEFGH12"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "share_link_take"), json({{"ok", nullptr}}));

    std::string log = read_all(log_file());
    EXPECT_NE(log.find(" WARN vokla_zorvan_app_lib::share_link: ссылка не про настройку, пропущена\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("  INFO vokla_zorvan_app_lib::share_link: ссылка на настройку ABCDEFGH12\n"), std::string::npos)
        << log;
}

TEST_F(ShellWindow, LocalStorageSurvivesRestart) {
    open_client();
    driver_->execute("localStorage.setItem('vokla.theme', 'light'); localStorage.setItem('vokla.locale', 'en-US');"
                     "return null;");
    std::this_thread::sleep_for(1500ms);  // storage is written shortly after the change
    close_client();

    open_client();
    EXPECT_EQ(driver_->execute("return [localStorage.getItem('vokla.theme'), localStorage.getItem('vokla.locale')];"),
              json({"light", "en-US"}));
}

// The real web interface mounts in the client window.
TEST_F(ShellWindow, SmokeRealInterfaceMounts) {
    open_client();
    EXPECT_TRUE(eventually(*driver_, "const a = document.querySelector('#app'); return !!a && a.children.length > 0;",
                           15s))
        << driver_->execute("return document.documentElement.outerHTML");
}

// A share link on the first start's command line waits for the page's first take.
TEST_F(ShellWindow, StartLinkWaitsForThePage) {
    driver_ = std::make_unique<WebDriver>(env_);
    driver_->start_session(client, {"--automation", "VOKLA://CFG/ABCDEFGH12?from=mail#top"});
    EXPECT_EQ(invoke_in_page(*driver_, "share_link_take"), json({{"ok", "ABCDEFGH12"}}));
}

// Only the top frame of the application's pages may call commands. An inline subframe, sandboxed
// or not, has the message handler, but its calls are dropped.
TEST_F(ShellWindow, SubframesCannotUseTheChannel) {
    open_client();
    json outcome = driver_->execute_async(R"(
        const done = arguments[0];
        const frame = sandbox => new Promise(resolve => {
            const f = document.createElement('iframe');
            if (sandbox !== null) f.setAttribute('sandbox', sandbox);
            f.srcdoc = '<p>x</p>';
            f.onload = () => resolve(f);
            document.body.appendChild(f);
        });
        const tryCall = w => new Promise(resolve => {
            const h = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.ipc;
            if (!h) return resolve('no channel');
            h.postMessage(JSON.stringify({cmd: 'app_version', args: {}}))
                .then(r => resolve('answered ' + r), e => resolve('refused'));
        });
        (async () => {
            const open = await frame(null);
            const sandboxed = await frame('allow-scripts allow-same-origin');
            done([await tryCall(open.contentWindow), await tryCall(sandboxed.contentWindow)]);
        })().catch(e => done(String(e)));
    )");
    ASSERT_TRUE(outcome.is_array() && outcome.size() == 2) << outcome;
    for (const auto& o : outcome) EXPECT_TRUE(o == "refused" || o == "no channel") << outcome;

    // A script running inside a frame sandboxed to an opaque origin.
    driver_->execute("const f = document.createElement('iframe'); f.setAttribute('sandbox', 'allow-scripts');"
                     "f.srcdoc = '<p>x</p>'; document.body.appendChild(f); return null;");
    ASSERT_TRUE(eventually(*driver_, "return document.querySelectorAll('iframe').length === 3 && "
                                     "document.querySelectorAll('iframe')[2].contentDocument === null"));
    driver_->switch_to_frame(2);
    EXPECT_EQ(driver_->execute("return String(window.origin)"), "null");
    json opaque = invoke_in_page(*driver_, "app_version");
    EXPECT_TRUE(opaque.contains("transport_error")) << opaque;
    driver_->switch_to_top_frame();
    // The top frame still has the channel.
    EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}}));
}

// A message nested far past the readers' budget is refused as an argument failure and the page
// goes on working.
TEST_F(ShellWindow, DeeplyNestedMessageIsRefused) {
    open_client();
    json deep = driver_->execute_async(R"(
        const done = arguments[0];
        const text = '{"cmd":"app_version","args":{"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}}';
        window.webkit.messageHandlers.ipc.postMessage(text).then(t => done('resolved ' + t), e => done(e.message));
    )");
    ASSERT_TRUE(deep.is_string()) << deep;
    EXPECT_EQ(json::parse(deep.get<std::string>()),
              json({{"err", "invalid args `args` for command `app_version`: recursion limit exceeded"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}}));
}

// What the window's own input path delivers for Tab and Shift+Tab: backward Tab comes as key
// "Unidentified" with code "Tab", so a focus trap has to go by the code.
TEST_F(ShellWindow, TabKeysArriveWithTheirCode) {
    open_client();
    driver_->execute("window.__keys = [];"
                     "window.addEventListener('keydown', e => window.__keys.push([e.key, e.code, e.shiftKey]));"
                     "document.body.tabIndex = 0; document.body.focus(); return null;");
    driver_->press_keys({"\uE004"});
    driver_->press_keys({"\uE008", "\uE004"});
    json keys = driver_->execute("return window.__keys.filter(k => !k[1].startsWith('Shift'))");
    ASSERT_EQ(keys.size(), 2u) << keys;
    EXPECT_EQ(keys[0], json({"Tab", "Tab", false}));
    EXPECT_EQ(keys[1][1], "Tab") << keys;
    EXPECT_EQ(keys[1][2], true) << keys;
}

// Ordinary use for over a minute: replies and rejections in Cyrillic, reloads (with replies still
// under way to the page that goes), events and theme changes. The client stays the same process
// and answers every call.
TEST_F(ShellWindow, LongUseWithCyrillicRepliesKeepsTheWindowAlive) {
    open_client();
    const pid_t client = client_pid(driver_->pid());
    ASSERT_GT(client, 0);
    auto start_page = [&] {
        ASSERT_TRUE(eventually(*driver_, "return document.readyState === 'complete'"));
        driver_->execute(record_events);
        json listen = invoke_in_page(*driver_, "plugin:event|listen", {{"event", "проверка"}, {"handler", 41}});
        ASSERT_TRUE(listen.contains("ok")) << listen;
    };
    start_page();
    const auto began = std::chrono::steady_clock::now();
    int calls = 0;
    int reloads = 0;
    for (int round = 1; std::chrono::steady_clock::now() - began < 62s || calls < 400; ++round) {
        json pairing = invoke_in_page(*driver_, "pairing_code");
        ASSERT_TRUE(pairing.contains("err") && pairing["err"].is_object()) << round << ": " << pairing;
        EXPECT_EQ(pairing["err"]["code"], "vps_not_connected");
        EXPECT_EQ(pairing["err"]["message"], "сервер ещё не подключён — запустите мастер установки");

        std::string name = "команда_" + std::to_string(round);
        ASSERT_EQ(invoke_in_page(*driver_, name), json({{"err", "command " + name + " not found"}})) << round;

        const char* theme = round % 2 ? "dark" : "light";
        ASSERT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"label", "main"}, {"value", theme}}),
                  json({{"ok", nullptr}}))
            << round;

        std::string text = "привет, " + std::to_string(round);
        ASSERT_EQ(invoke_in_page(*driver_, "plugin:event|emit", {{"event", "проверка"}, {"payload", {{"текст", text}}}}),
                  json({{"ok", nullptr}}))
            << round;
        json got = driver_->execute("return window.__got.filter(g => g[0] === 41).map(g => g[1].payload['текст'])");
        ASSERT_TRUE(got.is_array() && !got.empty()) << round << ": " << got;
        EXPECT_EQ(got.back(), text);

        ASSERT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}})) << round;
        calls += 5;

        if (round % 4 == 0) {
            // A call whose answer comes from a worker while its page is being replaced.
            driver_->execute("window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: 'pairing_code'}));"
                             "location.reload(); return null;");
            ++reloads;
            std::this_thread::sleep_for(200ms);
            start_page();
        }
    }
    EXPECT_GE(reloads, 10);
    EXPECT_EQ(client_pid(driver_->pid()), client) << "the client process was replaced or ended";
    EXPECT_TRUE(invoke_in_page(*driver_, "plugin:window|theme").contains("ok"));
}

// Answers of several megabytes leave the message reply: the page takes them by a single-use key,
// from the page extension where it runs in the page's process, or else by a fetch from its own
// origin. Either way the page gets the whole text, Cyrillic and characters beyond the basic plane
// included, and the same key gives nothing a second time, by either road. The extension gives the
// text as a string, or parsed when asked.
TEST_F(ShellWindow, LongCyrillicAnswersReachThePageWholeAndOnce) {
    // An unknown command's answer names it: a name of n letters gives an answer of about 2n bytes.
    const char* ask = R"js(
        const [n, road, parsed] = arguments;
        window.__long = null;
        const name = 'ж' + 'я'.repeat(n) + '😀ё';
        const post = m => window.webkit.messageHandlers.ipc.postMessage(m);
        (async () => {
            let text;
            try { text = String(await post(JSON.stringify({cmd: name}))); } catch (e) { text = e.message; }
            const key = /^\{"large":"([0-9a-f]{32})"\}$/.exec(text);
            if (!key) return { stub: text.slice(0, 80) };
            const url = '/__answer/' + key[1];
            const fetchOnce = () => fetch(url).then(async r => r.ok ? await r.text() : 'status ' + r.status, () => 'failed');
            const take = window.__zorvanTakeAnswer;
            let taken, again, fetched;
            if (road === 'extension') {
                if (typeof take !== 'function') return { stub: 'the page has no extension function' };
                taken = take(key[1], parsed);
                again = String(take(key[1], parsed));
                // The shell keeps no second copy for the fetch.
                fetched = await fetchOnce();
            } else {
                if (take !== undefined) return { stub: 'the page has the extension function' };
                taken = await fetchOnce();
                again = await fetchOnce();
            }
            const err = (typeof taken === 'string' ? JSON.parse(taken) : taken).err;
            return { kind: typeof taken, length: err.length, whole: /^command жя+😀ё not found$/u.test(err), head: err.slice(0, 9),
                     tail: err.slice(-13), again, fetched };
        })().then(r => { window.__long = r; }, e => { window.__long = { error: String(e) }; });
        return null;
    )js";
    const struct {
        const char* road;
        const char* setting;  // ZORVAN_PAGE_EXTENSION
        json again;
        json fetched;
    } roads[] = {
        {"extension", "", "null", "failed"},
        {"fetch", "off", "failed", nullptr},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        env_["ZORVAN_PAGE_EXTENSION"] = r.setting;
        open_client();
        for (int letters : {1'500'000, 25'000'000}) {
            const bool parsed = std::string_view(r.road) == "extension" && letters > 2'000'000;
            driver_->execute(ask, json::array({letters, r.road, parsed}));
            ASSERT_TRUE(eventually(*driver_, "return window.__long !== null", 120s)) << letters;
            json got = driver_->execute("return window.__long");
            EXPECT_EQ(got["kind"], parsed ? "object" : "string") << got;
            // The emoji is two UTF-16 units.
            EXPECT_EQ(got["length"], letters + 4 + std::string_view("command  not found").size()) << got;
            EXPECT_EQ(got["whole"], true) << got;
            EXPECT_EQ(got["head"], "command ж") << got;
            EXPECT_EQ(got["tail"], "😀ё not found") << got;
            EXPECT_EQ(got["again"], r.again) << got;
            EXPECT_EQ(got["fetched"], r.fetched) << got;
        }
        // Short answers still come in the reply itself.
        EXPECT_EQ(invoke_in_page(*driver_, "app_version"), json({{"ok", "1.6.1"}}));
        close_client();
    }
}

}  // namespace
