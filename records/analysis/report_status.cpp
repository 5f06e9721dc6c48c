#include "records/analysis/report_status.h"

#include "records/json/json.h"

namespace zorvan::records {

Result<ReportStatus, json::ReadError> report_status_from_reader(std::string_view body) {
    return json::read_text<ReportStatus>(body);
}

std::string ipc_json_report_status(const ReportStatus& status) {
    json::Writer w;
    w.buffer().reserve(128);
    json::write(w, status);
    return w.take();
}

}  // namespace zorvan::records
