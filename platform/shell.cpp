#include "platform/shell.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace zorvan::platform {

namespace {

struct PostedCall {
    std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
    static_cast<PostedCall*>(data)->fn();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<PostedCall*>(data); }

// --- answers to the page ---------------------------------------------------------------------
//
// Every WebKit and JavaScriptCore object the shell touches to answer the page is touched in this
// section and in on_message below, on the main thread, under one rule: the shell makes no
// JavaScript engine, keeps no reference to one, and makes no JavaScript value of its own.
//
// - A message's value lives in the shared JavaScript context WebKit keeps in this process for
//   messages; WebKit drops that context once it has gone unused for a while and makes a new one
//   (a new virtual machine) for the next message. on_message reads what it needs while WebKit
//   delivers the message and releases every part it took before it returns; it keeps neither the
//   value nor its context. (A reference to the context kept until the answer was its last one
//   whenever the answer came after WebKit let go, as after a time limit of 15 or 20 s, and its
//   release tore a whole engine down in the middle of the main loop. An engine of the shell's
//   own beside WebKit's, short-lived or kept, corrupts the process's allocator in the same way.)
// - So an answer carries no JavaScript value: its JSON text goes as the reply's message, which
//   WebKit passes as plain text and the page's transport reads back (the page's promise is
//   refused with it, and the transport takes the text from there).
// - The reply object is answered and then released here, on the main thread, so that WebKit's
//   fallback answer (which it would make as a value in its shared context) never runs.
// - Events reach the page as scripts run without a result callback: no JavaScriptCore object is
//   made for them on this side either.
// - A long answer that goes through the page extension (below) leaves this process as a file
//   descriptor in a user message; its string or its value is made in the page's process, by the
//   extension, under the extension's own rule (platform/page_extension/page_extension.cpp).

void answer_page(WebKitScriptMessageReply* reply, const std::string& text) {
    // A JSON text holds no NUL character: the whole text goes.
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    webkit_script_message_reply_unref(reply);
}

std::string random_key();

// A long answer is not handed to WebKit as the reply's message: taking a text of tens of
// megabytes there costs the main loop seconds. The reply carries only a single-use key
// ({"large":"<key>"}: an answer of the native side always opens with "ok" or "err"), and the page
// takes the text by that key one of two ways:
// - Through the page extension, when it runs in the page's process (it says so once the page's
//   window is set up): the text is written into a sealed memory file on the sender's thread, and
//   the file goes to the page in a user message under the key, sent before the reply on the same
//   connection, so it is there by the time the page reads the reply. The page's process maps it
//   and makes the string or parses it itself; the main loop here only passes a descriptor on.
// - Otherwise it is kept here under the key and the page fetches it from its own origin, where
//   WebKit reads it off the main thread (in steps of a few kilobytes, a main-loop turn each).
// Either way a key not taken in time is dropped, so a page that went away leaves nothing behind.
constexpr std::size_t long_answer_size = 1 << 20;
constexpr auto long_answer_life = std::chrono::minutes(2);
constexpr std::string_view long_answer_path = "/__answer/";

class LongAnswers {
public:
    static LongAnswers& instance() {
        static LongAnswers* answers = new LongAnswers;  // never destroyed: workers may answer late
        return *answers;
    }
    std::string keep(std::shared_ptr<const std::string> text) {
        std::string key = random_key();
        std::lock_guard lock(mutex_);
        drop_expired();
        entries_.emplace(key, Entry{std::move(text), std::chrono::steady_clock::now() + long_answer_life});
        return key;
    }
    // The text kept under key, which is used up by this; null when unknown, used or expired.
    std::shared_ptr<const std::string> take(std::string_view key) {
        std::lock_guard lock(mutex_);
        drop_expired();
        auto it = entries_.find(std::string(key));
        if (it == entries_.end()) return nullptr;
        auto text = std::move(it->second.text);
        entries_.erase(it);
        return text;
    }

private:
    struct Entry {
        std::shared_ptr<const std::string> text;
        std::chrono::steady_clock::time_point expires;
    };
    void drop_expired() {
        auto now = std::chrono::steady_clock::now();
        std::erase_if(entries_, [&](const auto& e) { return e.second.expires <= now; });
    }
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Whether the page extension runs in the page's process, and the view to send long answers to.
// Shared with the replies, which may outlive the window.
struct PageRoad {
    std::atomic<bool> extension_in_page{false};
    WebKitWebView* view = nullptr;  // main thread only; null once the window is gone
};

constexpr const char* long_answer_message = "zorvan.long-answer";
constexpr const char* extension_ready_message = "zorvan.page-extension";

// The text and a NUL byte after it (the page's process parses it from there as a C string) in a
// sealed memory file (no one can change it any more), or -1 when that fails.
int sealed_file(const std::string& text) {
    int fd = ::memfd_create("zorvan-long-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written <= text.size()) {
        // c_str(): the string's own NUL goes out with the text.
        ssize_t n = ::write(fd, text.c_str() + written, text.size() + 1 - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the file of a long answer to the page under its key (main thread); the file is handed over.
void send_to_page(const PageRoad& road, const std::string& key, int fd) {
    if (!road.view) {
        ::close(fd);
        return;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(long_answer_message, g_variant_new("(s)", key.c_str()), fds);
    g_object_unref(fds);
    webkit_web_view_send_message_to_page(road.view, message, nullptr, nullptr, nullptr);  // takes the message
}

// Answers one message of the page; send() and the destructor may run on any thread, and what
// they do with WebKit's objects runs on the main thread.
class WebKitPageReply final : public PageReply {
public:
    WebKitPageReply(WebKitScriptMessageReply* reply, std::shared_ptr<PageRoad> road)
        : reply_(webkit_script_message_reply_ref(reply)), road_(std::move(road)) {}
    ~WebKitPageReply() override {
        if (sent_.exchange(true)) return;
        // Never leave the page's promise pending.
        // Not an answer of the native side: the page's transport passes the refusal on as it is.
        Shell::post([r = reply_] { answer_page(r, "the call was dropped"); });
    }
    void send(std::string json_text) override {
        if (sent_.exchange(true)) return;
        if (json_text.size() > long_answer_size) {
            if (road_->extension_in_page) {
                // Written out on the sender's thread; the text is not kept here as well.
                const int fd = sealed_file(json_text);
                if (fd >= 0) {
                    std::string key = random_key();
                    Shell::post([r = reply_, road = road_, key, fd] {
                        send_to_page(*road, key, fd);
                        answer_page(r, R"({"large":")" + key + R"("})");
                    });
                    return;
                }
            }
            // Kept as it is (moved, not copied), on the sender's thread.
            std::string key = LongAnswers::instance().keep(std::make_shared<const std::string>(std::move(json_text)));
            json_text = R"({"large":")" + key + R"("})";
        }
        Shell::post([r = reply_, text = std::move(json_text)] { answer_page(r, text); });
    }

private:
    WebKitScriptMessageReply* reply_;
    std::shared_ptr<PageRoad> road_;
    std::atomic<bool> sent_{false};
};

// 128 random bits as hexadecimal digits.
std::string random_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::perror("getrandom");
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Whether a GPU can draw for the page: a DRM render node. Without one, WebKit's compositor draws
// every frame through a software rasterizer on several threads of the page's process, so that a
// page with a pulsing status dot keeps about two cores busy all the time; drawn without
// compositing, only what changed is painted again.
bool has_render_node() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

std::string uri_host(const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    const char* host = g_uri_get_host(parsed);
    std::string out = host ? host : "";
    g_uri_unref(parsed);
    return out;
}

// The folder holding the page extension and nothing else: beside the executable, or where the
// build tree puts it (for the programs run from elsewhere in it). None when ZORVAN_PAGE_EXTENSION
// is "off": long answers then always go by the fetch.
std::optional<std::string> page_extension_folder() {
    const char* choice = std::getenv("ZORVAN_PAGE_EXTENSION");
    if (choice && std::string_view(choice) == "off") return std::nullopt;
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(exe.parent_path() / "web-extensions");
    folders.emplace_back(ZORVAN_PAGE_EXTENSION_DIR);
    for (const auto& folder : folders) {
        if (std::filesystem::is_regular_file(folder / ZORVAN_PAGE_EXTENSION_FILE, ec)) return folder.string();
    }
    return std::nullopt;
}

}  // namespace

struct Shell::Impl {
    ShellOptions options;
    GtkApplication* app = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    bool started = false;
    int exit_status = 0;
    // When the page's process last ended on its own, within the last minute.
    std::deque<std::chrono::steady_clock::time_point> page_process_ends;
    // A load of the first page is waiting on the main loop.
    guint reload_source = 0;
    // Known only to the script the top frame of the application's pages gets; other frames
    // (a sandboxed or foreign one included) cannot sign their messages with it.
    std::string channel_key = random_key();
    std::shared_ptr<PageRoad> road = std::make_shared<PageRoad>();
    std::optional<std::string> extension_folder;
    // The frame's variant as the page last asked for it (none: the desktop's own, as at start).
    std::optional<bool> theme_choice;

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::optional<SchemeResponse> r;
        std::string_view p = path ? path : "";
        if (p.starts_with(long_answer_path)) {
            // Only the application's own page in this window fetches its answers.
            bool own = webkit_uri_scheme_request_get_web_view(request) == self->view && self->own_origin(uri) &&
                       self->own_origin(self->view ? webkit_web_view_get_uri(self->view) : nullptr);
            auto text = own ? LongAnswers::instance().take(p.substr(long_answer_path.size())) : nullptr;
            if (text) {
                r = SchemeResponse{};
                r->body = std::move(text);
                r->content_type = "application/json; charset=utf-8";
                r->headers.emplace_back("Cache-Control", "no-store");
            }
        } else if (self->options.serve) {
            r = self->options.serve(uri_host(uri), p);
        }
        if (!r || !r->body) {
            GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
            webkit_uri_scheme_request_finish_error(request, err);
            g_error_free(err);
            return;
        }
        // The bytes stay alive as long as WebKit reads them.
        auto* keep = new std::shared_ptr<const std::string>(r->body);
        GBytes* bytes = g_bytes_new_with_free_func(
            (*keep)->data(), (*keep)->size(), [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
            keep);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_response_set_content_type(response, r->content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", r->content_type.c_str());
        for (const auto& [name, value] : r->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Impl*>(data);
        PageMessage m;
        // Everything is copied out of the value here: neither it, its parts nor its context are
        // kept past this handler (see the answers section above).
        // The top frame's channel sends [key, message]; anything else came from another frame.
        JSCValue* posted = nullptr;
        if (jsc_value_is_array(value)) {
            JSCValue* key = jsc_value_object_get_property_at_index(value, 0);
            if (jsc_value_is_string(key)) {
                char* k = jsc_value_to_string(key);
                m.from_top_frame = k && self->channel_key == k;
                g_free(k);
            }
            g_object_unref(key);
            if (m.from_top_frame) posted = jsc_value_object_get_property_at_index(value, 1);
        }
        if (posted) {
            m.is_text = jsc_value_is_string(posted);
            if (m.is_text) {
                GBytes* bytes = jsc_value_to_string_as_bytes(posted);
                gsize size = 0;
                const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
                m.text.assign(data ? data : "", data ? size : 0);
                if (bytes) g_bytes_unref(bytes);
            }
            g_object_unref(posted);
        }
        m.window_label = self->options.window_label;
        const char* uri = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
        m.page_uri = uri ? uri : "";
        m.reply = std::make_shared<WebKitPageReply>(reply, self->road);
        if (self->options.on_message) self->options.on_message(std::move(m));
        return TRUE;
    }

    bool allowed_in_view(const char* uri) const {
        if (!uri) return false;
        std::string_view u(uri);
        // Subframes may hold an empty or inline document; the main frame is held to the origin
        // by the load watch below.
        if (u == "about:blank" || u == "about:srcdoc") return true;
        return options.is_own_origin && options.is_own_origin(u);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->allowed_in_view(uri)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Leaving the application's origin is never done inside the window (a dropped file, a
        // link, a script); a link the user opens goes to the default handler instead.
        bool user_link = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        if (user_link && uri && self->options.on_external_link && !self->allowed_in_view(uri)) {
            self->options.on_external_link(uri);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    bool own_origin(const char* uri) const {
        return uri && options.is_own_origin && options.is_own_origin(std::string_view(uri));
    }

    // The navigation rule cannot tell the main frame from a subframe, and subframes may show
    // about:blank and about:srcdoc; the main frame itself never leaves the application's origin.
    // A main-frame load elsewhere is stopped before it shows, and should one commit anyway the
    // application's first page is loaded again, so the window never stays without it.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_STARTED && !self->own_origin(uri)) {
            webkit_web_view_stop_loading(view);
            return;
        }
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (self->options.on_page_reset) self->options.on_page_reset();
        if (!self->own_origin(uri)) webkit_web_view_load_uri(view, self->options.start_url.c_str());
    }

    // The page's own process ended while the window stays (the engine crashed or went past its
    // memory limit): the window would show nothing and answer nothing, so the application's
    // first page is loaded again in a new process. The native side keeps every state; the page
    // reads it afresh as on any start. A page that keeps taking its process down is not loaded
    // again a fourth time within a minute.
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The next process says again whether it has the extension.
        self->road->extension_in_page = false;
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const auto now = std::chrono::steady_clock::now();
        while (!self->page_process_ends.empty() && now - self->page_process_ends.front() > std::chrono::minutes(1)) {
            self->page_process_ends.pop_front();
        }
        self->page_process_ends.push_back(now);
        const bool load_again = self->page_process_ends.size() <= 3;
        if (self->options.on_page_process_ended) {
            self->options.on_page_process_ended(
                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded_memory_limit" : "crashed", load_again);
        }
        if (!load_again || self->reload_source != 0) return;
        // Loaded from the main loop, once the engine is done telling of the ended process.
        self->reload_source = g_idle_add(
            +[](gpointer d) -> gboolean {
                auto* s = static_cast<Impl*>(d);
                s->reload_source = 0;
                // The mark tells the new page to say once that the window came back.
                const std::string& start = s->options.start_url;
                const std::string again = start + (start.find('?') == std::string::npos ? "?" : "&") + "after=page-crash";
                if (s->view) webkit_web_view_load_uri(s->view, again.c_str());
                return G_SOURCE_REMOVE;
            },
            self);
    }

    // Each new page process loads the extension from its folder alone, and learns the
    // application's origin, the only one it gives its function to.
    static void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        GUri* start = g_uri_parse(self->options.start_url.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!start) return;
        const char* host = g_uri_get_host(start);
        webkit_web_context_set_web_extensions_directory(context, self->extension_folder->c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new("(ss)", g_uri_get_scheme(start), host ? host : ""));
        g_uri_unref(start);
    }

    // The extension set up the page's window: long answers can go its way.
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (std::string_view(webkit_user_message_get_name(message)) != extension_ready_message) return FALSE;
        self->road->extension_in_page = true;
        return TRUE;
    }

    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        return self->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->options.title.c_str());
        webkit_application_info_set_version(info, 1, 6, 1);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
    }

    void create_window(const std::optional<std::filesystem::path>& web_data) {
        WebKitWebsiteDataManager* data_manager = nullptr;
        if (web_data) {
            std::string data_dir = (*web_data / "data").string();
            std::string cache_dir = (*web_data / "cache").string();
            data_manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                           "base-cache-directory", cache_dir.c_str(), nullptr);
        } else {
            data_manager = webkit_website_data_manager_new_ephemeral();
        }
        context = webkit_web_context_new_with_website_data_manager(data_manager);
        g_object_unref(data_manager);
        webkit_web_context_register_uri_scheme(context, options.scheme.c_str(), on_scheme_request, this, nullptr);
        extension_folder = page_extension_folder();
        if (extension_folder) {
            g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions), this);
        }
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, options.scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options.scheme.c_str());
        if (options.automation) {
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, options.message_handler.c_str(),
                                                                                nullptr);
        // Signs the top frame's messages: the handler's prototype is the top frame's own, so
        // subframes keep the plain postMessage and their messages arrive unsigned.
        std::string channel_script = "(() => { const h = window.webkit && window.webkit.messageHandlers && "
                                     "window.webkit.messageHandlers['" + options.message_handler + "']; "
                                     "if (!h) return; const proto = Object.getPrototypeOf(h); "
                                     "const post = proto.postMessage; const key = '" + channel_key + "'; "
                                     "Object.defineProperty(proto, 'postMessage', { value: function (m) { "
                                     "return post.call(this, [key, m]); }, writable: false, configurable: false }); "
                                     "})();";
        std::string own_pages = options.scheme + "://*/*";
        const gchar* allow[] = {own_pages.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(channel_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        std::string signal = "script-message-with-reply-received::" + options.message_handler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);

        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                            "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (!has_render_node()) {
            webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "create", G_CALLBACK(on_create), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
        g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
        road->view = view;
        // The page or an automation session closing the view closes the window (and so ends the
        // program).
        g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                             auto* s = static_cast<Impl*>(d);
                             if (s->window) gtk_widget_destroy(s->window);
                         }),
                         this);

        window = gtk_application_window_new(app);
        gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
        gtk_window_set_resizable(GTK_WINDOW(window), options.resizable ? TRUE : FALSE);
        gtk_widget_set_size_request(GTK_WIDGET(view), options.min_width, options.min_height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                             auto* s = static_cast<Impl*>(d);
                             s->window = nullptr;
                             s->view = nullptr;
                             s->road->view = nullptr;
                             s->road->extension_in_page = false;
                         }),
                         this);
        webkit_web_view_load_uri(view, options.start_url.c_str());
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
        if (options.on_window_created) options.on_window_created();
    }

    static std::vector<std::string> arguments(GApplicationCommandLine* cl) {
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(cl, &argc);
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
        g_strfreev(argv);
        return args;
    }

    static int on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        std::vector<std::string> args = arguments(cl);
        if (g_application_command_line_get_is_remote(cl) || self->started) {
            const char* cwd = g_application_command_line_get_cwd(cl);
            if (self->options.on_second_instance) self->options.on_second_instance(args, cwd ? cwd : "");
            return 0;
        }
        self->started = true;
        std::pair<std::optional<std::filesystem::path>, std::optional<std::string>> result{std::nullopt, std::nullopt};
        if (self->options.setup) result = self->options.setup(args);
        if (result.second) {
            std::fprintf(stderr, "%s\n", result.second->c_str());
            self->exit_status = 1;
            g_application_quit(G_APPLICATION(self->app));
            return 1;
        }
        self->create_window(result.first);
        return 0;
    }
};

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Shell::~Shell() {
    if (impl_->reload_source != 0) g_source_remove(impl_->reload_source);
    if (impl_->context) g_object_unref(impl_->context);
    if (impl_->app) g_object_unref(impl_->app);
}

