#pragma once
// Analysis jobs as the daemon reports them: the job list (GET /v1/jobs), the id of a job just
// started (POST /v1/jobs/calc, /v1/jobs/sweep, /v1/jobs/sweep-kestravel) and the ticket of a
// backtest report run (POST /v1/backtest/report). `kind` and `status` are plain text: the web
// interface decides what it knows of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/daemon/reply_codec.h"
#include "records/errors/error_body.h"

namespace zorvan::records {

struct JobView {
    std::int64_t id = 0;
    std::string kind;
    std::string status;
    double progress = 0;
    std::string stage;
    std::optional<std::string> stage_code;
    // Written back with its keys in byte order, whatever order the daemon sent.
    std::optional<json::Params> stage_params;
    std::int64_t created_ms = 0;
    std::optional<std::int64_t> started_ms;
    std::optional<std::int64_t> finished_ms;
    std::optional<std::string> error;
    std::optional<ErrorBody> refusal;
    // The request that started the job, kept as the text it came in; never parsed here.
    std::string params_json;
    std::optional<std::int64_t> rows;
    std::optional<double> best_return_pct;
    std::optional<double> best_oos_return_pct;
    std::optional<std::int64_t> from_ms;
    std::optional<std::int64_t> to_ms;
    std::optional<std::int64_t> insample_to_ms;
    std::optional<std::int64_t> data_from_ms;

    static constexpr std::string_view json_name = "JobView";
    // Daemons before the stage codes and the holdout split send arrays without those fields:
    // `stage_code`, `stage_params`, `refusal`, `insample_to_ms` and `data_from_ms` may be cut off.
    static constexpr auto json_fields() {
        using namespace json;
        using J = JobView;
        return fields(field("id", &J::id), field("kind", &J::kind), field("status", &J::status),
                      field("progress", &J::progress), field("stage", &J::stage),
                      field("stage_code", &J::stage_code).or_default().skip_if_none(),
                      field("stage_params", &J::stage_params).or_default().skip_if_none(),
                      field("created_ms", &J::created_ms), field("started_ms", &J::started_ms),
                      field("finished_ms", &J::finished_ms), field("error", &J::error),
                      field("refusal", &J::refusal).or_default().skip_if_none(),
                      field("params_json", &J::params_json), field("rows", &J::rows),
                      field("best_return_pct", &J::best_return_pct),
                      field("best_oos_return_pct", &J::best_oos_return_pct),
                      field("from_ms", &J::from_ms), field("to_ms", &J::to_ms),
                      field("insample_to_ms", &J::insample_to_ms).or_default(),
                      field("data_from_ms", &J::data_from_ms).or_default());
    }
    bool operator==(const JobView&) const = default;
};

struct JobsResponse {
    std::vector<JobView> jobs;
    bool has_more = false;

    static constexpr std::string_view json_name = "JobsResponse";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("jobs", &JobsResponse::jobs),
                      field("has_more", &JobsResponse::has_more).or_default());
    }
    bool operator==(const JobsResponse&) const = default;
};

struct JobCreated {
    std::int64_t id = 0;

    static constexpr std::string_view json_name = "JobCreated";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("id", &JobCreated::id));
    }
    bool operator==(const JobCreated&) const = default;
};

struct ReportTicket {
    std::uint64_t report_id = 0;

    static constexpr std::string_view json_name = "ReportTicket";
    static constexpr auto json_fields() {
        using namespace json;
        return fields(field("report_id", &ReportTicket::report_id));
    }
    bool operator==(const ReportTicket&) const = default;
};

// Whole reply bodies.
Result<JobsResponse, json::ReadError> jobs_response_from_reader(std::string_view body);
Result<JobCreated, json::ReadError> job_created_from_reader(std::string_view body);
Result<ReportTicket, json::ReadError> report_ticket_from_reader(std::string_view body);

// One job at the reader's position, in either form.
void job_view_from_reader(json::TextReader& r, JobView& out);
void serialize_job_view(json::Writer& w, const JobView& v);

// 0 `id` to 19 `data_from_ms`; 20 for any other key.
std::size_t job_view_field_id(std::string_view key);

}  // namespace zorvan::records

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC(records::JobView);
ZORVAN_REPLY_CODEC(records::JobsResponse);
ZORVAN_REPLY_CODEC(records::JobCreated);
ZORVAN_REPLY_CODEC(records::ReportTicket);
}  // namespace zorvan::records::json
