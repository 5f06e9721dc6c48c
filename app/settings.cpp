/*
 * Converts settings to and from JSON text and deletes a leftover temporary beside the settings
 * file.
 */
#include "app/settings.h"

namespace zorvan::app {

base::Result<Settings, records::json::ReadError> settings_from_text(std::string_view text) {
    return records::json::read_text<Settings>(text);
}

void clear_leftover_settings_temp(const std::filesystem::path& settings_file) {
    std::filesystem::path temp = settings_file;
    // Appends without a separator: "a.json" gives "a.json.tmp".
    temp += ".tmp";
    std::error_code ec;
    // The link itself is examined, not its target, so a symlink or directory stays; errors are
    // ignored.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temp, ec))) std::filesystem::remove(temp, ec);
}

std::string settings_to_text(const Settings& settings) {
    return records::json::write_indented(settings);
}

}  // namespace zorvan::app
