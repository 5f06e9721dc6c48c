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
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/webdriver.h"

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

// Waits until a script returns true.
bool eventually(WebDriver& driver, const std::string& script, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (driver.execute(script) == json(true)) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) GTEST_SKIP() << "no display: run inside scripts/with-session.sh";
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
        "window.webkit.messageHandlers.ipc.postMessage('not json').then(done, e => done('rejected'))");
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
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"theme", "dark"}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|theme"), json({{"ok", "dark"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"theme", "light"}}), json({{"ok", nullptr}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|theme"), json({{"ok", "light"}}));
    EXPECT_EQ(invoke_in_page(*driver_, "plugin:window|set_theme", {{"theme", nullptr}}), json({{"ok", nullptr}}));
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
    // its file: address the same way.
    for (const char* away : {"https://example.com/", "file:///etc/hostname"}) {
        driver_->execute("window.location.href = arguments[0]; return null;", json::array({away}));
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(driver_->url().rfind("zorvan://app/", 0), 0u) << away << " -> " << driver_->url();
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

}  // namespace
