/*
 * Compiles the row and page codecs of the second-strategy sweep here and wraps them in plain
 * functions. The single-row functions use the row codec directly, on a reader or writer the caller
 * already holds, while a whole body goes through the page codec.
 */
#include "records/daemon/kestravel_page.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::KestravelRowView)
ZORVAN_REPLY_CODEC_DEFINE(records::KestravelSweepPage)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<KestravelSweepPage, json::ReadError> kestravel_sweep_page_from_reader(
    std::string_view body) {
    return json::read_text<KestravelSweepPage>(body);
}

void kestravel_row_view_from_reader(json::TextReader& r, KestravelRowView& out) {
    json::Codec<KestravelRowView>::read(r, out);
}

// Numbers follow the order of the row's field table, so inserting a field there shifts every later
// number.
std::size_t kestravel_row_field_id(std::string_view key) {
    return json::reply_field_id<KestravelRowView>(key);
}

void serialize_kestravel_row_view(json::Writer& w, const KestravelRowView& v) {
    json::Codec<KestravelRowView>::write(w, v);
}

}  // namespace zorvan::records
