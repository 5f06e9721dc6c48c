#pragma once
// settings.json: the paired server and the account's language tag, the only file this program
// keeps besides its log. One reader serves every part of the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/json/json.h"

namespace zorvan::app {

// The paired server.
struct VpsRecord {
    std::string host;
    std::uint16_t ssh_port = 0;
    std::uint16_t daemon_port = 0;
    std::string host_fingerprint;  // SSH host key SHA-256, in the installer's text form
    std::string spki_sha256;       // pin of the daemon's TLS certificate, 64 hex digits
    std::string daemon_version;

    static constexpr std::string_view json_name = "VpsRecord";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("host", &VpsRecord::host), field("ssh_port", &VpsRecord::ssh_port),
                      field("daemon_port", &VpsRecord::daemon_port),
                      field("host_fingerprint", &VpsRecord::host_fingerprint),
                      field("spki_sha256", &VpsRecord::spki_sha256),
                      field("daemon_version", &VpsRecord::daemon_version));
    }
    bool operator==(const VpsRecord&) const = default;
};

struct Settings {
    std::optional<VpsRecord> vps;
    std::optional<std::string> cabinet_locale;

    static constexpr std::string_view json_name = "Settings";
    static constexpr auto json_fields() {
        using namespace records::json;
        return fields(field("vps", &Settings::vps), field("cabinet_locale", &Settings::cabinet_locale));
    }
    bool operator==(const Settings&) const = default;
};

// The settings read from the file's whole text: one object (or an array of its two members),
// only blanks after it; unknown keys skipped, a key given twice, a wrong type or a server record
// without one of its six members fails the whole read.
base::Result<Settings, records::json::ReadError> settings_from_text(std::string_view text);

// The file's text: the indented layout, both members always present, no final newline.
std::string settings_to_text(const Settings& settings);

// A save that was cut short (the process killed between writing the new text beside the file and
// putting it in place) leaves "<file>.tmp" behind; the file itself is whole either way. Start-up
// removes such a leftover (only a regular file of that name).
void clear_leftover_settings_temp(const std::filesystem::path& settings_file);

}  // namespace zorvan::app
