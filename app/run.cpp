/*
 * Brings the application up, runs its window and bridges the page to the native side. The context
 * with policy and assets is built first on its own thread, then one Application object owns the
 * shell and the page's listeners. A page message is checked for its sender, parsed, and sent
 * either to the facility commands answered here or to the command handler, which replies through a
 * BridgeReply. Events go the opposite way, posted to the window's thread and turned into one
 * script per listener. Once the shell returns, the runtime is shut down before the status is
 * handed back.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <filesystem>

#include "app/config.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "base/logging.h"
#include "app/setup.h"
#include "app/share_link.h"
#include "platform/folders.h"
#include "platform/shell.h"

namespace zorvan::app {
namespace log = base::log;

namespace {

constexpr std::string_view target = "vokla_zorvan_app_lib";
constexpr std::size_t context_stack_size = 8u * 1024u * 1024u;
// Arrays and objects open at once in a page message, the message itself counted: the readers'
// own budget.
constexpr std::size_t max_message_nesting = 127;

}  // namespace

// --- message channel ---------------------------------------------------------------------------

std::variant<IpcRequest, std::string> parse_ipc_message(std::string_view text) {
    // The page can post anything; its nesting is held to the readers' budget while parsing, so a
    // deep message costs neither the stack nor a recursive copy.
    struct TooDeep {};
    std::size_t open = 0;
    // The command's name is noted during parsing, because a message that is too deep leaves no
    // parsed value to read it from. If the deep part comes before "cmd", the name is still unknown
    // and the general text is answered.
    std::optional<std::string> cmd_seen;
    bool cmd_next = false;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using e = nlohmann::json::parse_event_t;
        switch (event) {
            case e::object_start:
            case e::array_start:
                // The 127th open array or object still passes and the 128th ends the parse.
                // Closing one lowers the count, so siblings do not add up.
                if (++open > max_message_nesting) throw TooDeep{};
                break;
            case e::object_end:
            case e::array_end: --open; break;
            // Depth 1 is the message object itself, so a "cmd" key further down, such as one
            // inside args, is not taken for the command.
            case e::key: cmd_next = depth == 1 && parsed.is_string() && parsed == "cmd"; break;
            case e::value:
                if (cmd_next && parsed.is_string()) cmd_seen = parsed.get<std::string>();
                cmd_next = false;
                break;
        }
        return true;
    };
    nlohmann::json message;
    try {
        // With exceptions switched off, a syntax error comes back as a discarded value, tested
        // below. TooDeep is thrown by the callback, not by the parser's error handling, and still
        // gets out.
        message = nlohmann::json::parse(text, watch, false);
    } catch (const TooDeep&) {
        if (cmd_seen) return "invalid args `args` for command `" + *cmd_seen + "`: recursion limit exceeded";
        return std::string("invalid message: recursion limit exceeded");
    }
    if (message.is_discarded() || !message.is_object()) return std::string("invalid message: not a JSON object");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::string("invalid message: no command name");
    IpcRequest request;
    request.cmd = cmd->get<std::string>();
    auto args = message.find("args");
    // Missing and null args are treated alike: both leave the request's args as they were
    // constructed. Any other value that is not an object is refused.
    if (args != message.end() && !args->is_null()) {
        if (!args->is_object()) return std::string("invalid message: args is not an object");
        request.args = std::move(*args);
    }
    return request;
}

// The key tells the page the outcome: the value 5 is sent as {"ok":5}, a failure under "err".
// Invalid UTF-8 in a value is replaced, since a dump that throws would leave the call without this
// answer.
std::string ok_reply(const nlohmann::json& value) {
    return nlohmann::json{{"ok", value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string err_reply(const nlohmann::json& value) {
    return nlohmann::json{{"err", value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

long long EventListeners::listen(const std::string& event, long long handler) {
    // One counter serves every event name and is not set back by clear, so an id left over from an
    // earlier page cannot remove a listener of the current one.
    long long id = next_id_++;
    by_event_[event].push_back({id, handler});
    return id;
}

bool EventListeners::unlisten(const std::string& event, long long id) {
    auto it = by_event_.find(event);
    // An unknown event or id changes nothing and answers false, so removing a listener twice does
    // no damage.
    if (it == by_event_.end()) return false;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l) {
        if (l->id == id) {
            list.erase(l);
            return true;
        }
    }
    return false;
}

// Returns a copy, so a caller can walk the list while listeners are added or removed.
std::vector<EventListeners::Listener> EventListeners::of(const std::string& event) const {
    auto it = by_event_.find(event);
    return it == by_event_.end() ? std::vector<Listener>{} : it->second;
}

void EventListeners::clear() { by_event_.clear(); }

std::string dispatch_script(long long handler, std::string_view event, long long id, const nlohmann::json& payload) {
    // The script first tests that the page has the receiving object, so on a page without it the
    // event is dropped instead of raising a script error.
    nlohmann::json body{{"event", std::string(event)}, {"id", id}, {"payload", payload}};
    // JSON is a JavaScript expression; U+2028/2029 are escaped by the dump's ensure_ascii.
    return "window.__ZORVAN_IPC__ && window.__ZORVAN_IPC__.dispatch(" + std::to_string(handler) + ", " +
           body.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
}

std::string dispatch_script_text(long long handler, std::string_view event, long long id, std::string_view payload) {
    // Only the event name is encoded here. The payload is put in as it stands and must already be
    // one complete JSON value, or the whole script fails to parse.
    std::string body = R"({"event":)" + nlohmann::json(std::string(event)).dump() + R"(,"id":)" + std::to_string(id) +
                       R"(,"payload":)";
    body.reserve(body.size() + payload.size() + 8);
    // As in dispatch_script: U+2028 and U+2029 are written escaped. In the payload's JSON text
    // they can only stand inside strings, where the escape means the same character.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The bytes E2 80 A8 and E2 80 A9 are the two separators in UTF-8. The length is tested
        // before the bytes behind the first are read, and adding 2 plus the loop's own step passes
        // over all three.
        if (payload[i] == '\xE2' && i + 2 < payload.size() && payload[i + 1] == '\x80' &&
            (payload[i + 2] == '\xA8' || payload[i + 2] == '\xA9')) {
            body += payload[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            body += payload[i];
        }
    }
    body += '}';
    return "window.__ZORVAN_IPC__ && window.__ZORVAN_IPC__.dispatch(" + std::to_string(handler) + ", " + body + ")";
}

// --- context -----------------------------------------------------------------------------------

AppContext build_context() {
    AppContext context;
    context.csp = config::content_security_policy();
    // Filled last: build_context_on_thread takes a context without assets as a failed build.
    context.assets = std::make_unique<Assets>(embedded_assets());
    return context;
}

namespace {

// Builds the context on a short-lived thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread() {
    // Lives on the caller's stack and is shared with the thread by pointer. That works because the
    // caller joins the thread before it reads the job or returns.
    struct Job {
        AppContext context;
        std::string failure;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            // An exception must not leave a thread's start function, as that would end the
            // process; its text is carried back in the job.
            try {
                j->context = build_context();
            } catch (const std::exception& e) {
                j->failure = e.what();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // pthread_create returns its error code and does not set errno, hence strerror(rc).
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::abort();
    }
    pthread_join(thread, nullptr);
    // The assets are tested as well because an exception's text may be empty, which would look
    // like success.
    if (!job.failure.empty() || !job.context.assets) {
        std::fprintf(stderr, "building the application context failed: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(job.context);
}

// --- the running application ---------------------------------------------------------------

class Application;

// Answers one command call of the page; any thread.
class BridgeReply final : public Reply {
public:
    // Shares ownership of the page's reply object, so a command can answer after on_message has
    // returned.
    explicit BridgeReply(std::shared_ptr<platform::PageReply> page) : page_(std::move(page)) {}
    void resolve(nlohmann::json value) override { page_->send(ok_reply(value)); }
    void reject(nlohmann::json value) override { page_->send(err_reply(value)); }
    // Error replies as their writer wrote them: "code", "params", "message" in that order.
    void reject_text(std::string json_text) override { page_->send("{\"err\":" + json_text + "}"); }
    // Records written by their own writer keep their declared member order. The text is wrapped
    // where it lies: its room mostly has space left, and a reply of megabytes is then not copied
    // into fresh memory once more.
    void resolve_text(std::string json_text) override {
        json_text.insert(0, "{\"ok\":");
        json_text.push_back('}');
        page_->send(std::move(json_text));
    }

private:
    std::shared_ptr<platform::PageReply> page_;
};

class Application final : public AppHandle {
public:
    // The shell gets callbacks that capture this object, so the object must stay at its address
    // for as long as the shell may call them.
    Application(AppContext context, std::vector<std::string> args, bool automation)
        : context_(std::move(context)), deep_links_(args), shell_(options(automation)) {}

    int run(int argc, char** argv) { return shell_.run(argc, argv); }

    // AppHandle: any thread.
    void emit(std::string_view event, nlohmann::json payload) override {
        // The closure owns copies of name and payload because the caller's may be gone when it
        // runs. Listeners are looked up at that moment, not at the call, so one added in between
        // still receives the event.
        platform::Shell::post([this, e = std::string(event), p = std::move(payload)] { emit_now(e, p); });
    }
    void emit_text(std::string_view event, std::string json_text) override {
        platform::Shell::post([this, e = std::string(event), p = std::move(json_text)] {
            // A script is built for each listener, as handler and id differ; the payload is
            // already JSON text and is not parsed again.
            for (const auto& l : listeners_.of(e)) shell_.evaluate_script(dispatch_script_text(l.handler, e, l.id, p));
        });
    }
    // One trip to the window's thread for the whole batch.
    void emit_texts(std::span<const EventText> events) override {
        std::vector<std::pair<std::string, std::string>> batch;
        batch.reserve(events.size());
        // The incoming views point into text the caller goes on using: forward_live_events clears
        // its buffer for the next batch. They are copied before the work is posted.
        for (const EventText& e : events) batch.emplace_back(e.event, e.json_text);
        platform::Shell::post([this, batch = std::move(batch)] {
            for (const auto& [e, p] : batch) {
                for (const auto& l : listeners_.of(e)) shell_.evaluate_script(dispatch_script_text(l.handler, e, l.id, p));
            }
        });
    }
    void focus_main_window() override {
        platform::Shell::post([this] { shell_.focus_main_window(); });
    }
    // Empty until setup has succeeded.
    std::optional<std::filesystem::path> data_dir() const override { return data_dir_; }
    std::optional<std::filesystem::path> downloads_dir() const override { return platform::downloads_dir(); }
    std::optional<std::filesystem::path> home_dir() const override { return platform::home_dir(); }
    // Resources ship beside the executable.
    std::optional<std::filesystem::path> resource_dir() const override {
        std::error_code ec;
        // The link names the running executable whatever the working directory is. If it cannot be
        // read, there is no resource folder.
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || self.empty()) return std::nullopt;
        return self.parent_path();
    }

private:
    platform::ShellOptions options(bool automation) {
        platform::ShellOptions o;
        o.application_id = std::string(config::identifier);
        o.window_label = std::string(config::main_window.label);
        o.title = std::string(config::main_window.title);
        o.width = config::main_window.width;
        o.height = config::main_window.height;
        o.min_width = config::main_window.min_width;
        o.min_height = config::main_window.min_height;
        o.resizable = config::main_window.resizable;
        o.scheme = std::string(config::app_scheme);
        o.start_url = std::string(config::app_url);
        o.automation = automation;
        o.serve = [this](std::string_view host, std::string_view path) { return serve(host, path); };
        o.is_own_origin = [](std::string_view uri) { return config::is_app_origin(uri); };
        o.on_message = [this](platform::PageMessage m) { on_message(std::move(m)); };
        o.on_external_link = [](std::string_view uri) { open_external(std::string(uri)); };
        o.setup = [this](const std::vector<std::string>&) { return setup(); };
        o.on_second_instance = [this](const std::vector<std::string>& args, const std::string& cwd) {
            single_instance_callback(*this, deep_links_, args, cwd);
        };
        o.on_page_reset = [this] {
            // Handler numbers belong to the page that registered them, so they are dropped on a
            // reset and the new page has to listen again.
            listeners_.clear();
            log::info(target, "page opened");
        };
        o.on_page_process_ended = [](std::string_view reason, bool load_again) {
            if (load_again) {
                log::warn(target, "the page's process ended; loading the page again", {{"reason", std::string(reason)}});
            } else {
                log::error(target, "the page's process keeps ending; the page is not loaded again",
                           {{"reason", std::string(reason)}});
            }
        };
        return o;
    }

    // Fills one half of the pair: the web view's folder on success, or the error text. The state
    // and data folder are stored only on success, so a failed setup leaves both members empty.
    std::pair<std::optional<std::filesystem::path>, std::optional<std::string>> setup() {
        SetupResult r = setup_app(*this, links_, deep_links_);
        if (r.error) return {std::nullopt, "error while running VOKLA Zorvan: " + *r.error};
        state_ = std::move(r.state);
        // Copied, not moved, because the returned path is still built from it. A result without an
        // error must carry a data folder, as it is read there unchecked.
        data_dir_ = r.data_dir;
        log::info(target, "started", {{"version", log::display(std::string(config::version))}});
        return {*r.data_dir / "webview", std::nullopt};
    }

    std::optional<platform::SchemeResponse> serve(std::string_view host, std::string_view path) {
        // A foreign host and an unknown path both give nothing; the policy header is added only
        // when the asset comes with one.
        if (host != config::app_host) return std::nullopt;
        auto r = serve_asset(*context_.assets, path, context_.csp);
        if (!r) return std::nullopt;
        platform::SchemeResponse out;
        out.body = std::move(r->body);
        out.content_type = std::move(r->content_type);
        if (r->csp) out.headers.emplace_back("Content-Security-Policy", *r->csp);
        return out;
    }

    static void open_external(const std::string& uri) {
        // The same rule as for the open_url command, but a clicked link has no reply to carry the
        // refusal, so it is only logged.
        if (!config::opener_url_allowed(uri)) {
            log::warn(target, "link refused", {{"url", uri}});
            return;
        }
        if (auto err = platform::open_with_default_handler(uri)) {
            log::warn(target, "opening a link failed", {{"error", *err}});
        }
    }

    void emit_now(const std::string& event, const nlohmann::json& payload) {
        for (const auto& l : listeners_.of(event)) {
            shell_.evaluate_script(dispatch_script(l.handler, event, l.id, payload));
        }
    }

    void on_message(platform::PageMessage m) {
        // Only the top frame of the application's own pages talks to the native side; anything
        // else is dropped (the reply object answers a dropped call by itself).
        if (!m.from_top_frame) {
            log::warn(target, "message from another frame ignored", {{"uri", m.page_uri}});
            return;
        }
        if (!config::is_app_origin(m.page_uri)) {
            log::warn(target, "message from a foreign page ignored", {{"uri", m.page_uri}});
            return;
        }
        if (!m.is_text) {
            m.reply->send(err_reply("invalid message: not a JSON text"));
            return;
        }
        auto parsed = parse_ipc_message(m.text);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            m.reply->send(err_reply(*error));
            return;
        }
        IpcRequest request = std::move(std::get<IpcRequest>(parsed));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Such commands are answered here; the others go to invoke_handler.
        if (request.cmd.rfind("plugin:", 0) == 0) {
            facility(request, m);
            return;
        }
        auto reply = std::make_shared<BridgeReply>(m.reply);
        // The name is copied while the args are moved, because the name is needed again below if
        // no handler knows the command.
        Call call{request.cmd, std::move(request.args), false, reply};
        bool handled = false;
        try {
            handled = invoke_handler(std::move(call), *this, state_, links_);
        } catch (const std::exception& e) {
            // A handler that throws still yields an answer, so the page's call does not stay open.
            // The return keeps the "not found" reply from following it.
            reply->reject(std::string("command failed: ") + e.what());
            return;
        }
        if (!handled) reply->reject(command_not_found(request.cmd));
    }

    void facility(const IpcRequest& request, const platform::PageMessage& m) {
        const std::string& cmd = request.cmd;
        // Admission depends on the command together with the calling window and page, and is
        // settled before an argument is read. An unknown command gets the same text as one that
        // invoke_handler does not know.
        switch (config::admit_facility_command(cmd, m.window_label, m.page_uri)) {
        case config::Admission::unknown_command:
            m.reply->send(err_reply(command_not_found(cmd)));
            return;
        case config::Admission::refused:
            log::warn(target, "facility command refused", {{"command", cmd}, {"uri", m.page_uri}});
            m.reply->send(err_reply(cmd + " not allowed"));
            return;
        case config::Admission::admitted: break;
        }
        const nlohmann::json& args = request.args;
        // Both readers give nothing for a missing key and for a wrong type, so the page gets one
        // error text for either. A handler of 1.5 or "3" is refused, not converted.
        auto text_arg = [&](const char* key) -> std::optional<std::string> {
            auto it = args.find(key);
            if (it == args.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        auto int_arg = [&](const char* key) -> std::optional<long long> {
            auto it = args.find(key);
            if (it == args.end() || !it->is_number_integer()) return std::nullopt;
            return it->get<long long>();
        };
        // Returns void, so `return bad_args(...)` sends the error and leaves the function in one
        // statement.
        auto bad_args = [&](const char* key) {
            m.reply->send(err_reply("invalid args `" + std::string(key) + "` for command `" + cmd + "`"));
        };

        if (cmd == "plugin:event|listen") {
            auto event = text_arg("event");
            auto handler = int_arg("handler");
            if (!event) return bad_args("event");
            if (!handler) return bad_args("handler");
            m.reply->send(ok_reply(listeners_.listen(*event, *handler)));
        } else if (cmd == "plugin:event|unlisten") {
            auto event = text_arg("event");
            auto id = int_arg("eventId");
            if (!event) return bad_args("event");
            if (!id) return bad_args("eventId");
            // The result is not passed on: removing a listener that is already gone is answered as
            // a success.
            listeners_.unlisten(*event, *id);
            m.reply->send(ok_reply(nullptr));
        } else if (cmd == "plugin:event|emit") {
            auto event = text_arg("event");
            if (!event) return bad_args("event");
            auto p = args.find("payload");
            // Delivered directly, not posted, so the scripts are handed to the shell before the
            // reply is sent. A missing payload reaches the listeners as null.
            emit_now(*event, p == args.end() ? nlohmann::json() : *p);
            m.reply->send(ok_reply(nullptr));
        } else if (cmd == "plugin:window|set_theme") {
            // {label, value}: the window the theme is for and "dark", "light" or null (follow the
            // desktop).
            auto label = args.find("label");
            // A label may be left out or null; when given, it must name the window the call came
            // from, so one window cannot set the theme of another.
            if (label != args.end() && !label->is_null() && (!label->is_string() || *label != m.window_label)) {
                return bad_args("label");
            }
            auto it = args.find("value");
            if (it == args.end() || it->is_null()) {
                shell_.set_theme(std::nullopt);
            } else if (it->is_string() && (*it == "dark" || *it == "light")) {
                shell_.set_theme(*it == "dark");
            } else {
                return bad_args("value");
            }
            m.reply->send(ok_reply(nullptr));
        } else if (cmd == "plugin:clipboard-manager|write_text") {
            auto text = text_arg("text");
            if (!text) return bad_args("text");
            shell_.write_clipboard_text(*text);
            m.reply->send(ok_reply(nullptr));
        } else if (cmd == "plugin:opener|open_url") {
            auto url = text_arg("url");
            if (!url) return bad_args("url");
            // Checked apart from the admission above, which covers the command but not the address
            // it is given.
            if (!config::opener_url_allowed(*url)) {
                m.reply->send(err_reply("Not allowed to open url " + *url));
                return;
            }
            if (auto err = platform::open_with_default_handler(*url)) {
                m.reply->send(err_reply("failed to open url: " + *err));
                return;
            }
            m.reply->send(ok_reply(nullptr));
        } else if (cmd == "plugin:app|version") {
            m.reply->send(ok_reply(std::string(config::version)));
        } else if (cmd == "plugin:app|name") {
            m.reply->send(ok_reply(std::string(config::product_name)));
        } else if (cmd == "plugin:app|identifier") {
            m.reply->send(ok_reply(std::string(config::identifier)));
        } else if (cmd == "plugin:window|theme") {
            m.reply->send(ok_reply(shell_.theme_is_dark() ? "dark" : "light"));
        } else if (cmd == "plugin:window|title") {
            m.reply->send(ok_reply(std::string(config::main_window.title)));
        } else {
            // Admitted, but this desktop build carries no code for it.
            m.reply->send(err_reply(cmd + " is not available in this build"));
        }
    }

    AppContext context_;
    ShareLinks links_;
    DeepLinks deep_links_;
    EventListeners listeners_;
    std::shared_ptr<AppState> state_;
    std::optional<std::filesystem::path> data_dir_;
    // Declared last, so it is constructed after the members its callbacks use; C++ initialises
    // members in the order of declaration.
    platform::Shell shell_;
};

}  // namespace

int run(int argc, char** argv) {
    bool automation = false;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        // The switch is kept out of `args`, which feeds the deep links, while the shell still
        // receives the full argv. The program's own name stays first in both.
        if (std::strcmp(argv[i], "--automation") == 0) {
            automation = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    // Built before the Application exists, so a failed build ends the process before a shell is
    // created.
    AppContext context = build_context_on_thread();
    // Not destroyed: the window and web view objects it holds are released by the process exit.
    auto* app = new Application(std::move(context), args, automation);
    int status = app->run(argc, argv);
    // The window has closed: cancel the commands in flight, drop their replies and join both
    // pools, so that nothing of ours runs while the process ends.
    runtime().shutdown();
    return status;
}

}  // namespace zorvan::app
