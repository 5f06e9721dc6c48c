#include "records/daemon/sweep_page.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::SweepRowView)
ZORVAN_REPLY_CODEC_DEFINE(records::SweepPage)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<SweepPage, json::ReadError> sweep_page_from_reader(std::string_view body) {
    return json::read_text<SweepPage>(body);
}

void sweep_row_view_from_reader(json::TextReader& r, SweepRowView& out) {
    json::Codec<SweepRowView>::read(r, out);
}

std::size_t sweep_row_view_field_id(std::string_view key) {
    return json::reply_field_id<SweepRowView>(key);
}

void serialize_sweep_row_view(json::Writer& w, const SweepRowView& v) {
    json::Codec<SweepRowView>::write(w, v);
}

std::string write_sweep_page(const SweepPage& v) {
    // A written row takes about 0.9 KB: room up front spares the buffer its regrowth copies.
    json::Writer w;
    w.buffer().reserve(64 + v.rows.size() * 1024);
    json::Codec<SweepPage>::write(w, v);
    return w.take();
}

}  // namespace zorvan::records