int Shell::run(int argc, char** argv) {
    impl_->app = gtk_application_new(impl_->options.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(impl_->app, "command-line", G_CALLBACK(Impl::on_command_line), impl_.get());
    int status = g_application_run(G_APPLICATION(impl_->app), argc, argv);
    return impl_->exit_status != 0 ? impl_->exit_status : status;
}

void Shell::focus_main_window() {
    if (!impl_->window) return;
    GtkWindow* w = GTK_WINDOW(impl_->window);
    gtk_window_deiconify(w);
    gtk_widget_show(impl_->window);
    gtk_window_present(w);
}

bool Shell::has_window() const { return impl_->window != nullptr; }

void Shell::evaluate_script(const std::string& script) {
    if (!impl_->view) return;
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void Shell::set_theme(std::optional<bool> dark) {
    // Changing the variant reloads the whole theme and restyles the window, tens of milliseconds
    // of the main loop; the page asks for its choice on every start, mostly the one in force.
    if (impl_->theme_choice == dark) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    impl_->theme_choice = dark;
    if (dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
    } else {
        gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    }
}

bool Shell::theme_is_dark() const {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
}

void Shell::write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
}

void Shell::post(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new PostedCall{std::move(fn)}, delete_posted);
}

std::optional<std::string> open_with_default_handler(const std::string& uri) {
    GError* err = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return std::nullopt;
    std::string text = err ? err->message : "no handler";
    if (err) g_error_free(err);
    return text;
}

}  // namespace zorvan::platform
