#pragma once
// Per-user folders (XDG base directories on Linux).

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorvan::platform {

// $HOME, else the user database entry.
std::optional<std::filesystem::path> home_dir();
// $XDG_DATA_HOME (absolute only) or ~/.local/share, joined with the application identifier.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);
// $XDG_STATE_HOME (absolute only) or ~/.local/state, joined with the identifier and "logs".
std::optional<std::filesystem::path> app_log_dir(std::string_view identifier);
// $XDG_CACHE_HOME (absolute only) or ~/.cache, joined with the identifier.
std::optional<std::filesystem::path> app_cache_dir(std::string_view identifier);
// The user's Downloads folder as the desktop names it (xdg-user-dirs); empty when it names none.
std::optional<std::filesystem::path> downloads_dir();

}  // namespace zorvan::platform
