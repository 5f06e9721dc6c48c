#pragma once
// The shell scripts the client runs on the user's server (as root, through "sh -s"), the
// daemon's systemd unit, and the readers of the scripts' KEY=VALUE reports. Pure text: nothing
// here touches a file or the network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/support.h"
#include "records/errors/error_body.h"

namespace zorvan::installer {

// The text as one single-quoted shell word.
std::string shell_quote(std::string_view text);

// "/tmp/zivuzav-upload-" followed by the name from upload_temp_name.
std::string upload_path(std::string_view name);

std::string preflight_script();
std::string maintenance_key_script(std::string_view public_line);
std::string provision_script();
std::string deliver_script(std::string_view staged_path, std::string_view sha256_hex);
std::string identity_script(bool rotate_token);
// listen: "0.0.0.0:" and the daemon port.
std::string systemd_unit_text(std::string_view listen);
std::string systemd_script(std::string_view unit_text);
std::string firewall_script(std::uint16_t daemon_port);
std::string healthcheck_script(std::uint16_t daemon_port);
std::string uninstall_script(bool purge, const std::optional<std::string>& key_line);

struct PreflightReport {
    std::string arch;
    std::string os = "unknown";
    bool systemd = false;
    bool sha256sum = false;
    std::uint64_t free_mb = 0;
    bool installed = false;
    std::optional<std::string> installed_version;
    bool operator==(const PreflightReport&) const = default;
};

struct IdentityReport {
    std::string spki_sha256;
    std::string version;
    std::optional<std::string> pairing_token;
};

PreflightReport parse_preflight_report(std::string_view output);
// Every problem of the server, in the order of the rules (arch, systemd, sha256sum, disk).
std::vector<records::Refusal> preflight_problems(const PreflightReport& report);
base::Result<IdentityReport, ErrorChain> parse_identity_report(std::string_view output);
ReportMap parse_report(std::string_view output);

}  // namespace zorvan::installer
