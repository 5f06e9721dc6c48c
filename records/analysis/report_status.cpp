#include "records/analysis/report_status.h"

#include <variant>

#include "records/json/json.h"
#include "records/json/output_buffer.h"

namespace zorvan::records {

Result<ReportStatus, json::ReadError> report_status_from_reader(std::string_view body) {
    return json::read_text<ReportStatus>(body);
}

namespace {

// An upper estimate of the written text: every number at its longest form, keys included. A done
// report of tens of megabytes is then written into room taken once; an estimate above the truth
// costs only address space.
std::size_t written_size_bound(const ReportStatus& status) {
    const auto* done = std::get_if<ReportDone>(&status.v);
    if (done == nullptr) return 512;
    const ReportPayload& p = done->report;
    std::size_t n = 16384 + 800 * p.trades.size() + 192 * p.grid_adds.size() + 112 * p.equity.size() +
                    192 * p.skipped.size();
    if (p.summary.mmr) n += 96 * p.summary.mmr->tiers.size();
    if (p.kestravel) n += 320 * p.kestravel->trades.size() + 128 * p.kestravel->entries.size();
    return n;
}

}  // namespace

std::string ipc_json_report_status(const ReportStatus& status, std::string room) {
    json::Writer w;
    if (room.capacity() >= json::kLargeTextBytes) {
        room.clear();
        w.buffer() = std::move(room);
    } else {
        json::reserve_output(w.buffer(), written_size_bound(status));
    }
    json::write(w, status);
    return w.take();
}

}  // namespace zorvan::records
