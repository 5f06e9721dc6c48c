#pragma once
// The application's fixed configuration: identity, the window "main", the page's security
// policy, and the table of shell facility commands ("plugin:<facility>|<command>") that the
// window's own page may call.

#include <span>
#include <string>
#include <string_view>

namespace zorvan::app::config {

inline constexpr std::string_view identifier = "com.vokla.zorvan";
inline constexpr std::string_view product_name = "VOKLA Zorvan";
inline constexpr std::string_view version = "1.6.1";
inline constexpr std::string_view package_name = "vokla-zorvan-app";
inline constexpr std::string_view authors = "VOKLA";
inline constexpr std::string_view description = "VOKLA Zorvan — remote terminal for the Zorvan strategy";

// The deep-link scheme of share links.
inline constexpr std::string_view deep_link_scheme = "vokla";

// The page's own origin: a custom scheme that never changes between versions, so local storage
// stays with the user across updates.
inline constexpr std::string_view app_scheme = "zorvan";
inline constexpr std::string_view app_host = "app";
inline constexpr std::string_view app_url = "zorvan://app/";

struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    bool resizable;
};
inline constexpr WindowConfig main_window{"main", "VOKLA Zorvan", 1280, 820, 720, 560, true};

// The account service's origin, admitted by connect-src (the page itself sends nothing there).
inline constexpr std::string_view account_service_origin = "https://cabinet.vokla.com";

// The security policy of every served page, before the script hashes are appended.
std::string content_security_policy();

// The resolved facility table: 96 commands, each granted to the window "main" for pages of the
// application's own origin only.
std::span<const std::string_view> permitted_facility_commands();

enum class Admission {
    admitted,
    unknown_command,  // not in the table
    refused,          // in the table, but not for this window or page
};

// Whether a facility command may run for a call from the window `window_label` whose page is at
// `page_uri`.
Admission admit_facility_command(std::string_view command, std::string_view window_label, std::string_view page_uri);

// Whether `uri` is a page of the application's own origin (zorvan://app).
bool is_app_origin(std::string_view uri);

// The opener's scope: mailto:, tel:, http:// and https:// addresses.
bool opener_url_allowed(std::string_view url);

}  // namespace zorvan::app::config
