#pragma once
// The desktop shell on GTK 3 and WebKitGTK: one application instance per user session (a second
// start hands its arguments to the first one and ends), one window with a web view whose pages
// come from a custom scheme handler, a message channel from the page with a reply per message,
// script evaluation for events, navigation kept on the application's own origin, the frame's
// light/dark variant, and the automation hooks WebKit's WebDriver uses.
//
// Every method of Shell runs on the main (GTK) thread unless it says otherwise.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvan::platform {

struct SchemeResponse {
    std::shared_ptr<const std::string> body;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The answer channel of one page message. send() may be called from any thread, once.
class PageReply {
public:
    virtual ~PageReply() = default;
    virtual void send(std::string json_text) = 0;
};

struct PageMessage {
    std::string text;         // the posted value, when it was a string
    bool is_text = false;     // false: the page posted something other than a string
    std::string window_label;
    std::string page_uri;     // the main frame's URI when the message arrived
    bool from_top_frame = false;  // signed by the top frame's channel (other frames cannot)
    std::shared_ptr<PageReply> reply;
};

struct ShellOptions {
    std::string application_id;
    std::string window_label;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    std::string scheme;     // the custom scheme pages are served from
    std::string start_url;  // the first page
    std::string message_handler = "ipc";
    bool automation = false;  // let WebKit's WebDriver drive the window

    // A request of the custom scheme (host and path of the URI).
    std::function<std::optional<SchemeResponse>(std::string_view host, std::string_view path)> serve;
    // Whether a URI belongs to the application's own origin (navigation stays only there).
    std::function<bool(std::string_view uri)> is_own_origin;
    // A message posted by the page; answer through message.reply.
    std::function<void(PageMessage message)> on_message;
    // A link the page opens outside its origin (new window or user click): open it elsewhere.
    std::function<void(std::string_view uri)> on_external_link;
    // The first start: its arguments (the program path first). Runs before the window exists;
    // returns the web view's data folder, or an error text that ends the process.
    std::function<std::pair<std::optional<std::filesystem::path>, std::optional<std::string>>(
        const std::vector<std::string>& args)>
        setup;
    // The window was created and its first page requested.
    std::function<void()> on_window_created;
    // A later start of the program: its arguments and working folder.
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
    // A new page document started loading (listeners of the old one are gone).
    std::function<void()> on_page_reset;
    // The page's process ended unasked ("crashed" or "exceeded_memory_limit"); `load_again`
    // tells whether the first page is being loaded again in a new one.
    std::function<void(std::string_view reason, bool load_again)> on_page_process_ended;
};

class Shell {
public:
    explicit Shell(ShellOptions options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop; returns the process exit status. A second start returns at once.
    int run(int argc, char** argv);

    // Restores, shows and focuses the window; nothing without one.
    void focus_main_window();
    bool has_window() const;
    // Runs a script in the page's main frame, answer ignored.
    void evaluate_script(const std::string& script);
    // The frame's dark (true) or light (false) variant; nullopt: the desktop's own preference.
    void set_theme(std::optional<bool> dark);
    // Whether the frame currently uses its dark variant.
    bool theme_is_dark() const;
    // Puts text on the clipboard.
    void write_clipboard_text(const std::string& text);

    // Runs `fn` on the main thread; callable from any thread.
    static void post(std::function<void()> fn);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens a URI with the user's default handler; an error text on failure. Any thread.
std::optional<std::string> open_with_default_handler(const std::string& uri);

}  // namespace zorvan::platform
