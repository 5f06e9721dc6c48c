#pragma once
// The state of a backtest report (GET /v1/backtest/report/{id}): running with its stage and
// progress, done with the report, failed, cancelled, or gone. Read from the reply body and
// written back for the page with the tag first.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/analysis/report.h"
#include "records/errors/error_body.h"
#include "records/json/read_error.h"
#include "records/json/result.h"

namespace zorvan::records {

struct ReportRunning {
    std::string stage;
    std::optional<std::string> stage_code;  // left out when written without one
    double pct = 0;

    static constexpr std::string_view json_name = "ReportStatus::Running";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("stage", &ReportRunning::stage),
                      field("stage_code", &ReportRunning::stage_code).or_default().skip_if_none(),
                      field("pct", &ReportRunning::pct));
    }
    bool operator==(const ReportRunning&) const = default;
};

struct ReportDone {
    ReportPayload report;

    static constexpr std::string_view json_name = "ReportStatus::Done";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("report", &ReportDone::report));
    }
    bool operator==(const ReportDone&) const = default;
};

struct ReportFailed {
    std::string error;
    std::optional<ErrorBody> refusal;  // left out when written without one

    static constexpr std::string_view json_name = "ReportStatus::Failed";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("error", &ReportFailed::error),
                      field("refusal", &ReportFailed::refusal).or_default().skip_if_none());
    }
    bool operator==(const ReportFailed&) const = default;
};

struct ReportCancelled {
    bool operator==(const ReportCancelled&) const = default;
};
struct ReportGone {
    bool operator==(const ReportGone&) const = default;
};

struct ReportStatus {
    using Variant = std::variant<ReportRunning, ReportDone, ReportFailed, ReportCancelled, ReportGone>;
    Variant v;
    static constexpr std::string_view json_name = "ReportStatus";
    static constexpr std::string_view json_tag = "state";
    static constexpr std::array<std::string_view, 5> json_variants = {"running", "done", "failed",
                                                                      "cancelled", "gone"};
    bool operator==(const ReportStatus&) const = default;
};

// The reply body of a report state: one status, only white space after it.
Result<ReportStatus, json::ReadError> report_status_from_reader(std::string_view body);
// The reply text of daemon_report_get: the status with its tag first. Written into `room` where
// that is a large text's memory (the daemon's reply the status was read from, which is in memory
// already and about as long): a report of tens of megabytes written into fresh memory spends
// much of its time on the pages' first touch. A text that outgrows the room grows on.
std::string ipc_json_report_status(const ReportStatus& status, std::string room = {});

}  // namespace zorvan::records
