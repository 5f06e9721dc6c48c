#include "app/settings.h"

namespace zorvan::app {

base::Result<Settings, records::json::ReadError> settings_from_text(std::string_view text) {
    return records::json::read_text<Settings>(text);
}

std::string settings_to_text(const Settings& settings) {
    return records::json::write_indented(settings);
}

}  // namespace zorvan::app
