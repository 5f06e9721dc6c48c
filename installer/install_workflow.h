#pragma once
// The one workflow that puts the daemon on the user's server, for a first install and an update
// alike: one SSH connection, ten steps in a fixed order, each announced before its work starts.
// Blocking (every remote step waits for the server): run it on the pool for blocking work.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/server_scripts.h"
#include "installer/ssh_session.h"
#include "installer/support.h"

namespace zorvan::installer {

struct InstallPlan {
    std::string host;
    std::uint16_t ssh_port = 22;
    std::string user = "root";
    SshAuth auth;
    std::optional<std::string> expected_fingerprint;
    ServerProgram daemon;
    std::string maintenance_public_line;
    std::uint16_t daemon_port = 8443;
    bool rotate_token = false;
};

struct InstallReport {
    std::string host_fingerprint;
    std::string spki_sha256;
    std::string daemon_version;
    std::optional<std::string> pairing_token;
    std::string firewall;
    PreflightReport preflight;
    bool was_installed = false;
};

// The step names of the progress event, in their order.
inline constexpr std::array<std::string_view, 10> install_steps = {
    "connecting", "preflight", "maintenance_key", "provision", "deliver_binary",
    "identity",   "systemd",   "firewall",        "healthcheck", "done"};

// Called with each step's name as the step begins; it must not fail or block for long.
using InstallProgress = std::function<void(std::string_view step)>;

struct InstallOptions {
    SshSettings ssh;
    std::shared_ptr<SshCancel> cancel;
};

base::Result<InstallReport, ErrorChain> run_install(InstallPlan plan, const InstallProgress& progress,
                                                    const InstallOptions& options = {});

}  // namespace zorvan::installer
