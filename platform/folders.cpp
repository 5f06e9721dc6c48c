/*
 * Works out per-user folders from the environment, with the home folder as the fallback; it
 * neither creates them nor checks that they exist. The application folders go through xdg_base,
 * which asks home_dir only when its variable gives no usable path, and an empty result is passed
 * up to the caller.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <glib.h>

namespace zorvan::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> xdg_base(const char* variable, const char* fallback_below_home) {
    const char* value = std::getenv(variable);
    // Relative values are invalid by the XDG rules and are ignored.
    if (value && *value && value[0] == '/') return fs::path(value);
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / fallback_below_home;
}

}  // namespace

std::optional<fs::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home);
    // The record is in static storage that a later call may overwrite, so the path is copied out
    // at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> app_data_dir(std::string_view identifier) {
    auto base = xdg_base("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / std::string(identifier);
}

// With XDG_STATE_HOME unset and HOME=/home/u, "app" gives /home/u/.local/state/app/logs.
std::optional<fs::path> app_log_dir(std::string_view identifier) {
    auto base = xdg_base("XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / std::string(identifier) / "logs";
}

std::optional<fs::path> app_cache_dir(std::string_view identifier) {
    auto base = xdg_base("XDG_CACHE_HOME", ".cache");
    if (!base) return std::nullopt;
    return *base / std::string(identifier);
}

std::optional<fs::path> downloads_dir() {
    // GLib owns this string, so it is copied and not freed.
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!dir || !*dir) return std::nullopt;
    return fs::path(dir);
}

}  // namespace zorvan::platform
