#pragma once
// What the drills of slow and silent peers share: commands fired from the page without waiting
// for them (so several run into their time limits at once, as when a user presses on), their
// answers read later, and the checks that the client's process is still there and its page
// still answers.

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/long_answer_script.h"
#include "tests/support/paired_client.h"
#include "tests/support/processes.h"
#include "tests/support/webdriver.h"

namespace zorvan::drill {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::children_running;
using test::WebDriver;

inline const std::string client_binary = ZORVAN_BINARY_DIR "/app/vokla-zorvan";

inline bool display_available() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string page_text(WebDriver& driver) {
    try {
        json t = driver.execute("return document.body.innerText");
        return t.is_string() ? t.get<std::string>() : t.dump();
    } catch (const std::exception& e) {
        return std::string("(the page could not be asked: ") + e.what() + ")";
    }
}

inline bool click(WebDriver& driver, const std::string& selector) {
    return driver.execute("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;",
                          json::array({selector})) == json(true);
}

// The client's process: the WebDriver's child running our executable; -1 once there is none.
inline pid_t client_process(pid_t driver) {
    const auto found = children_running(driver, fs::path(client_binary).filename());
    return found.empty() ? -1 : found.front();
}

// Sends a command through the page's channel and returns at once; its answer lands in the page
// as window.__fired[id]: {ms, text} once it came, where ms is how long it took.
inline void fire(WebDriver& driver, const std::string& id, const std::string& cmd, const json& args = json::object()) {
    driver.execute(R"(
        const [id, cmd, args] = arguments;
        window.__fired = window.__fired || {};
        const started = performance.now();
        window.__fired[id] = null;
        // The shell's answer comes as the text of the message's refusal (see the page's transport).
        const answer = e => e && typeof e.message === 'string' && e.message.startsWith('{') ? e.message : null;
        // A long answer comes by a single-use key, taken as the page's transport takes it.
        )" ZORVAN_LONG_ANSWER_SCRIPT R"(
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd, args}))
            .then(text => text, e => { const t = answer(e); if (t === null) throw e; return t; })
            .then(long)
            .then(text => { window.__fired[id] = {ms: performance.now() - started, text}; },
                  e => { window.__fired[id] = {ms: performance.now() - started, text: JSON.stringify({transport_error: String(e)})}; });
        return true;)",
                   json::array({id, cmd, args}));
}

// The answer of a fired command once it came within the timeout: {"ms": ..., "reply": parsed}.
inline json fired_answer(WebDriver& driver, const std::string& id, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        json a = driver.execute("const a = (window.__fired || {})[arguments[0]]; return a || null;", json::array({id}));
        if (a.is_object()) {
            return {{"ms", a.value("ms", 0.0)}, {"reply", json::parse(a.value("text", ""), nullptr, false)}};
        }
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(200ms);
    }
}

// The process is still there and its page still answers a command of its own.
inline ::testing::AssertionResult still_up(test::PairedClient& client) {
    WebDriver& page = client.driver();
    const pid_t process = client.launched_pid() > 0 ? client.launched_pid() : client_process(page.pid());
    if (process < 0 || ::kill(process, 0) != 0) {
        return ::testing::AssertionFailure() << "the client's process is gone; its log:\n" << read_all(client.log_file());
    }
    try {
        json v = test::invoke_in_page(page, "app_version");
        if (!v.contains("ok")) return ::testing::AssertionFailure() << "the page's command answered " << v.dump();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "the page does not answer: " << e.what() << "\nclient log:\n"
                                             << read_all(client.log_file());
    }
    return ::testing::AssertionSuccess();
}

// Why a WebDriver call failed: whether the client's process is still there, and its log.
inline std::string after_failure(test::PairedClient& client, const std::exception& e) {
    const bool alive = client_process(client.driver().pid()) > 0;
    return std::string(e.what()) + "\nthe client's process " + (alive ? "is still there" : "is gone") +
           "; its log:\n" + read_all(client.log_file());
}

// The engine's page processes of the client.
inline std::vector<pid_t> page_processes(pid_t client) { return children_running(client, "WebKitWebProcess"); }

// Whether a page process has the shell's page extension loaded.
inline bool has_page_extension(pid_t process) {
    return read_all(fs::path("/proc") / std::to_string(process) / "maps").find("libzorvan_page_extension.so") !=
           std::string::npos;
}

// Waits until every page process of the client has the page extension loaded.
inline bool extension_in_every_page_process(pid_t client) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        const auto processes = page_processes(client);
        if (!processes.empty() && std::all_of(processes.begin(), processes.end(), has_page_extension)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// How often the web view's page process ended on its own, from the client's log.
inline int page_process_ends(const test::PairedClient& client) {
    const std::string log = read_all(client.log_file());
    int n = 0;
    for (auto at = log.find("the page's process"); at != std::string::npos; at = log.find("the page's process", at + 1)) ++n;
    return n;
}

}  // namespace zorvan::drill
