/*
 * Compiles the codecs of the connection records once and puts plain functions in front of them.
 * Whole bodies come back as a Result, while a single view is read from wherever the caller's
 * reader stands.
 */
#include "records/daemon/connections.h"

#include "records/json/codec_define.h"

ZORVAN_CODEC_DEFINE(zorvan::records::ConnectionView)
ZORVAN_CODEC_DEFINE(zorvan::records::ConnectionsResponse)

namespace zorvan::records {

// An unknown key gives 7, the field count, so check the result before using it as an index.
std::size_t connection_view_field_id(std::string_view key) {
    return daemon_detail::field_id<ConnectionView>(key);
}

void connection_view_from_reader(json::TextReader& r, ConnectionView& out) {
    json::Codec<ConnectionView>::read(r, out);
}

void serialize_connection_view(json::Writer& w, const ConnectionView& v) {
    json::Codec<ConnectionView>::write(w, v);
}

Result<ConnectionsResponse, json::ReadError> connections_response_from_reader(std::string_view body) {
    return json::read_text<ConnectionsResponse>(body);
}

std::string write_connections_response(const ConnectionsResponse& v) {
    return json::write_compact(v);
}

}  // namespace zorvan::records
