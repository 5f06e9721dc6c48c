// The shell's helper inside WebKit's page process: it hands long answers to the application's
// page without the custom-scheme fetch, which WebKit reads in steps of a few kilobytes, each a
// turn of the window's main loop and a message between the processes.
//
// The shell puts a long answer's text, ended by a NUL byte, into a sealed memory file and sends its
// descriptor to the page under the answer's single-use key, before it answers the page's message
// with that key. This library maps the file read-only and keeps it under the key until the page
// takes it with window.__zorvanTakeAnswer(key[, parsed]), which forgets the key and returns the
// text as a string, or with parsed true the value JSON.parse would give for it (a SyntaxError is
// thrown where it does not parse); null for a key unknown, used or expired. A text not taken is
// dropped after two minutes, and every text of a page goes when its document does.
//
// The parsed form is read by the engine's JSON parser from the mapping, a run of members at a time
// (json_pieces.h). Making a string of tens of megabytes first costs more than the parse: the
// engine copies the bytes twice into fresh memory before the page's JSON.parse reads them once more.
//
// The function is given only to the top frame of the application's own origin (the one the shell
// passes at start, as "scheme://host"), in the page's own script world: subframes, foreign pages
// and other worlds never see it. Once it is there, the shell is told, and sends long answers this
// way from then on; without this library it keeps them for the fetch.
//
// Its one rule for JavaScriptCore objects: every one is made and released on the page process's
// main thread, inside WebKit's callback that hands over the context (a window object cleared, a
// call of the function), and none is kept past that callback. The function holds no value of its
// own: it knows its page by id, and the texts are plain mappings owned here.
//
// Loaded into a process that is not built with the sanitizers: this library is built without them.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/page_extension/json_pieces.h"

namespace {

constexpr const char* take_function = "__zorvanTakeAnswer";
constexpr const char* answer_message = "zorvan.long-answer";
constexpr const char* ready_message = "zorvan.page-extension";
constexpr guint answer_life_seconds = 120;
// A long answer is parsed in runs of about this many bytes: small enough for the engine's copy of
// a run to stay in the processor's cache, large enough that joining the runs costs next to nothing.
constexpr std::size_t parse_piece_bytes = std::size_t{256} << 10;

// A text received, mapped read-only until it is taken, expires or its page's document goes.
struct Answer {
    guint64 page = 0;
    const char* data = nullptr;
    std::size_t size = 0;  // the file's: the text and its NUL byte
    guint expiry = 0;

    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        if (expiry != 0) g_source_remove(expiry);
        if (data != nullptr) munmap(const_cast<char*>(data), size);
    }
};

// Keyed by the answer's key. Touched on the page process's main thread only.
std::unordered_map<std::string, Answer>& answers() {
    static auto* kept = new std::unordered_map<std::string, Answer>;
    return *kept;
}

// The application's origin, "scheme://host", as the shell passed it.
std::string own_scheme;
std::string own_host;

bool own_origin(const char* uri) {
    if (uri == nullptr || own_scheme.empty()) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    const bool own = scheme != nullptr && host != nullptr && g_ascii_strcasecmp(scheme, own_scheme.c_str()) == 0 &&
                     g_ascii_strcasecmp(host, own_host.c_str()) == 0 && g_uri_get_port(parsed) == -1 &&
                     g_uri_get_userinfo(parsed) == nullptr;
    g_uri_unref(parsed);
    return own;
}

void drop_page(guint64 page) {
    std::erase_if(answers(), [page](const auto& entry) { return entry.second.page == page; });
}

