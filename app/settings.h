#pragma once
// settings.json: the paired server and the account's language tag, the only file this program
// keeps besides its log.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan::app {

// The paired server.
struct VpsRecord {
    std::string host;
    std::uint16_t ssh_port = 0;
    std::uint16_t daemon_port = 0;
    std::string host_fingerprint;  // SSH host key SHA-256, in the installer's text form
    std::string spki_sha256;       // pin of the daemon's TLS certificate, 64 hex digits
    std::string daemon_version;

    bool operator==(const VpsRecord&) const = default;
};

struct Settings {
    std::optional<VpsRecord> vps;
    std::optional<std::string> cabinet_locale;

    bool operator==(const Settings&) const = default;
};

// The settings read from the file's whole text; absent when the text does not read as
// settings (the reason is dropped: nothing shows it).
std::optional<Settings> settings_from_text(std::string_view text);

// The file's text: the indented layout, both members always present, no final newline.
std::string settings_to_text(const Settings& settings);

}  // namespace zorvan::app
