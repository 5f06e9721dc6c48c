#pragma once
// Start-up and the page's message channel: `run` builds the application context on its own
// thread, then runs the desktop shell, whose first start calls `setup_app` and opens the window
// "main". The bridge turns each page message {cmd, args} into a command call or a shell facility
// command and answers {"ok": value} or {"err": value}; events reach the page's listeners.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/assets.h"
#include "app/shell_api.h"

namespace zorvan::app {

// Builds and runs the shell; returns the process exit status once the event loop has ended.
// "--automation" lets WebKit's WebDriver drive the window.
int run(int argc, char** argv);

// The application context: configuration and the embedded assets, built once at start.
struct AppContext {
    std::string csp;  // the policy, before the script hashes
    std::unique_ptr<Assets> assets;
};
AppContext build_context();

// --- the message channel (exposed for tests) ---------------------------------------------------

struct IpcRequest {
    std::string cmd;
    nlohmann::json args = nlohmann::json::object();
};
// Reads one posted message; an error text when it is not {cmd: text, args?: object}.
std::variant<IpcRequest, std::string> parse_ipc_message(std::string_view text);
std::string ok_reply(const nlohmann::json& value);
std::string err_reply(const nlohmann::json& value);
std::string command_not_found(std::string_view name);

// The page's event registrations. Main thread only.
class EventListeners {
public:
    struct Listener {
        long long id;
        long long handler;
    };
    long long listen(const std::string& event, long long handler);
    bool unlisten(const std::string& event, long long id);
    std::vector<Listener> of(const std::string& event) const;
    void clear();

private:
    long long next_id_ = 1;
    std::map<std::string, std::vector<Listener>> by_event_;
};

// The script that hands one event to one page listener.
std::string dispatch_script(long long handler, std::string_view event, long long id, const nlohmann::json& payload);
// The same for a payload already written as JSON text, which keeps its member order.
std::string dispatch_script_text(long long handler, std::string_view event, long long id, std::string_view payload);

}  // namespace zorvan::app
