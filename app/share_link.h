#pragma once
// Share links (vokla://cfg/<code>) and the pending-code slot the page takes them from; the
// deep-link facility that delivers links of the scheme "vokla" from the command line of the
// first start and of every later start.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell_api.h"

namespace zorvan::app {

// The pending share code; a newer link replaces one not yet taken.
struct ShareLinks {
    std::mutex mutex;
    std::optional<std::string> pending;
};

// Returns the pending code and leaves the slot empty.
inline std::optional<std::string> take_share_link(ShareLinks& links) {
    std::lock_guard lock(links.mutex);
    std::optional<std::string> code = std::move(links.pending);
    links.pending.reset();
    return code;
}

// The share code of a URL "vokla://cfg/<ten ASCII letters or digits>" (scheme and host in any
// case; user information, port, query and fragment are not looked at), upper-cased; nothing
// for any other URL.
std::optional<std::string> share_code_from_url(std::string_view url);

// The deep-link facility: URLs of the scheme "vokla" given on command lines.
class DeepLinks {
public:
    // `start_args`: the first start's arguments, the program path first.
    explicit DeepLinks(std::vector<std::string> start_args);
    // Called with a JSON array of URL texts for every delivery ("deep-link://new-url").
    void on_new_url(std::function<void(const nlohmann::json& payload)> listener);
    // The URLs of the scheme among the first start's arguments.
    std::vector<std::string> current() const;
    // A later start's arguments: exactly one argument after the program path that is a URL of
    // the scheme is delivered; any other list delivers nothing.
    void handle_cli_args(const std::vector<std::string>& args);

private:
    std::vector<std::string> start_args_;
    std::mutex mutex_;
    std::vector<std::function<void(const nlohmann::json&)>> listeners_;
};

// Stores the code of the first share link of `urls`, focuses the window and emits "share-link".
void handle_share_urls(AppHandle& app, ShareLinks& links, const std::vector<std::string>& urls);

// Subscribes to deliveries of the deep-link facility and handles the links of the first start.
void listen_share_links(AppHandle& app, ShareLinks& links, DeepLinks& deep_links);

// A second start of the program: its arguments go to the deep-link facility, then the window
// comes forward. The working folder is not used.
void single_instance_callback(AppHandle& app, DeepLinks& deep_links, const std::vector<std::string>& args,
                              const std::string& cwd);

}  // namespace zorvan::app
