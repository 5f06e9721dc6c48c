/*
 * Compiles the codecs of the four instrument records and reads three of them as whole reply
 * bodies. InstrumentItem has no body reader of its own, since it arrives inside the `items` of
 * InstrumentsResponse; it can only be written singly.
 */
#include "records/daemon/instruments.h"

namespace zorvan::records::json {
ZORVAN_REPLY_CODEC_DEFINE(records::InstrumentView)
ZORVAN_REPLY_CODEC_DEFINE(records::ResolvedInstrument)
ZORVAN_REPLY_CODEC_DEFINE(records::InstrumentItem)
ZORVAN_REPLY_CODEC_DEFINE(records::InstrumentsResponse)
}  // namespace zorvan::records::json

namespace zorvan::records {

Result<InstrumentView, json::ReadError> read_instrument_view(std::string_view body) {
    return json::read_text<InstrumentView>(body);
}
Result<ResolvedInstrument, json::ReadError> read_resolved_instrument(std::string_view body) {
    return json::read_text<ResolvedInstrument>(body);
}
Result<InstrumentsResponse, json::ReadError> read_instruments_response(std::string_view body) {
    return json::read_text<InstrumentsResponse>(body);
}

void serialize_instrument_item(json::Writer& w, const InstrumentItem& v) {
    json::Codec<InstrumentItem>::write(w, v);
}

// For example, `symbol` gives 0, `last_price` gives 6 and an unknown key gives 8.
std::size_t instrument_view_field_id(std::string_view key) {
    return json::reply_field_id<InstrumentView>(key);
}

}  // namespace zorvan::records
