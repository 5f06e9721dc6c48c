#pragma once
// Reply records of the server, sign-in and update commands that no daemon reply carries whole:
// what the client composes from its own state or from several replies.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/daemon/connections.h"
#include "records/daemon/system_status.h"
#include "records/errors/error_body.h"
#include "records/json/codec_decl.h"

namespace zorvan::records {

// daemon_system: the server figures (null when the daemon gives none) and the round trip.
struct SystemReport {
    std::optional<SystemInfo> info;
    std::uint32_t rtt_ms = 0;

    static constexpr std::string_view json_name = "SystemReport";
    static constexpr auto json_fields();
};

// daemon_sync: what the client learnt of the paired daemon.
struct DaemonSyncReport {
    std::string version;
    bool protocol_ok = false;
    std::uint32_t daemon_protocol = 0;
    std::uint32_t client_protocol = 0;
    std::string quote_asset;
    std::string exchange;
    std::optional<std::uint64_t> disk_free_bytes;
    std::vector<ConnectionView> connections;  // always written, [] when none

    static constexpr std::string_view json_name = "DaemonSyncReport";
    static constexpr auto json_fields();
};

struct SessionStatusView {
    bool logged_in = false;
    bool vps_connected = false;
    std::optional<std::string> vps_host;
    std::optional<std::string> locale;

    static constexpr std::string_view json_name = "SessionStatusView";
    static constexpr auto json_fields();
};

// app_update_check: a newer release; the whole reply is null when there is none.
struct UpdateInfo {
    std::string version;
    std::string notes;
    std::optional<std::string> download_url;

    static constexpr std::string_view json_name = "UpdateInfo";
    static constexpr auto json_fields();
};

// The payload of install://progress: one per installation step.
struct InstallProgress {
    std::string step;

    static constexpr std::string_view json_name = "InstallProgress";
    static constexpr auto json_fields();
};

// login_poll: where the device sign-in stands.
struct LoginPollOutcome {
    struct Pending {};
    struct SlowDown {};
    struct Approved {};
    struct Denied {};
    struct Expired {};
    struct Failed {
        ErrorBody error;  // written with `params` only when not empty
        static constexpr std::string_view json_name = "LoginPollOutcome::Failed";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields();
    };
    using Variant = std::variant<Pending, SlowDown, Approved, Denied, Expired, Failed>;
    Variant v;

    static constexpr std::string_view json_name = "LoginPollOutcome";
    static constexpr std::string_view json_tag = "outcome";
    static constexpr std::array<std::string_view, 6> json_variants = {"pending", "slow_down", "approved",
                                                                      "denied",  "expired",   "failed"};
};

// The reply texts: compact JSON, members in declared order.
std::string write_system_report(const SystemReport& v);
std::string write_daemon_sync_report(const DaemonSyncReport& v);
std::string write_session_status(const SessionStatusView& v);
std::string write_update_check(const std::optional<UpdateInfo>& v);  // "null" when none
std::string write_install_progress(const InstallProgress& v);
std::string write_login_poll_outcome(const LoginPollOutcome& v);

}  // namespace zorvan::records

ZORVAN_CODEC_DECLARE(zorvan::records::SystemReport)
ZORVAN_CODEC_DECLARE(zorvan::records::DaemonSyncReport)
ZORVAN_CODEC_DECLARE(zorvan::records::SessionStatusView)
ZORVAN_CODEC_DECLARE(zorvan::records::UpdateInfo)
ZORVAN_CODEC_DECLARE(zorvan::records::InstallProgress)
ZORVAN_CODEC_DECLARE(zorvan::records::LoginPollOutcome)
