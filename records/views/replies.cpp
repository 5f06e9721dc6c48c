/*
 * Ties each reply record to its JSON keys, instantiates the codecs from those tables and offers
 * one writer per reply. A writer hands its record to write_compact, which the tables serve. An
 * absent update is the one case settled here, before any codec is reached.
 */
#include "records/views/replies.h"

#include "records/json/codec_define.h"

namespace zorvan::records {

constexpr auto SystemReport::json_fields() {
    using namespace json;
    // The quoted keys are what readers of the reply see: renaming a C++ member leaves the text
    // unchanged, while changing a key or the order of the entries changes it.
    return fields(field("info", &SystemReport::info), field("rtt_ms", &SystemReport::rtt_ms));
}

constexpr auto DaemonSyncReport::json_fields() {
    using namespace json;
    using R = DaemonSyncReport;
    return fields(field("version", &R::version), field("protocol_ok", &R::protocol_ok),
                  field("daemon_protocol", &R::daemon_protocol), field("client_protocol", &R::client_protocol),
                  field("quote_asset", &R::quote_asset), field("exchange", &R::exchange),
                  field("disk_free_bytes", &R::disk_free_bytes), field("connections", &R::connections));
}

constexpr auto SessionStatusView::json_fields() {
    using namespace json;
    using R = SessionStatusView;
    return fields(field("logged_in", &R::logged_in), field("vps_connected", &R::vps_connected),
                  field("vps_host", &R::vps_host), field("locale", &R::locale));
}

constexpr auto UpdateInfo::json_fields() {
    using namespace json;
    return fields(field("version", &UpdateInfo::version), field("notes", &UpdateInfo::notes),
                  field("download_url", &UpdateInfo::download_url));
}

constexpr auto InstallProgress::json_fields() {
    using namespace json;
    return fields(field("step", &InstallProgress::step));
}

// Of the six outcomes this one alone carries data, so it alone needs a table; the other five are
// empty structs, told apart by their names in json_variants, listed in the order of the
// alternatives.
constexpr auto LoginPollOutcome::Failed::json_fields() {
    using namespace json;
    return fields(field("error", &Failed::error));
}

}  // namespace zorvan::records

// These stand below the tables because json_fields() has a deduced return type and cannot be used
// before its body has been seen.
ZORVAN_TEXT_CODEC_DEFINE(zorvan::records::SystemReport)
ZORVAN_CODEC_DEFINE(zorvan::records::DaemonSyncReport)
ZORVAN_CODEC_DEFINE(zorvan::records::SessionStatusView)
ZORVAN_CODEC_DEFINE(zorvan::records::UpdateInfo)
ZORVAN_CODEC_DEFINE(zorvan::records::InstallProgress)
ZORVAN_UNION_CODEC_DEFINE(zorvan::records::LoginPollOutcome)

namespace zorvan::records {

std::string write_system_report(const SystemReport& v) { return json::write_compact(v); }
std::string write_daemon_sync_report(const DaemonSyncReport& v) { return json::write_compact(v); }
std::string write_session_status(const SessionStatusView& v) { return json::write_compact(v); }
std::string write_update_check(const std::optional<UpdateInfo>& v) { return v ? json::write_compact(*v) : "null"; }
std::string write_install_progress(const InstallProgress& v) { return json::write_compact(v); }
std::string write_login_poll_outcome(const LoginPollOutcome& v) { return json::write_compact(v); }

}  // namespace zorvan::records
