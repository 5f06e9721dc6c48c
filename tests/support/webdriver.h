#pragma once
// A small WebDriver client for driving the real client window through WebKit's WebDriver
// (WebKitWebDriver), plus a private D-Bus session bus so that each test has its own single
// instance of the application.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvan::test {

// A child process with optional extra environment; killed (and reaped) on destruction.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::optional<std::filesystem::path>& stdout_file = std::nullopt,
          const std::optional<std::filesystem::path>& stderr_file = std::nullopt);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once it ended within the timeout (-1: still running or killed).
    int wait(std::chrono::milliseconds timeout);
    void kill();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a program to its end; its exit status, or -1 after the timeout.
int run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                std::chrono::milliseconds timeout, std::string* output = nullptr);

// A dbus-daemon of our own; `address()` goes into DBUS_SESSION_BUS_ADDRESS.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A free TCP port on the loopback interface.
int free_port();

class WebDriver {
public:
    // Starts WebKitWebDriver with the environment and waits until it answers.
    explicit WebDriver(const std::map<std::string, std::string>& env);
    ~WebDriver();

    // Opens a session that starts `binary` with `args`; throws on failure.
    void start_session(const std::string& binary, const std::vector<std::string>& args);
    // Opens a session on a program already running with automation allowed, whose inspector
    // server listens at `address` (host:port, its WEBKIT_INSPECTOR_SERVER); throws on failure.
    void attach_session(const std::string& address);
    void delete_session();
    bool has_session() const { return !session_.empty(); }
    // The session's id, for the element endpoints: "/session/" + session_id() + "/element".
    const std::string& session_id() const { return session_; }
    // The driver process; the programs it starts are its children.
    pid_t pid() const { return driver_.pid(); }

    std::string title();
    std::string url();
    // Runs a synchronous script (its return value) or an asynchronous one (the value passed to
    // the callback given as the last argument).
    nlohmann::json execute(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
    nlohmann::json execute_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
    // Later scripts run in the page's subframe of this index (0 first), or in the top frame again.
    void switch_to_frame(int index);
    void switch_to_top_frame();
    // Types keys through the window's own input path: each entry is a key value as WebDriver
    // spells it ("\uE004" Tab, "\uE008" Shift), pressed in order and released in reverse.
    void press_keys(const std::vector<std::string>& keys);
    // Saves a PNG of the window.
    bool screenshot(const std::filesystem::path& file);
    // The same picture as base64 text, for a page script to decode and read pixels from.
    std::string screenshot_base64();

    // One raw request; the parsed reply body.
    nlohmann::json request(const std::string& method, const std::string& path, const nlohmann::json& body);

private:
    int port_ = 0;
    Child driver_;
    std::string session_;
};

// Calls a command through the page's message channel: the parsed reply {"ok": ...} / {"err": ...}.
nlohmann::json invoke_in_page(WebDriver& driver, const std::string& cmd,
                              const nlohmann::json& args = nlohmann::json::object());

}  // namespace zorvan::test
