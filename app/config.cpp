/*
 * Builds the page's base security policy and answers three yes-or-no questions for the shell: may
 * a facility command run, is an address one of the application's own pages, and may a link be
 * opened outside. Command admission looks the name up in a fixed table first and checks window and
 * page afterwards, through the same origin test that is offered separately. The origin and link
 * tests share one prefix comparison that ignores ASCII case. Nothing here changes after start, so
 * calls need no order.
 */
#include "app/config.h"

#include <algorithm>
#include <array>

namespace zorvan::app::config {

namespace {

// "plugin:<facility>|<command>" for every command the capability grants: the default sets of the
// shell's core facilities, the window theme, clipboard text writing and the opener's defaults.
constexpr std::array<std::string_view, 96> facility_commands = {
    // application information (8)
    "plugin:app|version", "plugin:app|name", "plugin:app|tauri_version", "plugin:app|identifier",
    "plugin:app|bundle_type", "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    // events (4)
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
    // images (5)
    "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba", "plugin:image|size",
    // menus (22)
    "plugin:menu|new", "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|items", "plugin:menu|get", "plugin:menu|popup",
    "plugin:menu|create_default", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_window_menu",
    "plugin:menu|text", "plugin:menu|set_text", "plugin:menu|is_enabled", "plugin:menu|set_enabled",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|is_checked", "plugin:menu|set_checked",
    "plugin:menu|set_icon",
    // paths (8)
    "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize", "plugin:path|join",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
    // resources (1)
    "plugin:resources|close",
    // tray (12)
    "plugin:tray|new", "plugin:tray|get_by_id", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_menu", "plugin:tray|set_tooltip", "plugin:tray|set_title", "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_show_menu_on_left_click",
    // web view queries (4)
    "plugin:webview|get_all_webviews", "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools",
    // window queries (28) and the theme (1)
    "plugin:window|get_all_windows", "plugin:window|scale_factor", "plugin:window|inner_position",
    "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|outer_size",
    "plugin:window|is_fullscreen", "plugin:window|is_minimized", "plugin:window|is_maximized",
    "plugin:window|is_focused", "plugin:window|is_decorated", "plugin:window|is_resizable",
    "plugin:window|is_maximizable", "plugin:window|is_minimizable", "plugin:window|is_closable",
    "plugin:window|is_visible", "plugin:window|is_enabled", "plugin:window|title", "plugin:window|current_monitor",
    "plugin:window|primary_monitor", "plugin:window|monitor_from_point", "plugin:window|available_monitors",
    "plugin:window|cursor_position", "plugin:window|theme", "plugin:window|is_always_on_top",
    "plugin:window|activity_name", "plugin:window|scene_identifier", "plugin:window|internal_toggle_maximize",
    "plugin:window|set_theme",
    // clipboard, opener (3)
    "plugin:clipboard-manager|write_text", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
};

// Only `s` is folded to lower case, so `prefix` must already be written in lower case or it can
// never match. Adding 32 maps 'H' (72) to 'h' (104); bytes outside A to Z are compared as they
// are, which keeps the result independent of the locale.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (a != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// Each directive but the last ends with "; ", so a new one has to be placed before connect-src or
// bring its own separator.
std::string content_security_policy() {
    std::string csp;
    csp += "default-src 'self'; ";
    csp += "img-src 'self' data: asset: http://asset.localhost; ";
    csp += "font-src 'self' data:; ";
    csp += "style-src 'self' 'unsafe-inline'; ";
    csp += "script-src 'self'; ";
    csp += "connect-src 'self' ipc: http://ipc.localhost ";
    // The service origin becomes one more source of connect-src, which is why the text before it
    // ends with a space. No semicolon follows, so text appended directly would still belong to
    // this directive.
    csp += account_service_origin;
    return csp;
}

// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> permitted_facility_commands() { return facility_commands; }

bool is_app_origin(std::string_view uri) {
    constexpr std::string_view origin = "zorvan://app";
    if (!starts_with_nocase(uri, origin)) return false;
    if (uri.size() == origin.size()) return true;
    char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

Admission admit_facility_command(std::string_view command, std::string_view window_label, std::string_view page_uri) {
    // The name must match a table entry exactly, case included. This test comes first, so an
    // unlisted name gives unknown_command from whatever window or page it is called.
    if (std::find(facility_commands.begin(), facility_commands.end(), command) == facility_commands.end()) {
        return Admission::unknown_command;
    }
    // The one grant: local content (the application's own origin) in the window "main".
    if (window_label != main_window.label || !is_app_origin(page_uri)) return Admission::refused;
    return Admission::admitted;
}

bool opener_url_allowed(std::string_view url) {
    // One blank, control character or DEL anywhere refuses the whole address. The cast matters
    // where char is signed: a UTF-8 byte such as 0xD0 would otherwise be negative, compare below
    // 0x20 and be refused.
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    constexpr std::string_view allowed[] = {"mailto:", "tel:", "http://", "https://"};
    for (std::string_view prefix : allowed) {
        if (starts_with_nocase(url, prefix) && url.size() > prefix.size()) return true;
    }
    return false;
}

}  // namespace zorvan::app::config
