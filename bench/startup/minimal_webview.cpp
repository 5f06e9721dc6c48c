// The baseline of the start-up benchmark: the least a WebKitGTK program needs to show the same
// embedded page from the same custom scheme and answer the page's messages. No single instance,
// no logging, no application state.
//
// With --user-script FILE the page gets that script before any of its own and the program
// answers none of the page's messages itself: the script stands in for the native side (the
// memory benchmark relays the client's own replies and events through it).

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app/assets.h"
#include "app/config.h"

namespace {

zorvan::app::Assets* assets = nullptr;
std::string csp;
WebKitWebView* view = nullptr;

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
    auto r = zorvan::app::serve_asset(*assets, webkit_uri_scheme_request_get_path(request), csp);
    if (!r) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The GBytes below points into this object without copying. It lives on the heap because
    // WebKit may read the stream after this function has returned; the free function deletes it
    // with the last reference.
    auto* keep = new zorvan::app::AssetBytes(r->body);
    GBytes* bytes = g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                               [](gpointer p) { delete static_cast<zorvan::app::AssetBytes*>(p); }, keep);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
    webkit_uri_scheme_response_set_content_type(response, r->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (r->csp) soup_message_headers_append(headers, "Content-Security-Policy", r->csp->c_str());
    // The response takes ownership of headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the local references: the request keeps the response, which keeps the
    // stream, which keeps the bytes.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    // A plain search for the quoted name, without parsing the message. Any other call gets a null
    // result, so the page is never left waiting. The start-up benchmark compares the answer with
    // 1.6.1 exactly, so the two must change together.
    bool version = text && std::strstr(text, "\"app_version\"");
    g_free(text);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), version ? R"({"ok":"1.6.1"})" : R"({"ok":null})");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    // TRUE tells WebKit that the message has been handled.
    return TRUE;
}

// The driver's session takes over the view that is already loading the page instead of opening a
// second one.
WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) { return view; }

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "minimal");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    std::string user_script;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strcmp(argv[i], "--user-script") == 0 && i + 1 < argc) {
            // The increment consumes the file name, so it is not read as an option.
            std::ifstream in(argv[++i], std::ios::binary);
            user_script.assign(std::istreambuf_iterator<char>(in), {});
            // A missing file and an empty one both end here, so from now on a non-empty
            // user_script means that the option was given.
            if (user_script.empty()) {
                g_printerr("minimal_webview: cannot read the user script %s\n", argv[i]);
                return 2;
            }
        }
    }
    gtk_init(&argc, &argv);
    assets = new zorvan::app::Assets(zorvan::app::embedded_assets());
    csp = zorvan::app::config::content_security_policy();

    // This follows XDG_DATA_HOME, so the benchmark's fresh directory for each run also gives
    // WebKit an empty profile and cache.
    std::string base = std::string(g_get_user_data_dir()) + "/minimal-webview";
    WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
        "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
    // The name must match the address loaded below, and the handler has to be in place before that
    // load.
    webkit_web_context_register_uri_scheme(ctx, "zorvan", on_scheme, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    // Without this WebKit would treat the page's origin as insecure and withhold features reserved
    // for secure ones.
    webkit_security_manager_register_uri_scheme_as_secure(sm, "zorvan");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "zorvan");
    if (automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation), nullptr);
    }
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    if (user_script.empty()) {
        // The page reaches this as window.webkit.messageHandlers.ipc. The signal's detail after
        // the colons must be the same name.
        webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "ipc", nullptr);
        g_signal_connect(ucm, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), nullptr);
    } else {
        WebKitUserScript* script =
            webkit_user_script_new(user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);
    }
    // These properties can be set only during construction, hence g_object_new. WebKit accepts the
    // view for an automation session only if it was created as controlled by automation.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, "zorvan://app/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
