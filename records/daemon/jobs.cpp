/*
 * Compiles the codecs of the job records and the report ticket. Three reply bodies are read whole
 * into a Result, while a single JobView can also be read or written in the middle of a larger
 * text.
 */
#include "records/daemon/jobs.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::JobView)
ZORVAN_REPLY_CODEC_DEFINE(records::JobsResponse)
ZORVAN_REPLY_CODEC_DEFINE(records::JobCreated)
ZORVAN_REPLY_CODEC_DEFINE(records::ReportTicket)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<JobsResponse, json::ReadError> jobs_response_from_reader(std::string_view body) {
    return json::read_text<JobsResponse>(body);
}
Result<JobCreated, json::ReadError> job_created_from_reader(std::string_view body) {
    return json::read_text<JobCreated>(body);
}
Result<ReportTicket, json::ReadError> report_ticket_from_reader(std::string_view body) {
    return json::read_text<ReportTicket>(body);
}

void job_view_from_reader(json::TextReader& r, JobView& out) { json::Codec<JobView>::read(r, out); }
void serialize_job_view(json::Writer& w, const JobView& v) { json::Codec<JobView>::write(w, v); }

// The number follows the order of JobView's field table, so reordering that table changes what
// callers get.
std::size_t job_view_field_id(std::string_view key) { return json::reply_field_id<JobView>(key); }

}  // namespace zorvan::records