// Maps a sealed memory file whole; false when it is not one that can no longer change, or when
// its text does not end with the NUL byte or holds another one.
bool map_sealed(int fd, Answer& answer) {
    const int seals = fcntl(fd, F_GET_SEALS);
    constexpr int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (seals < 0 || (seals & needed) != needed) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 1) return false;
    answer.size = static_cast<std::size_t>(st.st_size);
    // Mapped in whole at once: the text is read through to its end in any case, and one call
    // costs less than a fault for every few pages.
    void* map = mmap(nullptr, answer.size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) return false;
    answer.data = static_cast<const char*>(map);
    return std::memchr(answer.data, '\0', answer.size) == answer.data + answer.size - 1;
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), answer_message) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) || fds == nullptr ||
        g_unix_fd_list_get_length(fds) != 1) {
        g_warning("zorvan page extension: a long answer came malformed");
        return TRUE;
    }
    const char* key = nullptr;
    g_variant_get(params, "(&s)", &key);
    GError* error = nullptr;
    const int fd = g_unix_fd_list_get(fds, 0, &error);  // a duplicate of ours to close
    if (fd < 0) {
        g_warning("zorvan page extension: a long answer's file: %s", error ? error->message : "none");
        if (error) g_error_free(error);
        return TRUE;
    }
    auto& kept = answers();
    auto [it, fresh] = kept.try_emplace(key);
    if (!fresh) {
        close(fd);
        return TRUE;
    }
    Answer& answer = it->second;
    answer.page = webkit_web_page_get_id(page);
    const bool mapped = map_sealed(fd, answer);
    close(fd);
    if (!mapped) {
        g_warning("zorvan page extension: a long answer's file could not be mapped");
        kept.erase(it);
        return TRUE;
    }
    auto* expired_key = new std::string(key);
    answer.expiry = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, answer_life_seconds,
        +[](gpointer k) -> gboolean {
            auto found = answers().find(*static_cast<std::string*>(k));
            if (found != answers().end()) {
                found->second.expiry = 0;  // this source ends as it returns
                answers().erase(found);
            }
            return G_SOURCE_REMOVE;
        },
        expired_key, +[](gpointer k) { delete static_cast<std::string*>(k); });
    return TRUE;
}

// window.__zorvanTakeAnswer(key[, parsed]): the text kept under key for this page, once, or its
// parsed value; null otherwise.
JSCValue* take_answer(GPtrArray* args, gpointer page_id) {
    JSCContext* context = jsc_context_get_current();
    auto& kept = answers();
    auto it = kept.end();
    JSCValue* key = args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    const bool parsed = args->len > 1 && jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
    if (key != nullptr && jsc_value_is_string(key)) {
        char* k = jsc_value_to_string(key);
        it = kept.find(k);
        g_free(k);
    }
    if (it == kept.end() || it->second.page != GPOINTER_TO_SIZE(page_id)) return jsc_value_new_null(context);
    const Answer& answer = it->second;
    JSCValue* out = nullptr;
    if (parsed) {
        // Null where the text does not parse: the engine has then set the SyntaxError, which is
        // thrown to the caller as this function returns.
        out = zorvan::page_extension::parse_json_in_pieces(context, answer.data, answer.size - 1, parse_piece_bytes);
    } else {
        // WebKit decodes the UTF-8 into a string of its own; the mapping goes with the entry.
        GBytes* bytes = g_bytes_new_static(answer.data, answer.size - 1);
        out = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
    }
    kept.erase(it);
    return out != nullptr ? out : jsc_value_new_null(context);  // handed to WebKit whole
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    // A new document in the page: answers meant for the old one have no taker any more.
    const guint64 page_id = webkit_web_page_get_id(page);
    drop_page(page_id);
    if (!own_origin(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* take = jsc_value_new_function_variadic(context, take_function, G_CALLBACK(take_answer),
                                                     GSIZE_TO_POINTER(page_id), nullptr, JSC_TYPE_VALUE);
    // Neither writable nor configurable: no script of the page puts another function in its place.
    jsc_value_object_define_property_data(global, take_function, JSC_VALUE_PROPERTY_ENUMERABLE, take);
    g_object_unref(take);
    g_object_unref(global);
    g_object_unref(context);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(ready_message, nullptr), nullptr, nullptr,
                                         nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
    g_object_weak_ref(
        G_OBJECT(page), +[](gpointer id, GObject*) { drop_page(GPOINTER_TO_SIZE(id)); },
        GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
    GVariant* origin = const_cast<GVariant*>(data);
    if (origin == nullptr || !g_variant_is_of_type(origin, G_VARIANT_TYPE("(ss)"))) {
        g_warning("zorvan page extension: started without the application's origin; long answers go the other way");
        return;
    }
    const char* scheme = nullptr;
    const char* host = nullptr;
    g_variant_get(origin, "(&s&s)", &scheme, &host);
    own_scheme = scheme;
    own_host = host;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
